/*
 * Tells rope rotation from ball dragging: onMouse leaves the button and the grab in
 * interactionState, and onMotion picks rotateRope, dragBall or nothing from them.
 */
#include <GL/glut.h>

#include "app/interaction.h"
#include "rope/rope.h"
#include "view/view.h"

InteractionState interactionState = {0, 0, 0, 0, 0, 0, 0};

// Every mouse event ends a grab; only a left press on a ball starts one.
void onMouse(int button, int state, int x, int y) {
    interactionState.lastButton = button;
    if (state == GLUT_UP && button == GLUT_LEFT_BUTTON) {
        interactionState.dragLocked = 0;
        interactionState.clampArmed = 0;
    }
    interactionState.ballGrabbed = 0;
    if (state == GLUT_DOWN && button == GLUT_RIGHT_BUTTON) {
        interactionState.rotateAnchorX = x;
        interactionState.rotateAnchorY = y;
        return;
    }
    if (state == GLUT_DOWN && button == GLUT_LEFT_BUTTON) {
        const int picked = pickBall(x, y);
        // pickBall counts from 1, so a result of 4 selects ball 3; zero or less leaves no grab.
        if (picked <= 0) return;
        interactionState.selectedBall = picked - 1;
        interactionState.ballGrabbed = 1;
    }
    glutPostRedisplay();
}

void onMotion(int x, int y) {
    // GLUT's motion callback names no button, so the last one recorded decides.
    if (interactionState.lastButton == GLUT_RIGHT_BUTTON) {
        rotateRope(x, y);
        return;
    }
    if (interactionState.ballGrabbed == 0 || interactionState.dragLocked == 1) return;
    dragBall(x, y);
}
