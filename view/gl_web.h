// The GL, GLU and GLUT calls that rope makes and Emscripten's legacy GL
// emulation lacks or computes otherwise than Mesa, built as Mesa, Mesa's
// GLU and freeglut build them. This header joins the web layer's files.
#pragma once

#include <GL/gl.h>

// Projection times modelview, in single precision, as Mesa multiplies them.
void modelviewProjection(GLfloat product[16]);

// From glRenderMode(GL_SELECT) to the glRenderMode call that ends it.
bool selecting();
// Updates the current hit with a strip's triangles; a vertex is 6 floats,
// its place then its normal.
void selectStrip(const GLfloat* vertices, const GLushort* indices, int count);

// view/gl_web.js: the emulation's own state, set as GL would set it.
extern "C" {
void ropeGlLoadMatrix(int stack, const GLfloat* matrix);
void ropeGlMaterial(GLenum pname, const GLfloat* params);
void ropeGlClear(GLbitfield mask);
}
