#include <cstdlib>

#include "app/interaction.h"

#ifdef __GLIBC__
#include <malloc.h>

namespace {

// The least that keeps a frame's memory from one frame to the next, up to
// a 3840 x 2160 window.
constexpr int kKeptHeapBytes = 4 * 1024 * 1024;

}  // namespace
#endif

// Mesa's rasterizer allocates some 3.4 MB a frame and frees it at the end
// of the frame. By default glibc hands the top of the heap back to the
// kernel then, and the next frame takes some 480 page faults to get it
// back. Set before anything allocates, so that glibc's own thresholds,
// which move with the blocks freed, never apply. A 32-bit glibc refuses an
// mmap threshold this high and keeps 128 KiB, above a frame's blocks.
void keepHeap() {
#ifdef __GLIBC__
    mallopt(M_MMAP_THRESHOLD, kKeptHeapBytes);
    mallopt(M_TRIM_THRESHOLD, kKeptHeapBytes);
#endif
}
