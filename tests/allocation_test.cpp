// Counts every heap allocation of the process, the libraries' included, by
// standing in for the C allocator. Sanitizers bring allocators of their own,
// so there the count is left out.
#include <cstddef>
#include <cstdlib>

#include "app/interaction.h"
#include "tests/harness.h"
#include "view/view.h"

#if defined(__SANITIZE_ADDRESS__)
#define ROPE_COUNTS_ALLOCATIONS 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ROPE_COUNTS_ALLOCATIONS 0
#endif
#endif
#ifndef ROPE_COUNTS_ALLOCATIONS
#define ROPE_COUNTS_ALLOCATIONS 1
#endif

namespace {
long allocations = 0;
}  // namespace

#if ROPE_COUNTS_ALLOCATIONS
// NOLINTBEGIN(bugprone-reserved-identifier, readability-inconsistent-declaration-parameter-name)
// glibc's own entry points, under the names that it exports them by.
extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* block, size_t size);
void* __libc_memalign(size_t alignment, size_t size);

void* malloc(size_t size) {
    ++allocations;
    return __libc_malloc(size);
}
void* calloc(size_t count, size_t size) {
    ++allocations;
    return __libc_calloc(count, size);
}
void* realloc(void* block, size_t size) {
    ++allocations;
    return __libc_realloc(block, size);
}
void* memalign(size_t alignment, size_t size) {
    ++allocations;
    return __libc_memalign(alignment, size);
}
void* aligned_alloc(size_t alignment, size_t size) { return memalign(alignment, size); }
int posix_memalign(void** block, size_t alignment, size_t size) {
    *block = memalign(alignment, size);
    return *block == nullptr ? 12 : 0;
}
}
// NOLINTEND(bugprone-reserved-identifier, readability-inconsistent-declaration-parameter-name)
#endif

namespace {

using AllocationTest = ProgramTest;

TEST_F(AllocationTest, DragStepsAllocateNothing) {
    if (!ROPE_COUNTS_ALLOCATIONS) GTEST_SKIP() << "the sanitizer's allocator stands in";
    renderFrame();
    interactionState.selectedBall = 3;
    interactionState.clampArmed = 1;
    dragBall(640, 500);
    const long before = allocations;
    for (int n = 0; n < 3000; ++n) dragBall(640, n % 2 == 0 ? 490 : 530);
    EXPECT_EQ(interactionState.dragLocked, 0) << "these steps are accepted";
    for (int n = 0; n < 1000; ++n) {
        interactionState.clampArmed = 0;
        dragBall(640, n % 2 == 0 ? 312 : 412);
        EXPECT_EQ(interactionState.dragLocked, 0) << "these long first steps are accepted";
    }
    interactionState.selectedBall = 5;
    for (int n = 0; n < 3000; ++n) {
        interactionState.clampArmed = 0;
        dragBall(300, 512);
        EXPECT_EQ(interactionState.dragLocked, 1) << "these steps are refused";
    }
    EXPECT_EQ(allocations - before, 0);
    // The allocation is the probe: nothing is meant to use it.
    // cppcheck-suppress unusedAllocatedMemory
    void* volatile probe = std::malloc(16);
    std::free(probe);
    EXPECT_EQ(allocations - before, 1) << "the count sees an allocation";
}

}  // namespace
