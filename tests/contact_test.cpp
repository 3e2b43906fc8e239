/*
 * Checks the self-contact sweep in two ways: on single pairs of samples planted where the answer
 * is known, and on random ropes against a comparison of all pairs. The sweep reads sampleIndex in
 * x order, so each case sorts before it asks. Cases that write samples directly also reset the
 * index themselves, which evaluateRope does for the random ropes.
 */
#include <random>

#include "tests/harness.h"
#include "tests/reference.h"

namespace {

// Samples 3 apart along x: no two lie within 2.5 of each other in x, so the
// only pairs the sweep can compare are the ones a case plants.
void layOutSparseRope() {
    for (int k = 0; k < kSampleCapacity; ++k) ropeState.samples[k] = RopeSample{{3.0 * k, 0, 0}, k, k / 21};
}

constexpr double kClearOfTheLine = 50;  // planted samples keep away from the others

int contactAfterSort() {
    resetSampleIndex();
    sortSamplesByX();
    return ropeSelfContact();
}

using ContactTest = ProgramTest;

TEST_F(ContactTest, PlantedPairs) {
    // Contact needs a distance under 2.5, whose square is 6.25. At an x gap of 2.4, a y gap of 0.5
    // gives 5.76 + 0.25 = 6.01, a contact, and 0.8 gives 5.76 + 0.64 = 6.40, none.
    const struct {
        const char* what;
        int a;
        Vec3 posA;
        int b;
        Vec3 posB;
        int expected;
    } cases[] = {
        {"20 apart, 2.4 apart in space", 50, {150, 0, 0}, 70, {150, 2.4, 0}, 1},
        {"20 apart, exactly 2.5 apart: strict", 50, {150, 0, 0}, 70, {150, 2.5, 0}, 0},
        {"19 apart at the same point: never compared", 50, {150, 0, 0}, 69, {150, 0, 0}, 0},
        {"x gap of exactly 2.5", 50, {150, 0, 0}, 90, {152.5, 0, 0}, 0},
        {"x gap 2.4, close in space", 50, {150, 0, 0}, 90, {152.4, 0.5, 0}, 1},
        {"x gap 2.4, too far in y", 50, {150, 0, 0}, 90, {152.4, 0.8, 0}, 0},
        {"meeting at the rope's extreme left", 40, {-100, 0, 0}, 70, {-100, 1, 0}, 1},
        {"meeting at the rope's extreme right", 10, {1000, 0, 0}, 60, {1000, 1, 0}, 1},
        {"the last sample", 50, {150, 0, 0}, 125, {150, 2, 0}, 1},
        {"the first and the last sample", 0, {0, 0, 0}, 125, {0, 0, 1}, 1},
    };
    for (const auto& c : cases) {
        layOutSparseRope();
        // Both are raised alike, which keeps their distance. Left on the line, sample 90 at x
        // 152.4 would lie near sample 51 at 153, far enough along the rope to count as a contact
        // of its own.
        ropeState.samples[c.a].pos = {c.posA.x, c.posA.y + kClearOfTheLine, c.posA.z};
        ropeState.samples[c.b].pos = {c.posB.x, c.posB.y + kClearOfTheLine, c.posB.z};
        EXPECT_EQ(contactAfterSort(), c.expected) << c.what;
    }
}

TEST_F(ContactTest, SortingOrdersEveryEntryByX) {
    layOutSparseRope();
    ropeState.samples[125].pos.x = -5;
    ropeState.samples[0].pos.x = 1000;
    resetSampleIndex();
    sortSamplesByX();
    EXPECT_EQ(ropeState.sampleIndex[0], &ropeState.samples[125]);
    EXPECT_EQ(ropeState.sampleIndex[125], &ropeState.samples[0]);
    for (int k = 1; k < kSampleCapacity; ++k)
        EXPECT_LE(ropeState.sampleIndex[k - 1]->pos.x, ropeState.sampleIndex[k]->pos.x) << "position " << k;
}

TEST_F(ContactTest, InitialRopeIsFree) {
    sortSamplesByX();
    EXPECT_EQ(ropeSelfContact(), 0);
}

// Ropes from seeded random control points, some squeezed flat across x so
// that the sweep meets long runs of samples within 2.5 in x.
TEST_F(ContactTest, AgreesWithAllPairsOnRandomRopes) {
    std::mt19937 random(20261220);
    int contacts = 0;
    const int ropes = 4000;
    for (int n = 0; n < ropes; ++n) {
        // Every fourth rope has its control points within 1 of x = 0. The curve stays in their
        // hull, at most 2 wide, so x alone rules out no pair.
        const double spreadX = n % 4 == 0 ? 1.0 : 30.0;
        const double spread = 5.0 + (n % 7) * 4.0;
        std::uniform_real_distribution<double> across(-spreadX, spreadX), other(-spread, spread);
        for (Vec3& p : ropeState.controlPoints) p = {across(random), other(random), other(random)};
        evaluateRope();
        const int expected = allPairsContact();
        sortSamplesByX();
        ASSERT_EQ(ropeSelfContact(), expected) << "rope " << n << " of seed 20261220";
        contacts += expected;
    }
    // Between 400 and 3600 of the 4000 ropes must touch; otherwise a sweep that gave one constant
    // answer could agree nearly throughout.
    EXPECT_GT(contacts, ropes / 10) << "the ropes cover both answers";
    EXPECT_LT(contacts, ropes - ropes / 10);
}

}  // namespace
