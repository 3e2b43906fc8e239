// Counts every heap allocation of the process, the libraries' included, by
// standing in for the C allocator and for operator new, and tells whose
// code asked for each by the library that its caller's code lies in.
#pragma once

#include <cstddef>

constexpr int kAttributedLibraries = 64;

struct AllocationTally {
    long count;
    long bytes;
};

struct AllocationAttribution {
    AllocationTally ownAndGlut;  // asked for by this program's code or by GLUT's
    // Everyone else's, by the library that asked, in the order of loading.
    const char* library[kAttributedLibraries];
    AllocationTally byLibrary[kAttributedLibraries];
    int libraries;
    AllocationTally unattributed;  // from code loaded after the start, or past the table's room
};

// False under a sanitizer, whose allocator stands in for the count's.
bool countsAllocations();
// Every allocation since the process started.
long allocationCount();
// From a start until the stop, each allocation is also attributed, to the
// code loaded at the start.
void startAttributing();
void stopAttributing();
const AllocationAttribution& attribution();
