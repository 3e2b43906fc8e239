/*
 * Opens a double-buffered window with depth, setting mode, position and size before creation
 * applies them.
 */
#include <GL/glut.h>

#include "app/interaction.h"

void openWindow(int* argc, char** argv) {
    glutInit(argc, argv);
    glutInitDisplayMode(GLUT_RGB | GLUT_DOUBLE | GLUT_DEPTH);
    glutInitWindowPosition(0, 0);
    glutInitWindowSize(kWindowWidth, kWindowHeight);
    glutCreateWindow(kWindowTitle);
}
