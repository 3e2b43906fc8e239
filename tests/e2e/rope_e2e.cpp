// End-to-end cases: the built program driven by real pointer and key
// events, judged from pictures of its window. Usage: rope_e2e CASE PROGRAM,
// where PROGRAM is the path of the program, built or installed; rope_e2e
// --list prints the cases' names, one a line, but for those that only
// their caller can set up, as dpi_scaling, the Windows program on a scaled
// desktop, which tests/scripts/wine_dpi_test.sh runs.
// By default each case runs in an X server of its own, with no window
// manager: Xvfb, or the server that X_SERVER names. On a desktop that
// scripts/desktops.sh has started, ROPE_DESKTOP names it and DISPLAY is its
// X server; ROPE_DESKTOP_PLACES_WINDOWS=1 says that it places new windows
// where it chooses, as Wayland desktops do, ROPE_DESKTOP_SIZES_WINDOWS=1
// that it gives them a size of its own, as tiling desktops and small
// screens do, ROPE_DESKTOP_SEAT_DISPLAY names the X server whose pointer
// and keyboard a nested compositor takes as its own, and
// ROPE_DESKTOP_LAUNCHER the command through which a kiosk, or ssh, starts
// the program, with the program and its arguments after it.
// A program of another system runs through ROPE_RUNNER, in the process
// that the case starts, as Wine runs a Windows program: ROPE_WINDOW_CLASS
// and ROPE_WINDOW_INSTANCE are then the names its window carries,
// ROPE_WINDOW_FRAME_PROGRAM a program of that system that prints "X Y", the
// place of a window's client area within the frame that the system draws
// around it, ROPE_WINDOW_RESIZE_PROGRAM one that gives the client area of
// the window with the title $1 the size $2 x $3, and ROPE_EXPECTED_STDERR a
// file of what that system writes on the program's stderr by itself. The
// runner writes its own messages, as Wine's, into the file that
// ROPE_RUNNER_LOG names for it, not on the program's stderr; a case that
// fails prints them and keeps them beside its picture, and a start that the
// runner says has failed, by a line that ROPE_RUNNER_FAILED_START (an
// extended regular expression) matches, is made again.
// Every place in the window is derived from the window's real size.
#include <X11/Xutil.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "app/interaction.h"
#include "tests/e2e/driver.h"
#include "tests/e2e/model.h"

namespace {

// The balls' x in the straight rope: (P[k] + 4 P[k+1] + P[k+2]) / 6.
constexpr double kBallX[] = {-36.6667, -21.6667, -10, 0, 10, 21.6667};

struct Point {
    int x, y;
};

// The window pixel of the point (x, y) of the plane through the rope's
// origin parallel to the screen, with the scene brought `nearer` units
// closer. The scene's centre is at (W/2, H/2) and, 50 units in front of the
// eye, one unit is H / (100 tan 35 degrees) pixels. A pixel is named as
// OpenGL fills it, its row counted from the top.
Point spot(double px, double py, double nearer = 0) {
    const double w = driver.place.width, h = driver.place.height;
    const double a = 35 * std::atan2(0, -1) / 180;
    const double unit = h / (100 * std::sin(a) / std::cos(a)) * 50 / (50 - nearer);
    return {static_cast<int>(w / 2 + px * unit), static_cast<int>(h - 1 - static_cast<int>(h / 2 + py * unit))};
}

// Ball k's centre, or the point `up` units above it and `right` to its right.
Point ballSpot(int k, double up = 0, double right = 0, double nearer = 0) {
    return spot(kBallX[k] + right, up, nearer);
}

Probe probe(const std::string& family, Point p) { return {family, p.x, p.y}; }

std::string seconds() { return std::to_string(driver.waitSeconds) + " s"; }

// The straight rope through the centre: the balls, the rope between them,
// the background beyond either end, above and below it, and in the corners.
// The rope is probed at samples 10, 52 and 99, where it faces the viewer, a
// little below the centre line, clear of the highlights, which a rope a few
// pixels thick shows on it.
std::vector<Probe> straightRopeProbes() {
    std::vector<Probe> probes;
    probes.reserve(15);
    for (int k = 0; k < 6; k++) probes.push_back(probe("red~", ballSpot(k)));
    for (double at : {-30.18, -5.24, 17.75}) probes.push_back(probe("yellow~", spot(at, -0.2)));
    probes.push_back(probe("white", spot(28, 0)));
    probes.push_back(probe("white", spot(-39.7, 0)));
    probes.push_back(probe("white", spot(0, 7.7)));
    probes.push_back(probe("white", spot(0, -7.4)));
    probes.push_back({"white", 5, 5});
    probes.push_back({"white", driver.place.width - 10, driver.place.height - 9});
    return probes;
}

void expectStraightRope() { expectColours(straightRopeProbes()); }

void expectSilent() {
    const std::string out = programOutput("stdout");
    if (!out.empty()) fail("printed on stdout: " + clipped(out, 300));
    const std::string expectedFile = env("ROPE_EXPECTED_STDERR");
    std::string expected;
    if (!expectedFile.empty()) {
        std::ifstream in(expectedFile, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        expected = text.str();
    }
    const std::string err = programOutput("stderr");
    if (err != expected)
        fail("printed on stderr: " + clipped(err, 300) +
             (expectedFile.empty() ? "" : ", not only what " + expectedFile + " holds"));
}

// A key that pans and one that pans back: once the picture is back, every
// event sent before the keys has been handled.
void syncThroughPan(const Picture& before, const std::string& what) {
    keys({"x"});
    if (!waitForChangeFrom(before)) fail("x did nothing in " + seconds());
    keys({"X"});
    waitForPicture(before, what);
}

// Under Wine a button's state is the desktop's, and outlives the program:
// one stopped before it took a release leaves the button held for the next
// case's program, whose every motion then comes as a drag. A case that has
// released a button therefore ends only once a pan and the pan back, sent
// after the release and taken after it, have been drawn. An X server keeps
// the buttons itself, and has taken a release once XSync returns; and the
// keys of a pan would go to whatever window is under the pointer, which
// beside a client that maps windows without a pause is often not rope's.
void awaitReleasesTaken() {
    if (env("ROPE_RUNNER").empty() || !driver.released || !driver.window || ropeEnded()) return;
    const Picture before = readPicture();
    syncThroughPan(before, "the pan back after the case's last release");
}

// The same where the picture to come back to is not known: `pan` moves the
// scene so that the probe turns red, and `back` moves it back, where the
// probe shows `colour` again. Red comes to the probe only through the pan:
// seeing it proves that every earlier event has been handled, and seeing
// `colour` after it proves the same of the pan. The keys go to the window
// under the pointer, which stays where it is, a held button and all.
void syncThroughKeys(const std::string& pan, const std::string& back, Point at, const std::string& colour,
                     const std::string& what) {
    key(pan);
    waitForColour(probe("red", at), pan + " after " + what);
    key(back);
    waitForColour(probe(colour, at), back + " after " + what);
}

// Ball k, which the case has not moved, nor the rope beside it, panned one
// unit right: 1.03 units right of its centre, where the rope was, comes into
// it, or for ball 5, which has no rope on its right, 1.64 units right, where
// the background was; a little below the centre line, since a ball a few
// pixels wide may show its highlight there.
void syncBeside(int k, const std::string& what) {
    if (k == 5)
        syncThroughKeys("x", "X", spot(23.3, -0.3), "white", what);
    else
        syncThroughKeys("x", "X", ballSpot(k, 0, 1.03), "yellow", what);
}

// Input that the model takes too: the program's window size at each
// motion is the one it has learnt, since every motion is sent after a
// picture of the present size.
void movePointer(Point p) {
    pointerTo(p.x, p.y);
    modelSize(driver.place.width, driver.place.height);
    modelMotion(p.x, p.y);
}

void pressOnBall(int k, Point p) {
    pointerTo(p.x, p.y);
    press(1);
    modelPressBall(k);
}

void releaseLeft() {
    release(1);
    modelRelease();
}

// The edges of the drawn span through (x, y) along one axis: the last
// pixels before the background, or the picture's edge, on either side.
struct Span {
    int first, last;
};

bool drawnAt(const Picture& seen, int px, int py) {
    const std::string family = classify(pixelAt(seen, px, py));
    return family != "white" && family != "outside";
}

Span spanThrough(const Picture& seen, int px, int py, int dx, int dy) {
    Span span{0, 0};
    for (int step = -1; step <= 1; step += 2) {
        int at = 0;
        while (drawnAt(seen, px + (at + step) * dx, py + (at + step) * dy)) at += step;
        (step < 0 ? span.first : span.last) = at;
    }
    return span;
}

// Where a span through the ball at `start` puts its centre, given where
// the model puts the centre and the two edges: from both edges where the
// span is no longer than the ball is wide, or else where the rope carries
// it on beyond the ball, from the ball's own edge, the nearer one to where
// the span was entered.
double centreFrom(Span span, int start, double centre, double low, double high) {
    const double lowEdge = start + span.first, highEdge = start + span.last;
    if (highEdge - lowEdge <= high - low + 3) return (lowEdge + highEdge) / 2 + centre - (low + high) / 2;
    if (-span.first <= span.last) return lowEdge + centre - low;
    return highEdge + centre - high;
}

// The red pixel nearest to (x, y) along its column, or its row, within a
// few radii: its distance along that axis; false where there is none.
bool nearestRed(const Picture& seen, int px, int py, int dx, int dy, int reach, int& at) {
    for (int d = 0; d <= reach; d++)
        for (int step : {-d, d})
            if (classify(pixelAt(seen, px + step * dx, py + step * dy)) == "red") {
                at = step;
                return true;
            }
    return false;
}

std::string centreText(double cx, double cy) {
    char text[64];
    std::snprintf(text, sizeof text, "(%.1f, %.1f)", cx, cy);
    return text;
}

struct BallSeen {
    int k;
    Centre want, seen;
    std::string wrong;
};

// Where the picture shows the ball's centre, as the model puts it. The ball
// is found by the red nearest along the column through the model's centre,
// or where none is, along the row, so that a ball left beside the model's
// is named by where it is, roughly. Its centre's y is the middle of its
// span along that column, measured against the span that the model's ball
// covers; its x the middle of the span along its top row from the model's
// column, where the tessellated ball has a vertex straight above its
// centre, higher than the rope beside it reaches, whose radius is 0.8 of
// the ball's. A ball 3 or more pixels beside the model's shows no red
// there, and its x is then the model's: only its y is then held.
bool ballWhereModelIs(void* context) {
    BallSeen& ball = *static_cast<BallSeen*>(context);
    modelSize(driver.place.width, driver.place.height);
    ball.want = modelBall(ball.k);
    const Extent extent = modelBallExtent(ball.k);
    const Picture& seen = readPicture();
    const int wantY = static_cast<int>(std::lround(ball.want.y));
    int column = static_cast<int>(std::lround(ball.want.x));
    const int reach = static_cast<int>(2 * (extent.bottom - extent.top)) + 3;
    int offset = 0;
    markPlace(column, wantY);
    const bool inColumn = nearestRed(seen, column, wantY, 0, 1, reach, offset);
    if (!inColumn) {
        const int wide = static_cast<int>(2 * (extent.right - extent.left)) + 3;
        if (!nearestRed(seen, column, wantY, 1, 0, wide, offset)) {
            ball.wrong = "no red along its column or its row";
            return false;
        }
        column += offset;
        nearestRed(seen, column, wantY, 0, 1, reach, offset);
    }
    const int row = wantY + offset;
    ball.seen.y = centreFrom(spanThrough(seen, column, row, 0, 1), row, ball.want.y, extent.top, extent.bottom);
    const int topRow = static_cast<int>(std::lround(ball.seen.y - (ball.want.y - extent.top)));
    const Span top = spanThrough(seen, column, topRow, 1, 0);
    ball.seen.x = column + (top.first + top.last) / 2.0;
    markPlace(static_cast<int>(std::lround(ball.seen.x)), static_cast<int>(std::lround(ball.seen.y)));
    ball.wrong = (inColumn ? "seen at " : "no red along its column; the nearest ball along its row seen at ") +
                 centreText(ball.seen.x, ball.seen.y);
    return std::fabs(ball.seen.x - ball.want.x) <= 2 && std::fabs(ball.seen.y - ball.want.y) <= 2;
}

// Ball k's centre in the picture within 2 pixels of the model's, each
// picture looked at again until the deadline, as expectColours does.
void expectBallAt(int k, const std::string& what) {
    BallSeen ball{k, {0, 0}, {0, 0}, ""};
    const bool seen = waitFor(ballWhereModelIs, &ball);
    const std::string said = what + ": ball " + std::to_string(k) + "'s centre expected at " +
                             centreText(ball.want.x, ball.want.y) + "; " + ball.wrong;
    if (!seen) fail(said);
    std::printf("%s\n", said.c_str());
}

std::string pointText(Point p) { return "(" + std::to_string(p.x) + ", " + std::to_string(p.y) + ")"; }

// Pulls a ball with the left button from the first point through the
// others, each motion proven taken before the next is sent, through ball
// `probeBall`, which the pull does not move: an X server merges motions that
// a client has not read yet, and since a drag step is bounded, merged
// motions leave the ball short.
void pull(int probeBall, int k, const std::vector<Point>& points) {
    pressOnBall(k, points[0]);
    for (size_t i = 1; i < points.size(); i++) {
        movePointer(points[i]);
        syncBeside(probeBall, "the pull to " + pointText(points[i]));
    }
    releaseLeft();
}

// Pulls ball k straight up through the heights.
void pullBall(int k, int probeBall, const std::vector<double>& heights) {
    std::vector<Point> points{ballSpot(k)};
    for (double h : heights) points.push_back(ballSpot(k, h));
    pull(probeBall, k, points);
}

void caseFirstPicture() {
    startRope();
    expectStraightRope();
    expectSilent();
}

void caseZoomAndPan() {
    startRope();
    const Picture start = readPicture();
    keys({"z", "z", "z", "z", "z", "z", "z", "z", "z", "z"});
    // Ten units nearer, ball 5 reaches (22.85, 0) only at the tenth press.
    waitForColour(probe("red", spot(22.85, 0, 10)), "z did not bring the scene ten units closer");
    expectColours({probe("red", ballSpot(2, 0, 0, 10)), probe("yellow", ballSpot(2))});
    keys({"Z", "Z", "Z", "Z", "Z", "Z", "Z", "Z", "Z", "Z"});
    waitForPicture(start, "Z did not take the scene back");
    keys({"x", "x", "x", "x", "x"});
    // (5.8, 0) joins ball 3 only at the fifth unit to the right.
    waitForColour(probe("red", spot(5.8, 0)), "x did not move the scene five units right");
    expectColours({probe("red", spot(5, 0)), probe("yellow", spot(0, 0))});
    keys({"X", "X", "X", "X", "X", "a", "a", "a", "a", "a"});
    // (0, 5.8) joins ball 3 only at the fifth unit up.
    waitForColour(probe("red", spot(0, 5.8)), "a did not move the scene five units up");
    expectColours({probe("red", spot(0, 5)), probe("white", spot(0, 0))});
    keys({"A", "A", "A", "A", "A"});
    waitForPicture(start, "the view did not come back");
    expectSilent();
}

// Ball 2 pulled 7.66 units up, in steps that close in on the pointer.
void casePull() {
    startRope();
    pullBall(2, 5, {0.8, 2.2, 3.6, 4.9, 6.3, 7.3, 7.6, 7.66});
    expectBallAt(2, "the pull");
    expectColours({probe("red", ballSpot(2, 7.66)), probe("white", ballSpot(2)), probe("white", spot(0, 14.5))});
    expectSilent();
}

std::vector<int> flat(const std::vector<Point>& points) {
    std::vector<int> out;
    for (Point p : points) {
        out.push_back(p.x);
        out.push_back(p.y);
    }
    return out;
}

// A drag that the model takes too; a left press picks no ball.
void modelDrag(int button, const std::vector<int>& points) {
    drag(button, points);
    modelSize(driver.place.width, driver.place.height);
    if (button == 3)
        modelPressRight(points[0], points[1]);
    else
        modelPressBall(-1);
    for (size_t i = 2; i + 1 < points.size(); i += 2) modelMotion(points[i], points[i + 1]);
    modelRelease();
}

void casePressBesideBalls() {
    startRope();
    const Picture start = readPicture();
    for (int k = 0; k < 6; k++) modelDrag(1, flat({ballSpot(k, -1.64), ballSpot(k, -6, 2.7), ballSpot(k, -12.8, 5.5)}));
    syncThroughPan(start, "a press beside a ball moved the rope");
    for (int k = 0; k < 6; k++) expectBallAt(k, "the presses beside the balls");
    expectSilent();
}

// The rope can hide a ball's centre where the picture is seen at a slant:
// red within half a unit of the point (x, y) of the rope's plane will do.
bool isRedNear(double px, double py) {
    const Picture& seen = readPicture();
    for (double dy = -0.55; dy < 0.6; dy += 0.55)
        for (double dx = -0.55; dx < 0.6; dx += 0.55)
            if (seenAt(seen, probe("red", spot(px + dx, py + dy)))) return true;
    return false;
}

// Ball 5 pulled along the rope squeezes it until it would touch itself,
// and freezes where the model, refusing the same step, freezes. Each motion
// until then is proven taken before the next is sent, as a pull's are;
// after it, none may move the ball.
void caseContactFreeze() {
    startRope();
    const Point start = ballSpot(5);
    pressOnBall(5, start);
    for (double px = 21.2; px >= -23.2; px -= 0.41) {
        const bool frozen = modelFrozen();
        movePointer(spot(px, 0));
        if (frozen)
            pause(10);
        else
            syncBeside(0, "the long pull to " + pointText(spot(px, 0)));
    }
    if (!modelFrozen()) fail("the model's drag did not freeze: the pull no longer reaches contact");
    syncBeside(0, "the long pull");
    const Picture frozen = readPicture();
    expectColours({probe("white", ballSpot(5))});
    if (seenAt(frozen, probe("red", spot(-23.2, 0)))) fail("the rope followed into contact");
    expectBallAt(5, "the freeze");
    for (double px : {-2.7, 4.1, 10.9, 17.8, 21.7}) movePointer(spot(px, 7.66));
    movePointer(start);
    syncThroughPan(frozen, "the drag moved after it froze");
    expectBallAt(5, "the moves after the freeze");
    releaseLeft();
    pullBall(0, 2, {0.8, 2.2, 2.9, 3.15});
    expectBallAt(0, "the new press");
    if (!isRedNear(kBallX[0], 3.15)) fail("a new press did not pull again");
    expectColours({probe("white", ballSpot(0))});
    expectSilent();
}

// Drags with the right button along the window's bottom row, from column
// `from` in steps of `step` to column `to`: 8 pixels turn the rope a degree.
// The pointer then comes back into the window, which a small window's drag
// leaves, since the keys go to the window under it.
// Each motion turns the rope ten degrees, and goes on only once the
// picture has changed: a motion that the program never saw, or a press
// that it did not take, is named, not found out a quarter turn later.
void turnAlongBottom(int from, int step, int to) {
    const int row = driver.place.height - 10;
    pointerTo(from, row);
    press(3);
    modelPressRight(from, row);
    for (int px = from + step; step > 0 ? px <= to : px >= to; px += step) {
        const Picture before = readPicture();
        movePointer({px, row});
        if (!waitForChangeFrom(before))
            fail("the right drag to " + pointText({px, row}) + " did not turn the rope in " + seconds());
    }
    release(3);
    modelRelease();
    pointerTo(20, 20);
}

// The quarter turn back, in right drags that each press in the window: a
// press outside it is another window's, and the program sees no drag. A
// window narrower than the turn takes several.
void turnBack() {
    int left = 720, span = (driver.place.width - 20) / 80 * 80;
    if (span <= 0) fail("a " + std::to_string(driver.place.width) + " pixel wide window has no room for a drag of 80");
    while (left > 0) {
        span = std::min(span, left);
        turnAlongBottom(10 + span, -80, 10);
        left -= span;
    }
}

// 90 steps of a right drag to the right turn the rope end-on: ball 0, 13.3
// units in front of the eye, faces the viewer and hides the rest.
void quarterTurn() {
    turnAlongBottom(10, 80, 730);
    // One unit up, ball 0 covers (0, 6.5) of the rope's plane.
    syncThroughKeys("a", "A", spot(0, 6.5), "white", "the turn");
    // Its lit side is to the upper right.
    expectColours({probe("red", spot(0, 0)), probe("red", spot(3.5, 0)), probe("red", spot(0, 3.5)),
                   probe("white", spot(6.8, 0)), probe("white", spot(-6.8, 0)), probe("white", spot(0, 6.8)),
                   probe("white", spot(0, -6.8))});
    expectBallAt(0, "the turn");
}

void caseQuarterTurn() {
    startRope();
    expectColours({probe("yellow", spot(6.84, 0))});
    quarterTurn();
    expectSilent();
}

// Each arrow key redraws, and the redrawn picture is the one before. The
// program draws its first picture twice, the second time for the size it
// learnt at the first swap; a frame still to come would cover the paint and
// pass for the key's. Once a pan and the pan back have been drawn, the
// program has drawn every frame that it was going to.
void caseArrowKeys() {
    startRope();
    const Picture start = readPicture();
    syncThroughPan(start, "the pan back after the first picture");
    for (const char* name : {"Left", "Up", "Right", "Down"}) {
        paintOver(0x0000ff);
        keys({name});
        waitForPicture(start, std::string(name) + " did not redraw the same picture");
    }
    expectSilent();
}

void caseExtraArguments() {
    startRope();
    const Picture plain = readPicture();
    stopRope();
    waitForWindowGone("the first program");
    startRope({"-geometry", "300x200+40+40", "--help", "-x", "3", "no-such-file.txt", "--", "-z"});
    waitForPicture(plain, "extra arguments changed the picture");
    expectSilent();
}

void caseEscape() {
    startRope();
    keys({"Escape"});
    if (!waitForEnd()) fail("Escape did not end the program in " + seconds());
    if (driver.ropeStatus != 0) fail("exit status " + std::to_string(driver.ropeStatus));
    expectSilent();
}

std::string entryClass() {
    std::ifstream entry(sourceDir() + "/data/org.ropedevelopers.rope.desktop");
    for (std::string line; std::getline(entry, line);)
        if (line.rfind("StartupWMClass=", 0) == 0) return line.substr(15);
    return "";
}

// The title, and the names that the desktop ties the window to its entry and
// its process by: the class that the desktop entry names, and the program's
// process where the case started it itself.
void expectNamed() {
    if (windowName() != kWindowTitle) fail("the title is not the help text: " + windowName());
    const std::string named = env("ROPE_WINDOW_INSTANCE", "rope") + ", " + env("ROPE_WINDOW_CLASS", entryClass());
    if (windowClass() != named) fail("the class is not " + named + ": " + windowClass());
    if (env("ROPE_DESKTOP_LAUNCHER").empty() && windowPid() != driver.ropePid)
        fail("the window does not name process " + std::to_string(driver.ropePid) + ": " + std::to_string(windowPid()));
}

// Where the program's own system puts the client area within its frame, or
// nothing where the desktop frames the window alone.
std::vector<int> ownFrame() {
    const std::string program = env("ROPE_WINDOW_FRAME_PROGRAM");
    if (program.empty()) return {};
    std::vector<std::string> command = words(env("ROPE_RUNNER"));
    command.push_back(program);
    int status = 0;
    std::istringstream said(runOutput(command, status));
    int fx = 0, fy = 0;
    if (status != 0 || !(said >> fx >> fy)) fail(program + " did not say where the client area lies");
    return {fx, fy};
}

std::string hintsText(long flags, int hx, int hy, int width, int height, int gravity) {
    return "flags " + std::to_string(flags) + ", location " + std::to_string(hx) + ", " + std::to_string(hy) +
           ", size " + std::to_string(width) + " by " + std::to_string(height) + ", gravity " + std::to_string(gravity);
}

// What the program asks for is checked everywhere; what it gets, only where
// the desktop honours the request. A window manager's frame then has its
// top-left corner at the screen's. A program whose own system frames its
// window asks for the frame's corner at the screen's: its system asks the X
// server for the client area where that frame puts it, and for nothing to
// move it, as Wine does, with no size, which the case sees got.
void caseWindow() {
    startRope();
    const std::vector<int> frame = ownFrame();
    findPlace();
    expectNamed();
    long flags = 0;
    int hx = 0, hy = 0, width = 0, height = 0, gravity = 0;
    if (!windowHints(flags, hx, hy, width, height, gravity)) fail("the window has no WM_NORMAL_HINTS");
    const std::string hints = hintsText(flags, hx, hy, width, height, gravity);
    if (frame.empty()) {
        if (!(flags & USPosition) || hx != 0 || hy != 0) fail("the window did not ask for 0,0: " + hints);
        if (!(flags & (USSize | PSize)) || width != 1280 || height != 1024)
            fail("the window did not ask for 1280 x 1024: " + hints);
    } else if (!(flags & PPosition) || hx != frame[0] || hy != frame[1] || !(flags & PWinGravity) ||
               gravity != StaticGravity) {
        fail("the window did not ask for its frame at 0,0: " + hints);
    }
    if (env("ROPE_DESKTOP_SIZES_WINDOWS", "0") != "1") {
        if (driver.place.width != 1280) fail("width is not 1280");
        if (driver.place.height != 1024) fail("height is not 1024");
    }
    if (env("ROPE_DESKTOP_PLACES_WINDOWS", "0") != "1") {
        if (!frame.empty()) {
            if (driver.place.x != frame[0] || driver.place.y != frame[1])
                fail("the client area is at " + std::to_string(driver.place.x) + ", " + std::to_string(driver.place.y) +
                     ", not " + std::to_string(frame[0]) + ", " + std::to_string(frame[1]));
        } else {
            const Place top = frameOrWindowPlace();
            if (top.x != 0) fail("window not at x 0");
            if (top.y != 0) fail("window not at y 0");
        }
    }
    expectSilent();
}

// Another window with the program's title, made first: the case must still
// find and judge the program's own.
void caseSameTitle() {
    openOtherWindow(kWindowTitle);
    startRope();
    expectNamed();
    expectStraightRope();
    expectSilent();
}

// Resizes the window, as a user or a window manager would, and waits until
// the picture is drawn for the new size.
void resizeTo(int width, int height) {
    resizeWindow(width, height);
    awaitPicture("the picture at " + std::to_string(width) + " x " + std::to_string(height));
}

// At the size: the straight rope, a quarter turn and back, and ball k
// pulled up and back down to where it was. Balls 0 to 3 leave ball 5 and
// the rope beside it alone.
void resizeAndUse(int width, int height, int k) {
    startRope();
    resizeTo(width, height);
    expectStraightRope();
    quarterTurn();
    turnBack();
    syncBeside(5, "the turn back at " + std::to_string(width) + " x " + std::to_string(height));
    expectStraightRope();
    pullBall(k, 5, {1, 2, 3});
    expectColours({probe("red~", ballSpot(k, 3)), probe("white", ballSpot(k))});
    expectBallAt(k, "the pull up");
    pull(5, k, {ballSpot(k, 3), ballSpot(k, 2), ballSpot(k, 1), ballSpot(k, 0.3), ballSpot(k)});
    expectBallAt(k, "the pull back");
    expectSilent();
}

void caseResize1920x1080() { resizeAndUse(1920, 1080, 0); }
void caseResize800x600() { resizeAndUse(800, 600, 1); }
void caseResize1366x700() { resizeAndUse(1366, 700, 2); }
void caseResize300x200() { resizeAndUse(300, 200, 3); }

// The window resized while a ball is held: the pull goes on toward a point
// of the new size, and the ball ends under the pointer.
void caseResizeDuringPull() {
    startRope();
    pressOnBall(2, ballSpot(2));
    movePointer(ballSpot(2, 1));
    syncBeside(5, "the pull before the resize");
    resizeWindow(800, 600);
    syncBeside(5, "the resize");
    for (double h : {2.0, 3.0, 4.0, 4.5, 4.6}) {
        movePointer(ballSpot(2, h));
        std::ostringstream what;
        what << "the pull to " << h << " units up at 800 x 600";
        syncBeside(5, what.str());
    }
    releaseLeft();
    expectColours({probe("red", ballSpot(2, 4.6)), probe("white", ballSpot(2))});
    expectBallAt(2, "the pull through the resize");
    expectSilent();
}

// Pans right and back n times, each picture proven drawn: one unit right,
// ball 5 covers the background 1.64 units right of its centre.
void panAndBack(int n) {
    for (int i = 0; i < n; i++) syncBeside(5, "pan " + std::to_string(i));
}

// The minor page faults of the program's first thread, which draws.
long drawingFaults() {
    std::ifstream stat("/proc/" + std::to_string(driver.ropePid) + "/task/" + std::to_string(driver.ropePid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) fail("the program ended");
    std::istringstream fields(line.substr(line.rfind(')') + 2));
    std::string field;
    for (int i = 0; i < 8 && fields >> field; i++) {
    }
    return std::atol(field.c_str());
}

// Fails unless the thread that draws took fewer page faults over n pans and
// back than `most`, the pictures drawn.
void expectFewerFaults(long most, const std::string& what, int n) {
    const long before = drawingFaults();
    panAndBack(n);
    const long taken = drawingFaults() - before;
    const std::string size = std::to_string(driver.place.width) + " x " + std::to_string(driver.place.height);
    if (taken >= most)
        fail(what + " at " + size + " took " + std::to_string(taken) + " page faults, expected fewer than " +
             std::to_string(most) + ", one a picture");
    std::printf("%s at %s took %ld page faults\n", what.c_str(), size.c_str(), taken);
}

std::string mesaVersion() {
    int status = 0;
    return runOutput({"dpkg-query", "-W", "-f=${Version}", "libgl1-mesa-dri"}, status);
}

// Mesa from 26 on, Debian unstable's, takes some 11 page faults a picture
// outside the heap that the program keeps: 460 in the first 40 pictures
// below, against 17,274 without keepHeap. The bound cannot tell the heap's
// apart from them there.
bool mesaFaultsBeyondHeap(const std::string& version) {
    const size_t colon = version.find(':');
    return !version.empty() && std::atoi(version.substr(colon == std::string::npos ? 0 : colon + 1).c_str()) >= 26;
}

std::string realPath(const std::string& path) {
    char resolved[4096];
    return realpath(path.c_str(), resolved) ? resolved : path;
}

// The program as its main starts it keeps the heap that a frame frees for
// the next: once the first pictures have been drawn, the next take next to
// no page faults. Then, started again, at the largest window that the heap
// is kept for. The faults are those of the thread that draws, as the kernel
// counts them; each picture is proven drawn.
void caseKeptHeap() {
    if (!env("ROPE_HEAP_UNKEPT").empty()) skip(env("ROPE_HEAP_UNKEPT"));
    const std::string mesa = mesaVersion();
    if (mesaFaultsBeyondHeap(mesa))
        skip("Mesa " + mesa + " takes page faults a picture beyond the heap, which the bound would count");
    startRope();
    const std::string runs = realPath("/proc/" + std::to_string(driver.ropePid) + "/exe");
    if (runs != realPath(driver.program))
        skip("the program runs under " + runs + ", whose own faults the count would hold");
    panAndBack(2);
    quarterTurn();
    turnBack();
    syncBeside(5, "the turn back");
    panAndBack(2);
    expectFewerFaults(40, "40 pans after a turn", 20);
    expectSilent();
    stopRope();
    waitForWindowGone("the first program");
    startRope();
    resizeTo(3840, 2160);
    panAndBack(2);
    expectFewerFaults(40, "40 pans", 20);
    expectSilent();
}

// A picture kept as a binary PPM, for a later run of the case to compare.
void writePicture(const Picture& picture, const std::string& path) {
    std::ofstream out(path, std::ios::binary);
    out << "P6\n" << picture.width << " " << picture.height << "\n255\n";
    out.write(reinterpret_cast<const char*>(picture.rgb.data()), static_cast<std::streamsize>(picture.rgb.size()));
    if (!out) fail("could not write " + path);
}

// The picture in the PPM, or none, of no size, where there is no file.
Picture readKept(const std::string& path) {
    Picture picture;
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int most = 0;
    if (!(in >> magic >> picture.width >> picture.height >> most)) return {};
    in.get();
    picture.rgb.resize(static_cast<size_t>(picture.width) * picture.height * 3);
    in.read(reinterpret_cast<char*>(picture.rgb.data()), static_cast<std::streamsize>(picture.rgb.size()));
    if (magic != "P6" || most != 255 || !in) fail(path + " is not a picture that this case kept");
    return picture;
}

// The picture that the window shows now, against the one of the same name
// in the folder ROPE_SAME_PICTURES, which is kept there where there is
// none yet.
void expectKept(const std::string& name, const std::string& what) {
    const std::string path = env("ROPE_SAME_PICTURES") + "/" + name + ".ppm";
    const Picture kept = readKept(path);
    if (kept.width == 0) {
        writePicture(readPicture(), path);
        std::printf("%s kept as %s\n", what.c_str(), path.c_str());
        return;
    }
    waitForPicture(kept, what + ", expected as " + path + " holds it");
    std::printf("%s as %s holds it\n", what.c_str(), path.c_str());
}

// The program where its system scales the desktop, as the caller has set
// it: a 1280 x 1024 client area, the first picture and the picture after
// ball 2 is pulled up, as in the case pull, byte for byte those of
// ROPE_SAME_PICTURES; status 0 on Escape. The caller sets the scale and
// starts the X server, which the case takes as a desktop's. Each motion of the pull is
// proven taken by a new picture before the next is sent; the ball follows
// only if the press took it.
void caseDpiScaling() {
    if (env("ROPE_SAME_PICTURES").empty())
        skip("no ROPE_SAME_PICTURES, the folder of the pictures at the unscaled desktop, which the caller keeps");
    startRope();
    if (driver.place.width != 1280 || driver.place.height != 1024)
        fail("expected a 1280 x 1024 client area, saw " + std::to_string(driver.place.width) + " x " +
             std::to_string(driver.place.height));
    expectKept("first", "the first picture");
    pointerTo(ballSpot(2).x, ballSpot(2).y);
    press(1);
    for (double h : {0.8, 2.2, 3.6, 4.9, 6.3, 7.3, 7.6, 7.66}) {
        const Picture before = readPicture();
        pointerTo(ballSpot(2, h).x, ballSpot(2, h).y);
        if (!waitForChangeFrom(before)) {
            release(1);
            fail("the pull to " + pointText(ballSpot(2, h)) + " drew no new picture in " + seconds());
        }
    }
    expectColours({probe("red", ballSpot(2, 7.66)), probe("white", ballSpot(2))});
    release(1);
    expectKept("pulled", "the picture after the pull");
    keys({"Escape"});
    if (!waitForEnd()) fail("Escape did not end the program in " + seconds());
    if (driver.ropeStatus != 0) fail("exit status " + std::to_string(driver.ropeStatus) + " on Escape");
}

struct Case {
    const char* name;
    void (*run)();
};

const Case kCases[] = {
    {"window", caseWindow},
    {"same_title", caseSameTitle},
    {"first_picture", caseFirstPicture},
    {"zoom_and_pan", caseZoomAndPan},
    {"pull", casePull},
    {"press_beside_balls", casePressBesideBalls},
    {"contact_freeze", caseContactFreeze},
    {"quarter_turn", caseQuarterTurn},
    {"resize_1920x1080", caseResize1920x1080},
    {"resize_800x600", caseResize800x600},
    {"resize_1366x700", caseResize1366x700},
    {"resize_300x200", caseResize300x200},
    {"resize_during_pull", caseResizeDuringPull},
    {"arrow_keys", caseArrowKeys},
    {"extra_arguments", caseExtraArguments},
    {"escape", caseEscape},
    {"kept_heap", caseKeptHeap},
};

// Cases that only their caller can set up, which --list leaves out.
const Case kCallersCases[] = {
    {"dpi_scaling", caseDpiScaling},
};

}  // namespace

std::vector<Probe> straightRope() { return straightRopeProbes(); }

int main(int argc, char** argv) {
    if (argc == 2 && std::string(argv[1]) == "--list") {
        for (const Case& c : kCases) std::printf("%s\n", c.name);
        return 0;
    }
    if (argc != 3) {
        std::fprintf(stderr, "usage: rope_e2e CASE PROGRAM, or rope_e2e --list for the cases\n");
        return 2;
    }
    driver.caseName = argv[1];
    driver.program = argv[2];
    driver.waitSeconds = std::atoi(env("WAIT_SECONDS", "90").c_str());
    const Case* chosen = nullptr;
    for (const Case& c : kCases)
        if (driver.caseName == c.name) chosen = &c;
    for (const Case& c : kCallersCases)
        if (driver.caseName == c.name) chosen = &c;
    if (!chosen) {
        std::fprintf(stderr, "no case %s\n", argv[1]);
        return 2;
    }
    // Room for the largest size that the resizing cases give the window,
    // and the kept heap's own, whatever the caller's screen.
    const bool ownServer = env("ROPE_DESKTOP").empty();
    openDisplay(ownServer, driver.caseName == "kept_heap" ? "3840x2160x24" : env("XVFB_SCREEN", "1920x1200x24"));
    modelStart();
    chosen->run();
    awaitReleasesTaken();
    std::printf("PASS %s, in a %d x %d window at %d, %d\n", driver.caseName.c_str(), driver.place.width,
                driver.place.height, driver.place.x, driver.place.y);
    std::fflush(stdout);
    endCase();
    return 0;
}
