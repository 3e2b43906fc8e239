// The rope model: a uniform cubic B-spline over nine control points, its
// samples and balls, the self-contact test and the drag step.
#pragma once

#include <cstdint>

struct Vec3 {
    double x, y, z;
};

struct RopeSample {
    Vec3 pos;         // point on the curve, model coordinates
    int32_t seq;      // segment * 21 + step: the sample's place in samples
    int32_t segment;  // 0 to 5
};

constexpr int kControlPointCount = 9;
constexpr int kSegmentCount = kControlPointCount - 3;
constexpr int kSamplesPerSegment = 21;
constexpr int kSampleCapacity = kSegmentCount * kSamplesPerSegment;
constexpr int kBallCount = kSegmentCount;
constexpr double kBallRadius = 1.25;
constexpr double kContactRadius = kBallRadius;
constexpr double kRopeSphereRadius = 1.0;
constexpr int kNeighbourWindow = 20;
constexpr double kDragGain = 2.25;

struct RopeState {
    Vec3 controlPoints[kControlPointCount];    // moved only by the drag step, and only 1 to 6
    RopeSample samples[kSampleCapacity];       // written only by evaluateRope
    Vec3 balls[kBallCount];                    // ball i is the first sample of segment i
    RopeSample* sampleIndex[kSampleCapacity];  // sample order, or x order after a sort
    int sampleCount;                           // 0 until initGraphics sets it
};

extern RopeState ropeState;
extern Vec3 dragTarget;  // where the dragged ball is pulled; clamped in place

// Re-samples the curve from the control points and puts sampleIndex back
// into sample order.
void evaluateRope();
void resetSampleIndex();

// qsort comparator on two sampleIndex entries, by the samples' x alone.
int compareSampleX(const void* a, const void* b);
void sortSamplesByX();
// 1 when two samples at least kNeighbourWindow apart along the rope lie
// closer than 2 * kContactRadius. Valid only straight after sortSamplesByX.
int ropeSelfContact();

// One drag step of ball interactionState.selectedBall toward the pointer.
void dragBall(int x, int y);
void clampDragTarget();
