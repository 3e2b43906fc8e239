/*
 * Asks pickBall what it hits on a square grid of pointer positions about a ball's drawn centre,
 * and carries the answers to text, back and into a comparison. gridsAboutBalls places the grids,
 * pickGrids fills them in, formatGrids and parseGrids write and read them, and compareGrids pairs
 * two lists by position. Placing and picking both work on the program's one rope and view state,
 * so showView must have drawn a grid's view before either.
 */
#include "tests/pick_grid.h"

#include <algorithm>
#include <cmath>
#include <sstream>

#include "rope/rope.h"
#include "tests/harness.h"
#include "view/view.h"

namespace {

// The turned, panned and zoomed view of the picking test.
void turnedPannedZoomed() {
    for (int i = 0; i < 30; ++i) applyRyPlus();
    for (int i = 0; i < 20; ++i) applyRxMinus();
    viewState.panX = 4;
    viewState.panY = -6;
    viewState.panZ = 12;
}

// A quarter turn lines the balls up along the line of sight, and the
// nearest depth decides, ball 5 in front; a few degrees short of the other
// quarter turn, ball 0 is in front and each ball hides part of the next.
// Between them, neither the lower nor the higher index is always nearest.
void endOn() {
    for (int i = 0; i < 90; ++i) applyRyPlus();
}

void nearlyEndOn() {
    // Ninety steps make the quarter turn above, so a step is one degree and 84 of them stop six
    // degrees short.
    for (int i = 0; i < 84; ++i) applyRyMinus();
    for (int i = 0; i < 3; ++i) applyRxMinus();
}

// A name must be one word: formatGrids writes it bare and parseGrids reads it back up to the next
// space.
constexpr FrameView kMoreViews[] = {
    {"turned_panned_zoomed", turnedPannedZoomed}, {"end_on", endOn}, {"nearly_end_on", nearlyEndOn}};

const FrameView* findView(const std::string& name) {
    for (int v = 0; v < kPickViewCount; ++v)
        if (name == kPickViews[v].name) return &kPickViews[v];
    return nullptr;
}

// The reset comes first because the arrangements turn step by step from wherever the view stands.
// The frame comes last, since projectCaptured works from what the last frame captured.
void showView(const FrameView& view) {
    resetProgram();
    view.arrange();
    renderFrame();
}

bool onScreen(const Vec3& w) {
    return w.x >= 0 && w.x < viewState.windowWidth && w.y >= 0 && w.y < viewState.windowHeight;
}

// Window y runs up and pointer y down: in a window 700 high, 100.4 rounds to 100 and gives 600.
int pointerY(double windowY) { return viewState.windowHeight - static_cast<int>(std::lround(windowY)); }

// The ball's radius on the screen, along the screen's x axis as the model
// sees it: the first row of the captured model-view's rotation.
double radiusOnScreen(const Vec3& ball, const Vec3& centre) {
    // The matrix is stored by columns, so its first row is elements 0, 4 and 8. A rotation's
    // inverse is its transpose, which makes that row the model direction that the view turns onto
    // the screen's x axis.
    const double* m = viewState.savedModelview.e;
    const Vec3 edge = {ball.x + kBallRadius * m[0], ball.y + kBallRadius * m[4], ball.z + kBallRadius * m[8]};
    const Vec3 w = projectCaptured(edge);
    return std::hypot(w.x - centre.x, w.y - centre.y);
}

char pickSymbol(int picked) { return picked < 0 ? '-' : static_cast<char>('0' + picked); }

std::string gridName(const BallGrid& g) { return g.view + ", ball " + std::to_string(g.ball); }

// Picks compare only at equal pointer positions, so a grid placed otherwise counts as 289
// differing picks under a single report line. Both grids need their picks filled in already.
void compareOne(const BallGrid& e, const BallGrid& o, GridComparison& c) {
    std::ostringstream out;
    if (e.view != o.view || e.ball != o.ball || e.centreX != o.centreX || e.centreY != o.centreY || e.step != o.step) {
        c.differing += kGridSide * kGridSide;
        out << "grid: expected " << gridName(e) << " about (" << e.centreX << ", " << e.centreY << ") step " << e.step
            << ", observed " << gridName(o) << " about (" << o.centreX << ", " << o.centreY << ") step " << o.step
            << "\n";
    } else {
        // Row by row from the top left: k = 20 is column 3 of row 1, so the pointer lies 5 steps
        // left of the centre and 7 above it.
        for (int k = 0; k < kGridSide * kGridSide; ++k) {
            if (e.picks[k] == o.picks[k]) continue;
            ++c.differing;
            out << gridName(e) << ", pointer (" << e.centreX + (k % kGridSide - kGridReach) * e.step << ", "
                << e.centreY + (k / kGridSide - kGridReach) * e.step << "): expected " << e.picks[k] << ", observed "
                << o.picks[k] << "\n";
        }
    }
    c.report += out.str();
}

}  // namespace

// The grids follow this order, and compareGrids pairs them by position, so a reordering no longer
// matches a record written before it.
const FrameView kPickViews[] = {kFrameViews[0], kFrameViews[1], kFrameViews[2], kFrameViews[3],
                                kMoreViews[0],  kMoreViews[1],  kMoreViews[2]};
const int kPickViewCount = sizeof kPickViews / sizeof kPickViews[0];

std::vector<BallGrid> gridsAboutBalls() {
    std::vector<BallGrid> grids;
    for (int v = 0; v < kPickViewCount; ++v) {
        showView(kPickViews[v]);
        for (int k = 0; k < kBallCount; ++k) {
            const Vec3 centre = projectCaptured(ropeState.balls[k]);
            if (!onScreen(centre)) continue;
            BallGrid g;
            g.view = kPickViews[v].name;
            g.ball = k;
            g.centreX = static_cast<int>(std::lround(centre.x));
            g.centreY = pointerY(centre.y);
            const double reach = 1.5 * radiusOnScreen(ropeState.balls[k], centre);
            // A radius of 40 pixels gives a reach of 60, and 60 / 8 = 7.5 rounds to a step of 8.
            // At least 1, or a tiny ball's positions would all fall on its centre.
            g.step = std::max(1, static_cast<int>(std::lround(reach / kGridReach)));
            grids.push_back(g);
        }
    }
    return grids;
}

void pickGrids(std::vector<BallGrid>& grids) {
    std::string shown;
    for (BallGrid& g : grids) {
        g.picks.assign(kGridSide * kGridSide, '?');
        const FrameView* view = findView(g.view);
        if (view == nullptr) continue;
        // Draws only when the view changes from the last one shown, as a view's grids stand
        // together in the list.
        if (g.view != shown) showView(*view);
        shown = g.view;
        for (int k = 0; k < kGridSide * kGridSide; ++k)
            g.picks[k] = pickSymbol(pickBall(g.centreX + (k % kGridSide - kGridReach) * g.step,
                                             g.centreY + (k / kGridSide - kGridReach) * g.step));
    }
}

std::string formatGrids(const std::vector<BallGrid>& grids) {
    std::ostringstream out;
    out << "# What Mesa's selection mode picks on a " << kGridSide << " x " << kGridSide
        << " grid about each ball: the pointer\n# (centre x + (column - " << kGridReach
        << ") * step, centre y + (row - " << kGridReach
        << ") * step), y down; 0 for no ball,\n# k + 1 for ball k. Written by rope_frames "
           "(scripts/frames.sh).\n";
    for (const BallGrid& g : grids) {
        out << "view " << g.view << " ball " << g.ball << " centre " << g.centreX << " " << g.centreY << " step "
            << g.step << "\n";
        for (int row = 0; row < kGridSide; ++row) out << g.picks.substr(row * kGridSide, kGridSide) << "\n";
    }
    return out.str();
}

// Grids read before a bad line stay in the list. Blank and # lines are skipped between grids only;
// within one, they fail as rows of the wrong length.
bool parseGrids(const std::string& text, std::vector<BallGrid>& grids, std::string& what) {
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream header(line);
        std::string viewWord, ballWord, centreWord, stepWord;
        BallGrid g;
        header >> viewWord >> g.view >> ballWord >> g.ball >> centreWord >> g.centreX >> g.centreY >> stepWord >>
            g.step;
        if (!header || viewWord != "view" || ballWord != "ball" || centreWord != "centre" || stepWord != "step") {
            what = line;
            return false;
        }
        for (int row = 0; row < kGridSide; ++row) {
            if (!std::getline(in, line) || static_cast<int>(line.size()) != kGridSide) {
                what = gridName(g) + ", row " + std::to_string(row) + ": " + line;
                return false;
            }
            g.picks += line;
        }
        grids.push_back(g);
    }
    return true;
}

// Grids beyond the shorter list reach only the report: 20 expected against 19 observed leaves
// picks at 19 * 289 = 5491.
GridComparison compareGrids(const std::vector<BallGrid>& expected, const std::vector<BallGrid>& observed) {
    GridComparison c;
    if (expected.size() != observed.size())
        c.report += "expected " + std::to_string(expected.size()) + " grids, observed " +
                    std::to_string(observed.size()) + "\n";
    for (std::size_t i = 0; i < std::min(expected.size(), observed.size()); ++i) {
        c.picks += kGridSide * kGridSide;
        compareOne(expected[i], observed[i], c);
    }
    return c;
}
