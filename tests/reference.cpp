/*
 * Compares samples pairwise for contact and folds doubles into a digest by bit pattern, so that
 * 0.0 and -0.0 digest differently.
 */
#include "tests/reference.h"

#include <cstring>

#include "rope/rope.h"

int allPairsContact() {
    for (int a = 0; a < kSampleCapacity; ++a)
        for (int b = a + kNeighbourWindow; b < kSampleCapacity; ++b) {
            const Vec3 &p = ropeState.samples[a].pos, &q = ropeState.samples[b].pos;
            const double dx = p.x - q.x, dy = p.y - q.y, dz = p.z - q.z;
            // 6.25 is 2.5 squared, which saves the square root; a distance of exactly 2.5 is no
            // contact.
            if (dx * dx + dy * dy + dz * dz < 6.25) return 1;
        }
    return 0;
}

uint64_t foldBits(uint64_t digest, double value) {
    uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    for (int byte = 0; byte < 8; ++byte) digest = (digest ^ ((bits >> (8 * byte)) & 0xFF)) * 0x100000001b3U;
    return digest;
}
