#include "rope/rope.h"

RopeState ropeState = {
    {{-40, 0, 0}, {-40, 0, 0}, {-20, 0, 0}, {-10, 0, 0}, {0, 0, 0}, {10, 0, 0}, {20, 0, 0}, {40, 0, 0}, {40, 0, 0}},
    {},
    {},
    {},
    0,
};

namespace {

constexpr double kOneSixth = 1.0 / 6.0;

struct Weights {
    double b0, b1, b2, b3;
};

// The operand order is part of the contract: the samples must come out the
// same to the last bit wherever the rope is re-sampled.
Weights splineWeights(double t) {
    Weights w;
    w.b0 = (((-t) * t * t + 3 * t * t) - 3 * t + 1) * kOneSixth;
    w.b1 = ((3 * t * t * t - 6 * t * t) + 4) * kOneSixth;
    w.b2 = ((-3 * t * t * t + 3 * t * t) + 3 * t + 1) * kOneSixth;
    w.b3 = kOneSixth * t * t * t;
    return w;
}

double blend(const Weights& w, double p0, double p1, double p2, double p3) {
    return ((w.b0 * p0 + w.b1 * p1) + w.b2 * p2) + w.b3 * p3;
}

}  // namespace

// The balls are copied in a loop of their own. GCC 12.2 at -O3
// (-ftree-loop-distribution) miscompiles a copy of the just-written sample
// made under `if (j == 0)` inside the sampling loop: the balls left the rope.
void evaluateRope() {
    const Vec3* p = ropeState.controlPoints;
    for (int i = 0; i < kSegmentCount; ++i) {
        for (int j = 0; j < kSamplesPerSegment; ++j) {
            const Weights w = splineWeights(j / 21.0);
            const Vec3 pos = {blend(w, p[i].x, p[i + 1].x, p[i + 2].x, p[i + 3].x),
                              blend(w, p[i].y, p[i + 1].y, p[i + 2].y, p[i + 3].y),
                              blend(w, p[i].z, p[i + 1].z, p[i + 2].z, p[i + 3].z)};
            const int seq = i * kSamplesPerSegment + j;
            ropeState.samples[seq] = RopeSample{pos, seq, i};
        }
    }
    for (int i = 0; i < kBallCount; ++i) ropeState.balls[i] = ropeState.samples[i * kSamplesPerSegment].pos;
    resetSampleIndex();
}

void resetSampleIndex() {
    for (int k = 0; k < kSampleCapacity; ++k) ropeState.sampleIndex[k] = &ropeState.samples[k];
}
