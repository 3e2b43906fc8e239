// The program's own rope and view code, fed the same window points as the
// program under test: where its balls must be after a case's input.
#pragma once

struct Centre {
    double x, y;  // window pixel, its row counted from the top, fractions kept
};

// The straight rope, unturned, as the program starts.
void modelStart();
// The window's size for the drag steps and projections that follow, as
// the program learns it at a reshape.
void modelSize(int width, int height);
// A left press that picks ball k (or -1 for none), a right press at (x, y),
// and a release.
void modelPressBall(int k);
void modelPressRight(int x, int y);
void modelRelease();
// A motion to window point (x, y), handled as the program's motion handler
// handles it: a turn step, a drag step, or nothing.
void modelMotion(int x, int y);
// Whether the drag has frozen: a step that would have made the rope touch
// itself was refused, and no motion moves the ball until the release.
bool modelFrozen();
// Where ball k's centre must be drawn.
Centre modelBall(int k);
// The extremes of ball k as drawn, the sphere of 8 slices and 8 stacks
// that GLUT tessellates, each vertex projected: left, right, top, bottom.
struct Extent {
    double left, right, top, bottom;
};
Extent modelBallExtent(int k);
