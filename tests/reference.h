// Plain references that the tests and benchmarks hold the program against.
#pragma once

#include <cstdint>

// 1 when two samples at least 20 apart along the rope lie closer than 2.5,
// found by comparing every pair.
int allPairsContact();

// A 64-bit FNV-1a digest, from kDigestStart, folded over every bit of each
// value in turn: the same values give the same digest on every build.
constexpr uint64_t kDigestStart = 0xcbf29ce484222325U;
uint64_t foldBits(uint64_t digest, double value);
