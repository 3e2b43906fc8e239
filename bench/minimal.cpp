// The least that a GLUT program can do for its input: a cleared frame and a
// swap for every key and every drag motion. The reference beside which
// rope's input-to-picture latency is measured.
#include <GL/glut.h>

namespace {

void onDisplay() {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glutSwapBuffers();
}

void onKeyboard(unsigned char /*key*/, int /*x*/, int /*y*/) { glutPostRedisplay(); }

void onMotion(int /*x*/, int /*y*/) { glutPostRedisplay(); }

}  // namespace

int main(int argc, char** argv) {
    glutInit(&argc, argv);
    glutInitDisplayMode(GLUT_RGB | GLUT_DOUBLE | GLUT_DEPTH);
    glutInitWindowPosition(0, 0);
    glutInitWindowSize(1280, 1024);
    glutCreateWindow("latency reference");
    glClearColor(1, 1, 1, 1);
    glutKeyboardFunc(onKeyboard);
    glutMotionFunc(onMotion);
    glutDisplayFunc(onDisplay);
    glutMainLoop();
    return 0;
}
