/*
 * Feeds scripted mouse gestures to onMouse and onMotion and checks the effect of each event as
 * well as the state left at the end. Each case resets the program and renders a frame, so the
 * pointer positions refer to that first picture. play then sends the events in order, compares the
 * global rope and rotation before and after each one, and builds a trace that must equal the
 * case's string; the fields of interactionState are compared last.
 */
#include <GL/glut.h>

#include <string>
#include <vector>

#include "app/interaction.h"
#include "tests/harness.h"
#include "view/view.h"

namespace {

enum Kind { Press, Release, Motion };

struct Event {
    Kind kind;
    int button, x, y;
};

constexpr int L = GLUT_LEFT_BUTTON, M = GLUT_MIDDLE_BUTTON, R = GLUT_RIGHT_BUTTON;

Event press(int button, int x, int y) { return {Press, button, x, y}; }
Event release(int button, int x, int y) { return {Release, button, x, y}; }
// A motion callback gets no button from GLUT, so the 0 only fills the field and play does not read
// it.
Event move(int x, int y) { return {Motion, 0, x, y}; }

// Per event, the redraws it requested and what it did to the rope:
// 'd' dragged it, 't' turned it, '-' neither.
std::string play(const std::vector<Event>& events) {
    std::string trace;
    for (const Event& e : events) {
        // The handlers change these globals in place, so both are copied before the event;
        // comparing bits afterwards makes even the smallest change count.
        const RopeState rope = ropeState;
        const Mat4 rotation = viewState.ropeRotation;
        if (e.kind == Motion)
            onMotion(e.x, e.y);
        else
            onMouse(e.button, e.kind == Press ? GLUT_DOWN : GLUT_UP, e.x, e.y);
        const bool dragged = !sameBits(rope.controlPoints, ropeState.controlPoints);
        const bool turned = !sameBits(rotation, viewState.ropeRotation);
        if (!trace.empty()) trace += ' ';
        // takeRedraws gives the count since its previous call, so it is called once per event:
        // three drags of one redraw each read 1d 1d 1d, not 1d 2d 3d.
        trace += std::to_string(takeRedraws());
        // A drag hides a turn: an event that did both would show only d.
        trace += dragged ? 'd' : turned ? 't' : '-';
    }
    return trace;
}

using MouseTest = ProgramTest;

// In the first frame ball 3 lies at (640, 512) and ball 5 at (957, 512).
TEST_F(MouseTest, GestureSequences) {
    // In the right press during a left drag, both moves of 16 pixels to the left read 1t, the
    // second one after the right button is already up; only the left release stops the turning.
    // selectedBall keeps 3 after the grab has ended, so it does not tell whether a drag is on.
    const struct {
        const char* what;
        std::vector<Event> events;
        const char* trace;
        InteractionState after;  // lastButton, ballGrabbed, selectedBall, dragLocked, clampArmed, anchor
    } cases[] = {
        {"motion before any button", {move(700, 300)}, "0-", {0, 0, 0, 0, 0, 0, 0}},
        {"left drag of ball 3",
         {press(L, 640, 512), move(640, 480), move(640, 470)},
         "1- 1d 1d",
         {0, 1, 3, 0, 1, 0, 0}},
        {"left press beside every ball",
         {press(L, 640, 560), move(650, 570), release(L, 650, 570)},
         "0- 0- 1-",
         {0, 0, 0, 0, 0, 0, 0}},
        {"right drag",
         {press(R, 600, 700), move(584, 700), release(R, 584, 700)},
         "0- 1t 1-",
         {2, 0, 0, 0, 0, 584, 700}},
        {"right click", {press(R, 600, 700), release(R, 600, 700)}, "0- 1-", {2, 0, 0, 0, 0, 600, 700}},
        {"right press during a left drag",
         {press(L, 640, 512), move(640, 480), press(R, 640, 480), move(624, 480), release(R, 624, 480), move(608, 480),
          release(L, 608, 480), move(600, 480)},
         "1- 1d 0- 1t 1- 1t 1- 0-",
         {0, 0, 3, 0, 0, 608, 480}},
        {"left press during a right drag, left released first",
         {press(R, 600, 700), move(584, 700), press(L, 640, 512), move(640, 480), release(L, 640, 480), move(600, 480),
          release(R, 600, 480)},
         "0- 1t 1- 1d 1- 0- 1-",
         {2, 0, 3, 0, 0, 584, 700}},
        {"left press during a right drag, right released first",
         {press(R, 600, 700), move(584, 700), press(L, 640, 512), release(R, 640, 512), move(640, 480)},
         "0- 1t 1- 1- 1t",
         {2, 0, 3, 0, 0, 640, 480}},
        {"left press off the balls during a right drag",
         {press(R, 600, 700), press(L, 600, 700), move(560, 700)},
         "0- 0- 0-",
         {0, 0, 0, 0, 0, 600, 700}},
        {"middle press ends a grab",
         {press(L, 640, 512), move(640, 480), press(M, 640, 480), move(640, 470), release(M, 640, 470), move(640, 460)},
         "1- 1d 1- 0- 1- 0-",
         {1, 0, 3, 0, 1, 0, 0}},
        {"middle press ends a turn",
         {press(R, 600, 700), press(M, 600, 700), move(500, 600)},
         "0- 1- 0-",
         {1, 0, 0, 0, 0, 600, 700}},
        {"other button numbers act as the middle one",
         {press(L, 640, 512), press(3, 640, 512), move(640, 480)},
         "1- 1- 0-",
         {3, 0, 3, 0, 0, 0, 0}},
        {"a refused pull locks until release",
         {press(L, 957, 512), move(300, 512), move(320, 400), move(957, 512)},
         "1- 1- 0- 0-",
         {0, 1, 5, 1, 1, 0, 0}},
        {"after the release a new press pulls again",
         {press(L, 957, 512), move(300, 512), release(L, 300, 512), press(L, 957, 512), move(957, 480)},
         "1- 1- 1- 1- 1d",
         {0, 1, 5, 0, 1, 0, 0}},
    };
    for (const auto& c : cases) {
        resetProgram();
        renderFrame();
        EXPECT_EQ(play(c.events), c.trace) << c.what;
        const InteractionState& s = interactionState;
        // The three arrays must keep one order, and the loop's 7 their length, since index f pairs
        // value, expectation and name.
        const int expected[] = {c.after.lastButton, c.after.ballGrabbed,   c.after.selectedBall, c.after.dragLocked,
                                c.after.clampArmed, c.after.rotateAnchorX, c.after.rotateAnchorY};
        const int observed[] = {s.lastButton, s.ballGrabbed,   s.selectedBall, s.dragLocked,
                                s.clampArmed, s.rotateAnchorX, s.rotateAnchorY};
        const char* names[] = {"lastButton", "ballGrabbed",   "selectedBall", "dragLocked",
                               "clampArmed", "rotateAnchorX", "rotateAnchorY"};
        for (int f = 0; f < 7; ++f) EXPECT_EQ(observed[f], expected[f]) << c.what << ": " << names[f];
    }
}

}  // namespace
