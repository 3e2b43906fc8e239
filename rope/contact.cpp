#include <cstdlib>

#include "rope/rope.h"

namespace {

constexpr double kContactDistance = 2 * kContactRadius;
constexpr double kContactDistanceSquared = kContactDistance * kContactDistance;

bool nearAlongRope(const RopeSample& a, const RopeSample& b) {
    return b.seq < a.seq + kNeighbourWindow && b.seq > a.seq - kNeighbourWindow;
}

double squaredDistance(const Vec3& a, const Vec3& b) {
    const double dx = b.x - a.x, dy = b.y - a.y, dz = b.z - a.z;
    return dx * dx + dy * dy + dz * dz;
}

}  // namespace

int compareSampleX(const void* a, const void* b) {
    const double ax = (*static_cast<RopeSample* const*>(a))->pos.x;
    const double bx = (*static_cast<RopeSample* const*>(b))->pos.x;
    if (ax < bx) return -1;
    return ax == bx ? 0 : 1;
}

void sortSamplesByX() {
    // NOLINTNEXTLINE(bugprone-sizeof-expression): the entries sorted are pointers
    std::qsort(static_cast<void*>(ropeState.sampleIndex), ropeState.sampleCount, sizeof(RopeSample*), compareSampleX);
}

// Every sample takes part, the rope's ends included: a sweep that skipped
// the extremes in x would let the rope pass through itself there.
int ropeSelfContact() {
    const int n = ropeState.sampleCount;
    RopeSample* const* sorted = ropeState.sampleIndex;
    for (int a = 0; a < n; ++a) {
        const RopeSample& first = *sorted[a];
        for (int d = 1; a + d < n; ++d) {
            const RopeSample& second = *sorted[a + d];
            if (second.pos.x - first.pos.x > kContactDistance) break;
            if (nearAlongRope(first, second)) continue;
            if (squaredDistance(first.pos, second.pos) < kContactDistanceSquared) return 1;
        }
    }
    return 0;
}
