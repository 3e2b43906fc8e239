// Shared test fixture: one real GLUT window in the X server named by
// DISPLAY, the program's state put back to start-up before every test, and
// redraw requests counted through GLUT's own display callback. The window
// and the count are GLUT's part, harness_freeglut.cpp for freeglut and
// tests/web/ for Emscripten's GLUT and for node, which has no GL.
#pragma once

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cstddef>

#include "rope/rope.h"

struct Pixel {
    int r, g, b;
};

// Equality to the bit, for results that must come back exactly.
bool sameBytes(const void* a, const void* b, std::size_t size);
template <typename T>
bool sameBits(const T& a, const T& b) {
    return sameBytes(&a, &b, sizeof a);
}

bool isFinite(const Vec3& v);

// Opens the program's window, runs initGraphics, keeps its state for
// resetProgram and waits until every event of the window's mapping is served.
// Says on stderr why, and returns false, when there is no window to test in.
bool startHarness(int* argc, char** argv);
// Records the program's state, as initGraphics leaves it, for resetProgram.
void keepStartingState();
// The program's state as initGraphics left it, in a 1280 x 1024 viewport.
void resetProgram();
// Serves every event that the requests made so far bring, and the redraws
// that they ask for.
void serveQueuedEvents();
// Display callbacks that GLUT ran for the requests made since the last call.
int takeRedraws();
// Pumps GLUT's events with display as the display callback, then puts the
// counting callback back.
void pumpEventsWith(void (*display)());
// A refused drag step locks, asks for a redraw and puts the rope back to
// the bit.
void expectRefusedAndUndone(const RopeState& before);
// One frame as onDisplay draws it, stopped before the swap and finished.
void renderFrame();
// Reads the back buffer at OpenGL window coordinates (y up).
Pixel readPixel(int x, int y);
bool isRed(Pixel p);
bool isYellow(Pixel p);
bool isWhite(Pixel p);
// A model point in OpenGL window coordinates through the captured view.
Vec3 projectCaptured(const Vec3& point);

class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override { resetProgram(); }
};

::std::ostream& operator<<(::std::ostream& out, const Pixel& p);
