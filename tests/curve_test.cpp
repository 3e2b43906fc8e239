#include <algorithm>
#include <cmath>
#include <cstdint>
#include <ios>
#include <limits>
#include <random>

#include "rope/rope.h"
#include "tests/harness.h"
#include "tests/reference.h"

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
            const bool weightless = segment == k - 3 && s % kSamplesPerSegment == 0;
            const bool weighs = segment >= k - 3 && segment <= k && !weightless;
            const bool moved = !sameBits(ropeState.samples[s], before.samples[s]);
            EXPECT_EQ(moved, weighs) << "point " << k << ", sample " << s;
        }
    }
}

// A polygon that bends in x, y and z, so that every control point of a
// segment weighs on every coordinate of its mid-segment samples.
const Vec3 kBentPolygon[kControlPointCount] = {{-40, 3, -2},  {-31, -7, 5}, {-18, 11, -9}, {-6, -4, 13}, {2, 9, 1},
                                               {13, -12, -6}, {21, 5, 8},   {33, -2, -11}, {40, 6, 4}};

TEST_F(CurveTest, MidSegmentSamplesBlendEveryCoordinate) {
    std::copy(kBentPolygon, kBentPolygon + kControlPointCount, ropeState.controlPoints);
    evaluateRope();
    const Vec3* p = kBentPolygon;
    for (int i = 0; i < kSegmentCount; ++i)
        for (int j : {3, 10, 17}) {
            const double t = j / 21.0, u = 1 - t;
            const double w[4] = {u * u * u / 6, (3 * t * t * t - 6 * t * t + 4) / 6,
                                 (-3 * t * t * t + 3 * t * t + 3 * t + 1) / 6, t * t * t / 6};
            const Vec3 expected = {w[0] * p[i].x + w[1] * p[i + 1].x + w[2] * p[i + 2].x + w[3] * p[i + 3].x,
                                   w[0] * p[i].y + w[1] * p[i + 1].y + w[2] * p[i + 2].y + w[3] * p[i + 3].y,
                                   w[0] * p[i].z + w[1] * p[i + 1].z + w[2] * p[i + 2].z + w[3] * p[i + 3].z};
            const Vec3& pos = ropeState.samples[i * kSamplesPerSegment + j].pos;
            EXPECT_NEAR(pos.x, expected.x, 1e-12) << "segment " << i << ", step " << j;
            EXPECT_NEAR(pos.y, expected.y, 1e-12) << "segment " << i << ", step " << j;
            EXPECT_NEAR(pos.z, expected.z, 1e-12) << "segment " << i << ", step " << j;
        }
}

// The operand order fixes every bit of a sample: a reordered sum, or a
// compiler fusing a multiply and an add, changes some of these.
TEST_F(CurveTest, SamplesComeOutToTheBit) {
    std::copy(kBentPolygon, kBentPolygon + kControlPointCount, ropeState.controlPoints);
    evaluateRope();
    const struct {
        int sample;
        Vec3 pos;
    } cases[] = {
        {10, {-0x1.8bb511cfa975ap+4, 0x1.a5f2ef25a8a1p+0, -0x1.859576f26d692p+0}},
        {115, {0x1.ab859900bf111p+4, 0x1.5c9a77cdccf88p+0, -0x1.39e83571583e8p+0}},
    };
    for (const auto& c : cases) {
        const Vec3& pos = ropeState.samples[c.sample].pos;
        EXPECT_TRUE(sameBits(pos, c.pos))
            << "sample " << c.sample << ": " << std::hexfloat << pos.x << ", " << pos.y << ", " << pos.z
            << " instead of " << c.pos.x << ", " << c.pos.y << ", " << c.pos.z;
    }
}

// Every bit of every sample and ball of a few bent ropes, folded into one
// digest per rope. The values were computed once on amd64; every
// architecture must give them, whatever its processor fuses or rounds. The
// ropes come from mt19937, whose output the standard fixes, in eighths,
// which a double holds exactly.
uint64_t ropeDigest() {
    uint64_t digest = kDigestStart;
    auto fold = [&digest](double value) { digest = foldBits(digest, value); };
    for (const RopeSample& sample : ropeState.samples) {
        fold(sample.pos.x);
        fold(sample.pos.y);
        fold(sample.pos.z);
    }
    for (const Vec3& ball : ropeState.balls) {
        fold(ball.x);
        fold(ball.y);
        fold(ball.z);
    }
    return digest;
}

TEST_F(CurveTest, EveryArchitectureSamplesTheSameRopes) {
    const uint64_t expected[] = {0x660244dd7852edcaU, 0x343e7560b2bc96d0U, 0x7b29200df5444169U, 0x241eb56512aeecb6U};
    std::mt19937 random(17);
    for (const uint64_t digest : expected) {
        for (Vec3& p : ropeState.controlPoints)
            p = {static_cast<int>(random() % 641) / 8.0 - 40, static_cast<int>(random() % 641) / 8.0 - 40,
                 static_cast<int>(random() % 641) / 8.0 - 40};
        evaluateRope();
        EXPECT_EQ(ropeDigest(), digest) << std::hex << "rope digest 0x" << ropeDigest() << " instead of 0x" << digest;
    }
}

}  // namespace
