#include <GL/glu.h>
#include <GL/glut.h>

#include "rope/rope.h"
#include "view/view.h"

namespace {

constexpr Mat4 kIdentity = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};

void compileMaterial(GLuint list, const GLfloat* diffuse, const GLfloat* specular) {
    glNewList(list, GL_COMPILE);
    glMaterialfv(GL_FRONT, GL_DIFFUSE, diffuse);
    glMaterialfv(GL_FRONT, GL_SPECULAR, specular);
    glMaterialf(GL_FRONT, GL_SHININESS, 45.0F);
    glEndList();
}

// freeglut builds a sphere's vertices anew, on the heap, at every call: the
// list keeps them, so that a frame neither builds nor allocates.
void compileSphere(GLuint list, double radius) {
    glNewList(list, GL_COMPILE);
    glutSolidSphere(radius, kSphereSlices, kSphereStacks);
    glEndList();
}

void drawSphereAt(const Vec3& centre, GLuint sphere) {
    glPushMatrix();
    glTranslatef(static_cast<GLfloat>(centre.x), static_cast<GLfloat>(centre.y), static_cast<GLfloat>(centre.z));
    glCallList(sphere);
    glPopMatrix();
}

void captureView() {
    glGetDoublev(GL_PROJECTION_MATRIX, viewState.savedProjection.e);
    glGetDoublev(GL_MODELVIEW_MATRIX, viewState.savedModelview.e);
    glGetIntegerv(GL_VIEWPORT, viewState.savedViewport);
}

}  // namespace

// No pan, the rope in its model orientation, nothing captured or sized yet.
ViewState viewState = {0, 0, 0, kIdentity, {}, {}, {0, 0, 0, 0}, 0, 0, 0, 0};

void initGraphics() {
    const GLfloat ropeDiffuse[] = {1, 1, 0, 1}, ropeSpecular[] = {0, 0, 1, 1};
    const GLfloat ballDiffuse[] = {1, 0, 0, 1}, ballSpecular[] = {0, 1, 1, 1};
    const GLfloat lightPosition[] = {1, 1, 1, 0};
    compileMaterial(MATERIAL_ROPE, ropeDiffuse, ropeSpecular);
    compileMaterial(MATERIAL_BALL, ballDiffuse, ballSpecular);
    compileSphere(SPHERE_ROPE, kRopeSphereRadius);
    compileSphere(SPHERE_BALL, kBallRadius);
    glClearColor(1, 1, 1, 1);
    glLightfv(GL_LIGHT0, GL_POSITION, lightPosition);
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    glDepthFunc(GL_LEQUAL);
    glEnable(GL_DEPTH_TEST);
    glShadeModel(GL_SMOOTH);
    glDrawBuffer(GL_BACK);
    buildRotationSteps();
    ropeState.sampleCount = kSamplesPerSegment * kSegmentCount;
    evaluateRope();
}

void onReshape(int width, int height) {
    viewState.windowHeight = height;
    viewState.windowWidth = width;
    glViewport(0, 0, width, height);
    viewState.reshapedSinceSwap = 1;
}

void applyCamera() {
    const double aspect = static_cast<double>(viewState.windowWidth) / static_cast<double>(viewState.windowHeight);
    gluPerspective(kFovYDegrees, aspect, kZNear, kZFar);
    glTranslatef(0, 0, static_cast<GLfloat>(-kCameraDistance));
}

void drawFrame() {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    applyCamera();
    drawScene();
}

// Mesa's software drivers learn a window's new size only at a buffer swap:
// a frame drawn between a resize and the next swap goes into a buffer of
// the old size and shows the scene cropped and shifted. The frame after
// that swap fits.
void onDisplay() {
    drawFrame();
    glutSwapBuffers();
    if (viewState.reshapedSinceSwap == 0) return;
    viewState.reshapedSinceSwap = 0;
    glutPostRedisplay();
}

void drawScene() {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslatef(static_cast<GLfloat>(viewState.panX), static_cast<GLfloat>(viewState.panY),
                 static_cast<GLfloat>(viewState.panZ));
    glMultMatrixd(viewState.ropeRotation.e);
    if (viewState.renderMode == GL_SELECT) {
        for (int k = 0; k < kBallCount; ++k) {
            glLoadName(k);
            drawSphereAt(ropeState.balls[k], SPHERE_BALL);
        }
        return;
    }
    glCallList(MATERIAL_BALL);
    for (const Vec3& ball : ropeState.balls) drawSphereAt(ball, SPHERE_BALL);
    captureView();
    glCallList(MATERIAL_ROPE);
    for (int k = 0; k < kDrawnSegments * kSamplesPerSegment; ++k) drawSphereAt(ropeState.samples[k].pos, SPHERE_ROPE);
}
