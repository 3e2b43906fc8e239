// The matrix stacks in single precision, in Mesa's order of operations, so
// that glGetDoublev returns Mesa's bits; and GLU in double, as Mesa's GLU.
// Each change is handed to the emulation, which draws with it.
#include <GL/glu.h>

#include <cmath>
#include <cstring>

#include "view/gl_web.h"

namespace {

// Keeps the modelview and projection matrices on the CPU and sends the new top to ropeGlLoadMatrix
// when a call changes it. The gl functions act on the stack that glMatrixMode last chose, so that
// call has to come first. The two glu functions that build matrices work out their terms in
// double, then go through glMultMatrixd or glTranslatef and glScalef, where they are narrowed to
// float. gluProject and gluUnProject touch no stack: they use only the matrices and viewport they
// are handed.
constexpr int kStackDepth = 32;
// These index stacks, and the same numbers tell ropeGlLoadMatrix which matrix it is given.
constexpr int kModelview = 0;
constexpr int kProjection = 1;
constexpr GLfloat kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
constexpr double kPi = 3.14159265358979323846;

// The top is matrices[depth], so depth runs from 0 to kStackDepth - 1 and a stack is never empty.
// Entries above depth hold leftovers that a push overwrites before they are read.
struct MatrixStack {
    GLfloat matrices[kStackDepth][16];
    int depth;
};

// Both stacks start with the identity at depth 0, so a multiplication before any glLoadIdentity
// already has a valid top.
MatrixStack stacks[2] = {{{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}}, 0},
                         {{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}}, 0}};
int currentStack = kModelview;

GLfloat* top(int stack) { return stacks[stack].matrices[stacks[stack].depth]; }

// Has to follow a change to the current top, or drawing goes on with the old matrix while
// glGetDoublev and selection see the new one.
void publish() { ropeGlLoadMatrix(currentStack, top(currentStack)); }

// Mesa's matmul4: element (row, column) at 4 * column + row; product may
// alias a, not b.
void multiply(GLfloat* product, const GLfloat* a, const GLfloat* b) {
    for (int i = 0; i < 4; ++i) {
        // Row i of a is saved before row i of product is written, which is what lets the two be
        // the same array. b is read again for later rows, so it has to be separate.
        const GLfloat ai0 = a[i], ai1 = a[4 + i], ai2 = a[8 + i], ai3 = a[12 + i];
        for (int j = 0; j < 4; ++j) {
            product[4 * j + i] = ai0 * b[4 * j] + ai1 * b[4 * j + 1] + ai2 * b[4 * j + 2] + ai3 * b[4 * j + 3];
        }
    }
}

// GLU's own: out = matrix * in, matrix by columns.
void multiplyVector(const GLdouble matrix[16], const GLdouble in[4], GLdouble out[4]) {
    for (int i = 0; i < 4; ++i) {
        out[i] = in[0] * matrix[0 * 4 + i] + in[1] * matrix[1 * 4 + i] + in[2] * matrix[2 * 4 + i] +
                 in[3] * matrix[3 * 4 + i];
    }
}

// Read by columns, as the rest of the file stores matrices, r is b times a: the transform a is
// applied first, then b. r must not overlap a or b.
void multiplyMatrices(const GLdouble a[16], const GLdouble b[16], GLdouble r[16]) {
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            r[i * 4 + j] = a[i * 4 + 0] * b[0 * 4 + j] + a[i * 4 + 1] * b[1 * 4 + j] + a[i * 4 + 2] * b[2 * 4 + j] +
                           a[i * 4 + 3] * b[3 * 4 + j];
        }
    }
}

// GLU's inverse by cofactors, term for term.
bool invert(const GLdouble m[16], GLdouble invOut[16]) {
    // The cofactors gather in a local array, so invOut may be m itself, as gluUnProject has it.
    double inv[16];
    inv[0] = m[5] * m[10] * m[15] - m[5] * m[11] * m[14] - m[9] * m[6] * m[15] + m[9] * m[7] * m[14] +
             m[13] * m[6] * m[11] - m[13] * m[7] * m[10];
    inv[4] = -m[4] * m[10] * m[15] + m[4] * m[11] * m[14] + m[8] * m[6] * m[15] - m[8] * m[7] * m[14] -
             m[12] * m[6] * m[11] + m[12] * m[7] * m[10];
    inv[8] = m[4] * m[9] * m[15] - m[4] * m[11] * m[13] - m[8] * m[5] * m[15] + m[8] * m[7] * m[13] +
             m[12] * m[5] * m[11] - m[12] * m[7] * m[9];
    inv[12] = -m[4] * m[9] * m[14] + m[4] * m[10] * m[13] + m[8] * m[5] * m[14] - m[8] * m[6] * m[13] -
              m[12] * m[5] * m[10] + m[12] * m[6] * m[9];
    inv[1] = -m[1] * m[10] * m[15] + m[1] * m[11] * m[14] + m[9] * m[2] * m[15] - m[9] * m[3] * m[14] -
             m[13] * m[2] * m[11] + m[13] * m[3] * m[10];
    inv[5] = m[0] * m[10] * m[15] - m[0] * m[11] * m[14] - m[8] * m[2] * m[15] + m[8] * m[3] * m[14] +
             m[12] * m[2] * m[11] - m[12] * m[3] * m[10];
    inv[9] = -m[0] * m[9] * m[15] + m[0] * m[11] * m[13] + m[8] * m[1] * m[15] - m[8] * m[3] * m[13] -
             m[12] * m[1] * m[11] + m[12] * m[3] * m[9];
    inv[13] = m[0] * m[9] * m[14] - m[0] * m[10] * m[13] - m[8] * m[1] * m[14] + m[8] * m[2] * m[13] +
              m[12] * m[1] * m[10] - m[12] * m[2] * m[9];
    inv[2] = m[1] * m[6] * m[15] - m[1] * m[7] * m[14] - m[5] * m[2] * m[15] + m[5] * m[3] * m[14] +
             m[13] * m[2] * m[7] - m[13] * m[3] * m[6];
    inv[6] = -m[0] * m[6] * m[15] + m[0] * m[7] * m[14] + m[4] * m[2] * m[15] - m[4] * m[3] * m[14] -
             m[12] * m[2] * m[7] + m[12] * m[3] * m[6];
    inv[10] = m[0] * m[5] * m[15] - m[0] * m[7] * m[13] - m[4] * m[1] * m[15] + m[4] * m[3] * m[13] +
              m[12] * m[1] * m[7] - m[12] * m[3] * m[5];
    inv[14] = -m[0] * m[5] * m[14] + m[0] * m[6] * m[13] + m[4] * m[1] * m[14] - m[4] * m[2] * m[13] -
              m[12] * m[1] * m[6] + m[12] * m[2] * m[5];
    inv[3] = -m[1] * m[6] * m[11] + m[1] * m[7] * m[10] + m[5] * m[2] * m[11] - m[5] * m[3] * m[10] -
             m[9] * m[2] * m[7] + m[9] * m[3] * m[6];
    inv[7] = m[0] * m[6] * m[11] - m[0] * m[7] * m[10] - m[4] * m[2] * m[11] + m[4] * m[3] * m[10] +
             m[8] * m[2] * m[7] - m[8] * m[3] * m[6];
    inv[11] = -m[0] * m[5] * m[11] + m[0] * m[7] * m[9] + m[4] * m[1] * m[11] - m[4] * m[3] * m[9] -
              m[8] * m[1] * m[7] + m[8] * m[3] * m[5];
    inv[15] = m[0] * m[5] * m[10] - m[0] * m[6] * m[9] - m[4] * m[1] * m[10] + m[4] * m[2] * m[9] + m[8] * m[1] * m[6] -
              m[8] * m[2] * m[5];
    // The first row of m times the first column of cofactors gives the determinant. At exactly 0
    // invOut is left untouched.
    double det = m[0] * inv[0] + m[1] * inv[4] + m[2] * inv[8] + m[3] * inv[12];
    if (det == 0) return false;
    det = 1.0 / det;
    for (int i = 0; i < 16; ++i) invOut[i] = inv[i] * det;
    return true;
}

}  // namespace

// Taken from the tops at the moment of the call, so selectStrip sees the translation of the sphere
// being drawn.
void modelviewProjection(GLfloat product[16]) { multiply(product, top(kProjection), top(kModelview)); }

// Only the modelview and projection stacks: rope draws no texture.
void glMatrixMode(GLenum mode) { currentStack = mode == GL_PROJECTION ? kProjection : kModelview; }

void glLoadIdentity() {
    std::memcpy(top(currentStack), kIdentity, sizeof kIdentity);
    publish();
}

void glPushMatrix() {
    MatrixStack& stack = stacks[currentStack];
    // A push at depth 31 does nothing, as does a pop at depth 0.
    if (stack.depth + 1 >= kStackDepth) return;
    // The new top equals the old one, so there is nothing to publish.
    std::memcpy(stack.matrices[stack.depth + 1], stack.matrices[stack.depth], sizeof stack.matrices[0]);
    ++stack.depth;
}

void glPopMatrix() {
    if (stacks[currentStack].depth == 0) return;
    --stacks[currentStack].depth;
    publish();
}

// Multiplies by a translation on the right, which alters the last column alone. After
// gluPerspective on an identity, m[11] is -1 and m[15] is 0, so a z of -50 makes m[15] 50.
void glTranslatef(GLfloat x, GLfloat y, GLfloat z) {
    GLfloat* m = top(currentStack);
    m[12] = m[0] * x + m[4] * y + m[8] * z + m[12];
    m[13] = m[1] * x + m[5] * y + m[9] * z + m[13];
    m[14] = m[2] * x + m[6] * y + m[10] * z + m[14];
    m[15] = m[3] * x + m[7] * y + m[11] * z + m[15];
    publish();
}

// Scales the first three columns; the fourth, which holds the translation, stays.
void glScalef(GLfloat x, GLfloat y, GLfloat z) {
    GLfloat* m = top(currentStack);
    for (int i = 0; i < 4; ++i) {
        m[i] *= x;
        m[4 + i] *= y;
        m[8 + i] *= z;
    }
    publish();
}

void glMultMatrixf(const GLfloat* m) {
    // The bits, as Mesa compares them: a -0 makes another matrix.
    if (std::memcmp(m, kIdentity, sizeof kIdentity) == 0) return;  // NOLINT(bugprone-suspicious-memory-comparison)
    multiply(top(currentStack), top(currentStack), m);
    publish();
}

// Narrowing comes before the identity test, so a term of 1 + 1e-9 counts as 1 there.
void glMultMatrixd(const GLdouble* m) {
    GLfloat f[16];
    for (int i = 0; i < 16; ++i) f[i] = static_cast<GLfloat>(m[i]);
    glMultMatrixf(f);
}

// The two matrices; any other query leaves params as they were.
void glGetDoublev(GLenum pname, GLdouble* params) {
    if (pname != GL_MODELVIEW_MATRIX && pname != GL_PROJECTION_MATRIX) return;
    const GLfloat* m = top(pname == GL_PROJECTION_MATRIX ? kProjection : kModelview);
    // Widening float to double is exact, so the caller gets the single-precision values unchanged.
    for (int i = 0; i < 16; ++i) params[i] = m[i];
}

void gluPerspective(GLdouble fovy, GLdouble aspect, GLdouble zNear, GLdouble zFar) {
    const double radians = fovy / 2 * kPi / 180;
    const double deltaZ = zFar - zNear;
    const double sine = std::sin(radians);
    // The current matrix stays as it was in these cases, for example at aspect 0 from a window of
    // width 0.
    if (deltaZ == 0 || sine == 0 || aspect == 0) return;
    const double cotangent = std::cos(radians) / sine;
    GLdouble m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    m[0] = cotangent / aspect;
    m[5] = cotangent;
    // With zNear 1 and zFar 3, m[10] is -2 and m[14] is -3. A point at z = -1 gets depth -1 and w
    // 1, one at z = -3 gets depth 3 and w 3, so after division they lie at -1 and 1.
    m[10] = -(zFar + zNear) / deltaZ;
    m[11] = -1;
    m[14] = -2 * zNear * zFar / deltaZ;
    m[15] = 0;
    glMultMatrixd(m);
}

// GLU declares viewport as it is, not const.
// cppcheck-suppress constParameter
// NOLINTNEXTLINE(readability-non-const-parameter)
void gluPickMatrix(GLdouble x, GLdouble y, GLdouble deltax, GLdouble deltay, GLint viewport[4]) {
    if (deltax <= 0 || deltay <= 0) return;
    // Moves the pick region's centre to the origin and stretches the region to fill the view
    // volume, so it has to be applied before gluPerspective. In a viewport 800 wide from 0, x =
    // 200 with deltax 4 gives a shift of 100 and a scale of 200: the centre, at -0.5, goes to -0.5
    // * 200 + 100 = 0.
    glTranslatef(static_cast<GLfloat>((viewport[2] - 2 * (x - viewport[0])) / deltax),
                 static_cast<GLfloat>((viewport[3] - 2 * (y - viewport[1])) / deltay), 0);
    glScalef(static_cast<GLfloat>(viewport[2] / deltax), static_cast<GLfloat>(viewport[3] / deltay), 1.0F);
}

GLint gluProject(GLdouble objx, GLdouble objy, GLdouble objz, const GLdouble modelMatrix[16],
                 const GLdouble projMatrix[16], const GLint viewport[4], GLdouble* winx, GLdouble* winy,
                 GLdouble* winz) {
    double in[4] = {objx, objy, objz, 1.0};
    double out[4];
    multiplyVector(modelMatrix, in, out);
    // The arrays swap roles: in now holds the clip coordinates.
    multiplyVector(projMatrix, out, in);
    // The outputs are written only on success.
    if (in[3] == 0.0) return GL_FALSE;
    for (int i = 0; i < 3; ++i) in[i] /= in[3];
    // From [-1, 1] to [0, 1], then to pixels: an x of -0.5 becomes 0.25, or 200 in a viewport 800
    // wide from 0.
    for (int i = 0; i < 3; ++i) in[i] = in[i] * 0.5 + 0.5;
    in[0] = in[0] * viewport[2] + viewport[0];
    in[1] = in[1] * viewport[3] + viewport[1];
    *winx = in[0];
    *winy = in[1];
    *winz = in[2];
    return GL_TRUE;
}

GLint gluUnProject(GLdouble winx, GLdouble winy, GLdouble winz, const GLdouble modelMatrix[16],
                   const GLdouble projMatrix[16], const GLint viewport[4], GLdouble* objx, GLdouble* objy,
                   GLdouble* objz) {
    double finalMatrix[16];
    // Projection times modelview, given the order multiplyMatrices uses; its inverse goes from
    // clip space straight back to object space.
    multiplyMatrices(modelMatrix, projMatrix, finalMatrix);
    if (!invert(finalMatrix, finalMatrix)) return GL_FALSE;
    double in[4] = {winx, winy, winz, 1.0};
    // Undoes gluProject's viewport step: 200 of 800 is 0.25, then -0.5. winz has no viewport term
    // and goes from [0, 1] to [-1, 1].
    in[0] = (in[0] - viewport[0]) / viewport[2];
    in[1] = (in[1] - viewport[1]) / viewport[3];
    for (int i = 0; i < 3; ++i) in[i] = in[i] * 2 - 1;
    double out[4];
    multiplyVector(finalMatrix, in, out);
    if (out[3] == 0.0) return GL_FALSE;
    // The inverse leaves a w other than 1 under perspective, so the point is found only after this
    // division.
    for (int i = 0; i < 3; ++i) out[i] /= out[3];
    *objx = out[0];
    *objy = out[1];
    *objz = out[2];
    return GL_TRUE;
}
