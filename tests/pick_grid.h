// Picks on a grid of pointer positions about every ball, in views that
// turn, pan, cut open and line up the balls: the record of what Mesa's
// selection mode answers there (tests/frames/picks.txt, which the
// reference maker writes), and the comparison of another build's answers
// with it.
#pragma once

#include <string>
#include <vector>

#include "tests/frames.h"

constexpr int kGridSide = 17;
constexpr int kGridReach = kGridSide / 2;  // positions on each side of the centre

struct BallGrid {
    std::string view;
    int ball = 0;
    int centreX = 0, centreY = 0;  // GLUT's pointer position (y down) of the ball's centre
    int step = 1;                  // pixels between neighbouring positions
    // kGridSide rows from the top, of kGridSide picks from the left: '0' for
    // no ball, '1' to '6' for a ball, '-' for an overflow, '?' for a view
    // that this build does not know.
    std::string picks;
};

extern const FrameView kPickViews[];
extern const int kPickViewCount;

// The grid about each ball of each view whose centre the frame drew in the
// window, centred there and spaced by a step that takes it to one and a half times the
// ball's radius on the screen; no picks yet. Needs the harness started.
std::vector<BallGrid> gridsAboutBalls();
// Picks at every position of each grid, in its view.
void pickGrids(std::vector<BallGrid>& grids);

std::string formatGrids(const std::vector<BallGrid>& grids);
// False, with the line it could not read in what, for text that is not
// formatGrids' own.
bool parseGrids(const std::string& text, std::vector<BallGrid>& grids, std::string& what);

struct GridComparison {
    int picks = 0, differing = 0;
    std::string report;  // a line a differing pick or grid, expected against observed
};
GridComparison compareGrids(const std::vector<BallGrid>& expected, const std::vector<BallGrid>& observed);
