/*
 * Prepares heap, window and graphics in that order, then hands control to GLUT, which calls the
 * registered handlers.
 */
#include <GL/glut.h>

#include "app/interaction.h"
#include "view/view.h"

int main(int argc, char** argv) {
    keepHeap();
    openWindow(&argc, argv);
    initGraphics();
    glutReshapeFunc(onReshape);
    glutKeyboardFunc(onKeyboard);
    glutSpecialFunc(onSpecialKey);
    glutMouseFunc(onMouse);
    glutMotionFunc(onMotion);
    glutDisplayFunc(onDisplay);
    glutMainLoop();
    return 0;
}
