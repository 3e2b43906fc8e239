// What the mouse waits for: the curve, the contact test, one drag step and
// one frame, each beside a plain reference in the same run. With
// --count-drag-steps=accepted|refused|long it runs 200 drag steps and nothing
// else, for an instruction count under callgrind.
#include <GL/freeglut.h>
#include <GL/glu.h>
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>

#include "app/interaction.h"
#include "rope/rope.h"
#include "tests/allocations.h"
#include "tests/reference.h"
#include "view/view.h"

namespace {

RopeState freshRope;

// A plain evaluation of the same curve: each weight from its polynomial.
void referenceEvaluate() {
    const Vec3* p = ropeState.controlPoints;
    for (int i = 0; i < kSegmentCount; ++i)
        for (int j = 0; j < kSamplesPerSegment; ++j) {
            const double t = j / 21.0, u = 1 - t;
            const double b[4] = {std::pow(u, 3) / 6, (3 * std::pow(t, 3) - 6 * t * t + 4) / 6,
                                 (-3 * std::pow(t, 3) + 3 * t * t + 3 * t + 1) / 6, std::pow(t, 3) / 6};
            Vec3& s = ropeState.samples[i * kSamplesPerSegment + j].pos;
            s.x = b[0] * p[i].x + b[1] * p[i + 1].x + b[2] * p[i + 2].x + b[3] * p[i + 3].x;
            s.y = b[0] * p[i].y + b[1] * p[i + 1].y + b[2] * p[i + 2].y + b[3] * p[i + 3].y;
            s.z = b[0] * p[i].z + b[1] * p[i + 1].z + b[2] * p[i + 2].z + b[3] * p[i + 3].z;
        }
}

enum RopeShape { kStraight, kFoldedAcrossX, kRandom };

// Folded: control points round a circle in the plane x = 0, so every sample
// lies within 2.5 of every other in x. Random: the first contact-free rope
// of a fixed seed.
void shapeRope(RopeShape shape) {
    ropeState = freshRope;
    if (shape == kFoldedAcrossX) {
        for (int k = 0; k < kControlPointCount; ++k) {
            const double a = k * 40.0 * M_PI / 180;
            ropeState.controlPoints[k] = {0.01 * k, 30 * std::cos(a), 30 * std::sin(a)};
        }
    }
    if (shape == kRandom) {
        std::mt19937 random(7);
        std::uniform_real_distribution<double> spread(-30, 30);
        do {
            for (Vec3& p : ropeState.controlPoints) p = {spread(random), spread(random), spread(random)};
            evaluateRope();
        } while (allPairsContact() == 1);
    }
    evaluateRope();
}

void BM_EvaluateRope(benchmark::State& state) {
    shapeRope(kRandom);
    for (auto _ : state) {
        evaluateRope();
        benchmark::DoNotOptimize(ropeState.samples);
    }
}

void BM_EvaluateRopeReference(benchmark::State& state) {
    shapeRope(kRandom);
    for (auto _ : state) {
        referenceEvaluate();
        benchmark::DoNotOptimize(ropeState.samples);
    }
}

void BM_SortAndSweep(benchmark::State& state) {
    shapeRope(static_cast<RopeShape>(state.range(0)));
    for (auto _ : state) {
        resetSampleIndex();
        sortSamplesByX();
        benchmark::DoNotOptimize(ropeSelfContact());
    }
}

void BM_AllPairs(benchmark::State& state) {
    shapeRope(static_cast<RopeShape>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(allPairsContact());
}

// Ball 3 grabbed in the first frame; the pointer swings 24 pixels about it.
void prepareAcceptedDrag() {
    ropeState = freshRope;
    evaluateRope();
    drawFrame();
    interactionState.selectedBall = 3;
    interactionState.clampArmed = 1;
}

// Ball 5 pulled back along the rope: every step is refused and undone.
void prepareRefusedDrag() {
    prepareAcceptedDrag();
    interactionState.selectedBall = 5;
    interactionState.clampArmed = 0;
}

void acceptedStep(int n) { dragBall(640, n % 2 == 0 ? 500 : 524); }

// The first step of a press, 200 pixels from ball 3: the ball moves 300
// pixels and back, its control point some 31 units, tested at five places
// on its way.
void longFirstStep(int n) {
    interactionState.clampArmed = 0;
    dragBall(640, n % 2 == 0 ? 312 : 412);
}

void refusedStep(int /*n*/) { dragBall(300, 512); }

// The same step with the all-pairs check in place of the sort and sweep.
void referenceStep(int n) {
    const int s = interactionState.selectedBall;
    const Vec3 oldPoint = ropeState.controlPoints[s + 1];
    double wx, wy, wz;
    const Vec3 ball = ropeState.balls[s];
    gluProject(ball.x, ball.y, ball.z, viewState.savedModelview.e, viewState.savedProjection.e, viewState.savedViewport,
               &wx, &wy, &wz);
    gluUnProject(640, viewState.windowHeight - (n % 2 == 0 ? 500 : 524), wz, viewState.savedModelview.e,
                 viewState.savedProjection.e, viewState.savedViewport, &dragTarget.x, &dragTarget.y, &dragTarget.z);
    clampDragTarget();
    Vec3& p = ropeState.controlPoints[s + 1];
    p = {p.x + (dragTarget.x - ball.x) * kDragGain, p.y + (dragTarget.y - ball.y) * kDragGain,
         p.z + (dragTarget.z - ball.z) * kDragGain};
    evaluateRope();
    if (allPairsContact() == 1) {
        p = oldPoint;
        evaluateRope();
    }
    glutPostRedisplay();
}

template <void (*prepare)(), void (*step)(int)>
void BM_DragStep(benchmark::State& state) {
    prepare();
    int n = 0;
    for (auto _ : state) step(n++);
}

// Resizes the window as a desktop would and waits for GLUT's reshape. Its
// first frame goes into a buffer of the old size, and is not timed.
void sizeWindow(const benchmark::State& state) {
    const int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
    glutReshapeWindow(width, height);
    while (viewState.windowWidth != width || viewState.windowHeight != height) glutMainLoopEvent();
    glutSwapBuffers();
    glFinish();
}

long minorFaults() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

// The page faults and heap allocations of the whole process, a frame.
template <void (*frame)()>
void timeFrames(benchmark::State& state) {
    const long faults = minorFaults(), allocations = allocationCount();
    for (auto _ : state) {
        frame();
        glFinish();
    }
    using benchmark::Counter;
    state.counters["faults"] = Counter(static_cast<double>(minorFaults() - faults), Counter::kAvgIterations);
    state.counters["allocs"] = Counter(static_cast<double>(allocationCount() - allocations), Counter::kAvgIterations);
}

void emptyFrame() {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glutSwapBuffers();
}

void BM_Frame(benchmark::State& state) {
    ropeState = freshRope;
    evaluateRope();
    sizeWindow(state);
    timeFrames<onDisplay>(state);
}

void BM_EmptyFrame(benchmark::State& state) {
    sizeWindow(state);
    timeFrames<emptyFrame>(state);
}

BENCHMARK(BM_EvaluateRope);
BENCHMARK(BM_EvaluateRopeReference);
BENCHMARK(BM_SortAndSweep)->Arg(kStraight)->Arg(kFoldedAcrossX)->Arg(kRandom);
BENCHMARK(BM_AllPairs)->Arg(kStraight)->Arg(kFoldedAcrossX)->Arg(kRandom);
BENCHMARK(BM_DragStep<prepareAcceptedDrag, acceptedStep>)->Name("BM_DragStepAccepted");
BENCHMARK(BM_DragStep<prepareAcceptedDrag, longFirstStep>)->Name("BM_DragStepLongFirst");
BENCHMARK(BM_DragStep<prepareAcceptedDrag, referenceStep>)->Name("BM_DragStepAllPairsReference");
BENCHMARK(BM_DragStep<prepareRefusedDrag, refusedStep>)->Name("BM_DragStepRefused");
// The size asked for, GNOME's maximised window on a 1366 x 768 screen, and
// a full-HD screen in a kiosk.
void frameSizes(benchmark::internal::Benchmark* b) {
    b->Unit(benchmark::kMicrosecond)->Args({1280, 1024})->Args({1366, 731})->Args({1920, 1080});
}
BENCHMARK(BM_Frame)->Apply(frameSizes);
BENCHMARK(BM_EmptyFrame)->Apply(frameSizes);

// Keeps each run's time per iteration, in nanoseconds, for the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    RatioReporter() : ConsoleReporter(OO_None) {}

    std::map<std::string, double> nanoseconds;

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
            nanoseconds[run.benchmark_name()] = run.real_accumulated_time * 1e9 / static_cast<double>(run.iterations);
    }
};

void printRatios(const std::map<std::string, double>& ns) {
    const struct {
        const char *what, *figure, *reference;
    } ratios[] = {
        {"evaluateRope / plain evaluation", "BM_EvaluateRope", "BM_EvaluateRopeReference"},
        {"sort+sweep / all pairs, straight rope", "BM_SortAndSweep/0", "BM_AllPairs/0"},
        {"sort+sweep / all pairs, folded across x", "BM_SortAndSweep/1", "BM_AllPairs/1"},
        {"sort+sweep / all pairs, random rope", "BM_SortAndSweep/2", "BM_AllPairs/2"},
        {"drag step accepted / all-pairs step", "BM_DragStepAccepted", "BM_DragStepAllPairsReference"},
        {"drag step refused / all-pairs step", "BM_DragStepRefused", "BM_DragStepAllPairsReference"},
        {"long first step / accepted step", "BM_DragStepLongFirst", "BM_DragStepAccepted"},
        {"frame / empty frame, 1280 x 1024", "BM_Frame/1280/1024", "BM_EmptyFrame/1280/1024"},
        {"frame / empty frame, 1366 x 731", "BM_Frame/1366/731", "BM_EmptyFrame/1366/731"},
        {"frame / empty frame, 1920 x 1080", "BM_Frame/1920/1080", "BM_EmptyFrame/1920/1080"},
    };
    std::printf("\n%-42s %12s %12s %8s\n", "ratio", "figure ns", "reference ns", "ratio");
    for (const auto& r : ratios) {
        const auto figure = ns.find(r.figure), reference = ns.find(r.reference);
        if (figure == ns.end() || reference == ns.end()) continue;
        std::printf("%-42s %12.0f %12.0f %8.2f\n", r.what, figure->second, reference->second,
                    figure->second / reference->second);
    }
}

int countDragSteps(const char* kind) {
    const struct {
        const char* kind;
        void (*prepare)();
        void (*step)(int);
    } kinds[] = {{"accepted", prepareAcceptedDrag, acceptedStep},
                 {"refused", prepareRefusedDrag, refusedStep},
                 {"long", prepareAcceptedDrag, longFirstStep}};
    for (const auto& k : kinds) {
        if (std::strcmp(kind, k.kind) != 0) continue;
        k.prepare();
        for (int n = 0; n < 200; ++n) k.step(n);
        return 0;
    }
    return 2;
}

}  // namespace

// The program's own heap setting, or this would time another program.
int main(int argc, char** argv) {
    keepHeap();
    openWindow(&argc, argv);
    initGraphics();
    glutReshapeFunc(onReshape);
    glutDisplayFunc([] {});
    onReshape(kWindowWidth, kWindowHeight);
    freshRope = ropeState;
    const char* countFlag = "--count-drag-steps=";
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], countFlag, std::strlen(countFlag)) == 0)
            return countDragSteps(argv[i] + std::strlen(countFlag));
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    printRatios(reporter.nanoseconds);
    benchmark::Shutdown();
    return 0;
}
