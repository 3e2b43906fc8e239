#include <cmath>
#include <limits>

#include "rope/rope.h"
#include "tests/harness.h"

namespace {

// A few units in the last place of the expected value, or of 1 near zero.
double fewUlps(double expected) {
    return 4 * std::numeric_limits<double>::epsilon() * std::fmax(1.0, std::fabs(expected));
}

using CurveTest = ProgramTest;

TEST_F(CurveTest, InitialSamplesLieWhereTheSplineSays) {
    const struct {
        int sample;
        double x;
    } cases[] = {
        {0, -110.0 / 3},
        {20, -207370.0 / 9261},
        {21, -65.0 / 3},
        {41, -291065.0 / 27783},
        {42, -10},
        {62, -10.0 / 21},
        {63, 0},
        {83, 200.0 / 21},
        {84, 10},
        {104, 582430.0 / 27783},
        {105, 65.0 / 3},
        {125, 334955.0 / 9261},
        {1, -334955.0 / 9261},
        {28, -1390.0 / 81},
        {70, 10.0 / 3},
    };
    for (const auto& c : cases) {
        const Vec3& pos = ropeState.samples[c.sample].pos;
        EXPECT_NEAR(pos.x, c.x, fewUlps(c.x)) << "sample " << c.sample;
        EXPECT_EQ(pos.y, 0.0) << "sample " << c.sample;
        EXPECT_EQ(pos.z, 0.0) << "sample " << c.sample;
    }
    EXPECT_NEAR(ropeState.balls[0].x, -110.0 / 3, fewUlps(40)) << "not pulled onto the doubled end";
}

TEST_F(CurveTest, InitialRopeRisesStrictlyAndIsSymmetric) {
    for (int k = 1; k < kSampleCapacity; ++k) {
        const double x = ropeState.samples[k].pos.x;
        EXPECT_LT(ropeState.samples[k - 1].pos.x, x) << "sample " << k;
        const double mirror = ropeState.samples[kSampleCapacity - k].pos.x;
        EXPECT_NEAR(x, -mirror, fewUlps(x)) << "sample " << k;
    }
    EXPECT_LT(ropeState.samples[kSampleCapacity - 1].pos.x, 110.0 / 3) << "the curve's end is never sampled";
}

TEST_F(CurveTest, SamplesKnowTheirPlaceAndBallsStartTheirSegments) {
    for (int k = 0; k < kSampleCapacity; ++k) {
        EXPECT_EQ(ropeState.samples[k].seq, k);
        EXPECT_EQ(ropeState.samples[k].segment, k / kSamplesPerSegment);
        EXPECT_EQ(ropeState.sampleIndex[k], &ropeState.samples[k]);
    }
    for (int i = 0; i < kBallCount; ++i)
        EXPECT_TRUE(sameBits(ropeState.balls[i], ropeState.samples[i * kSamplesPerSegment].pos)) << "ball " << i;
}

TEST_F(CurveTest, ReSamplingIsRepeatableAndRestoresSampleOrder) {
    const RopeState before = ropeState;
    sortSamplesByX();
    ropeState.controlPoints[4].y = 7;
    evaluateRope();
    ropeState.controlPoints[4].y = 0;
    evaluateRope();
    EXPECT_TRUE(sameBits(before.samples, ropeState.samples));
    EXPECT_TRUE(sameBits(before.balls, ropeState.balls));
    for (int k = 0; k < kSampleCapacity; ++k) EXPECT_EQ(ropeState.sampleIndex[k], &ropeState.samples[k]);
}

// Moving control point k by d moves ball k-1 by 4/6 d and balls k-2 and k by
// 1/6 d; only segments k-3 to k are re-shaped.
TEST_F(CurveTest, ControlPointMovesOnlyItsBallsAndSegments) {
    const Vec3 d = {3, -6, 12};
    for (int k = 0; k < kControlPointCount; ++k) {
        resetProgram();
        const RopeState before = ropeState;
        Vec3& p = ropeState.controlPoints[k];
        p = {p.x + d.x, p.y + d.y, p.z + d.z};
        evaluateRope();
        for (int i = 0; i < kBallCount; ++i) {
            const double weight = i == k - 1 ? 4.0 / 6 : (i == k - 2 || i == k) ? 1.0 / 6 : 0.0;
            EXPECT_NEAR(ropeState.balls[i].y - before.balls[i].y, weight * d.y, 1e-12)
                << "point " << k << ", ball " << i;
            EXPECT_NEAR(ropeState.balls[i].z - before.balls[i].z, weight * d.z, 1e-12)
                << "point " << k << ", ball " << i;
        }
        for (int s = 0; s < kSampleCapacity; ++s) {
            const int segment = s / kSamplesPerSegment;
            // At t = 0 the fourth control point of a segment weighs nothing.
            const bool weighs = segment >= k - 3 && segment <= k && !(segment == k - 3 && s % kSamplesPerSegment == 0);
            const bool moved = !sameBits(ropeState.samples[s], before.samples[s]);
            EXPECT_EQ(moved, weighs) << "point " << k << ", sample " << s;
        }
    }
}

}  // namespace
