// Plain references that the tests and benchmarks hold the program against.
#pragma once

// 1 when two samples at least 20 apart along the rope lie closer than 2.5,
// found by comparing every pair.
int allPairsContact();
