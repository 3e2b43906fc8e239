// View and rendering: graphics set-up, camera, scene drawing, the rope's
// rotation and ball picking.
#pragma once

#include <GL/gl.h>

// 16 doubles in the order glMultMatrixd takes and glGetDoublev returns:
// element e sits in row e % 4, column e / 4.
struct Mat4 {
    double e[16];
};

struct ViewState {
    double panX, panY, panZ;  // pan offsets in world units, changed by the letter keys
    Mat4 ropeRotation;        // running product of every rotation step
    Mat4 savedModelview;      // captured by the last normal frame, for dragging
    Mat4 savedProjection;     // captured with it
    int savedViewport[4];     // x, y, width, height, captured with it
    int windowWidth;          // from the last reshape
    int windowHeight;
    int renderMode;         // GL_SELECT only during a pick's selection pass
    int reshapedSinceSwap;  // 1 from a reshape until the next frame is swapped
};

extern ViewState viewState;

constexpr double kFovYDegrees = 70;
constexpr double kZNear = 3;
constexpr double kZFar = 150;
constexpr double kCameraDistance = 50;
constexpr int kDrawnSegments = 5;
constexpr int kSphereSlices = 8;
constexpr int kSphereStacks = 8;
constexpr GLuint MATERIAL_ROPE = 1;
constexpr GLuint MATERIAL_BALL = 3;
// Each tessellation, compiled once like the materials.
constexpr GLuint SPHERE_ROPE = 2;
constexpr GLuint SPHERE_BALL = 4;

constexpr double kRotateStepRadians = 0.017453293;
constexpr int kRotateStepPixels = 8;

constexpr int kSelectBufferSize = 1024;
constexpr int kPickRegionPixels = 5;

// Rotation steps; the trigonometric elements are filled by buildRotationSteps.
extern Mat4 RX_PLUS, RX_MINUS, RY_PLUS, RY_MINUS;

void initGraphics();
void onReshape(int width, int height);
// Swaps each frame; the first frame after a reshape is followed by one more.
void onDisplay();
// One frame into the back buffer, without the swap that onDisplay adds.
void drawFrame();
// Multiplies the perspective and the camera pull-back into the current matrix.
void applyCamera();
void drawScene();

void buildRotationSteps();
// result = left * right taken row by row; result may alias either operand.
void multiplyRotation(const Mat4& left, const Mat4& right, Mat4& result);
void applyRxPlus();
void applyRxMinus();
void applyRyPlus();
void applyRyMinus();
void rotateRope(int x, int y);

// 0 for no ball, k + 1 for ball k, -1 when the selection buffer overflowed.
int pickBall(int x, int y);
// The nearest of the hit records of a selection pass with a one-name stack.
int nearestHit(const GLuint* buffer, int hits);
