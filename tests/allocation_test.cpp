#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>

#include "app/interaction.h"
#include "tests/allocations.h"
#include "tests/harness.h"
#include "view/view.h"

namespace {

using AllocationTest = ProgramTest;

TEST_F(AllocationTest, DragStepsAllocateNothing) {
    if (!countsAllocations()) GTEST_SKIP() << "the sanitizer's allocator stands in";
    renderFrame();
    interactionState.selectedBall = 3;
    interactionState.clampArmed = 1;
    dragBall(640, 500);
    const long before = allocationCount();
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
    EXPECT_EQ(allocationCount() - before, 0);
    // The allocation is the probe: nothing is meant to use it.
    // cppcheck-suppress unusedAllocatedMemory
    void* volatile probe = std::malloc(16);
    std::free(probe);
    EXPECT_EQ(allocationCount() - before, 1) << "the count sees an allocation";
}

void printOthers(const AllocationAttribution& a, int frames) {
    std::printf("allocations a frame and two picks, beyond the program and GLUT (not theirs to mend):\n");
    for (int k = 0; k < a.libraries; ++k)
        if (a.byLibrary[k].count > 0)
            std::printf("  %-50s %8.2f, %10.0f bytes\n", a.library[k],
                        static_cast<double>(a.byLibrary[k].count) / frames,
                        static_cast<double>(a.byLibrary[k].bytes) / frames);
    if (a.unattributed.count > 0)
        std::printf("  %-50s %8.2f, %10.0f bytes\n", "elsewhere", static_cast<double>(a.unattributed.count) / frames,
                    static_cast<double>(a.unattributed.bytes) / frames);
}

// A frame as the window shows it, swapped, with a key before it and a pick
// of a ball and of the background after it.
void frameAndPicks(int n) {
    keyCommand(n % 2 == 0 ? 'x' : 'X');
    onDisplay();
    EXPECT_EQ(pickBall(640, 512), 4);
    EXPECT_EQ(pickBall(640, 300), 0);
}

// The first frames and picks make what Mesa keeps, its compiled shaders
// among them.
TEST_F(AllocationTest, FramesAndPicksAllocateNothingInTheProgramOrGlut) {
    if (!countsAllocations()) GTEST_SKIP() << "the sanitizer's allocator stands in";
    constexpr int kFrames = 40;
    for (int n = 0; n < 4; ++n) frameAndPicks(n);
    startAttributing();
    for (int n = 0; n < kFrames; ++n) frameAndPicks(n);
    glFinish();
    // cppcheck-suppress unusedAllocatedMemory
    void* volatile probe = std::malloc(16);
    std::free(probe);
    stopAttributing();
    const AllocationAttribution a = attribution();
    EXPECT_EQ(a.ownAndGlut.count, 1) << "only the probe, which shows that the count sees the program's own";
    printOthers(a, kFrames);
}

// The faults of this thread alone, which draws the frames and takes all
// of the heap's. Mesa's other threads take faults of their own: the writers
// of its shader cache, which run at the lowest priority and under load
// late: with the cache empty, one took 16 in the frames below.
long minorFaults() {
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_minflt;
}

void keyAndFrame(int n) {
    keyCommand(n % 2 == 0 ? 'x' : 'X');
    onDisplay();
}

// The memory that a frame frees stays with the process for the next:
// handed back to the kernel, it came back at some 480 page faults a frame.
// No pick: the first one's memory, freed, would make glibc keep as much.
TEST_F(AllocationTest, FramesTakeNoPageFaultsOnceTheFirstHaveRun) {
    if (!countsAllocations()) GTEST_SKIP() << "the sanitizer's allocator keeps freed memory apart";
    constexpr int kFrames = 30;
    for (int n = 0; n < 4; ++n) keyAndFrame(n);
    const long before = minorFaults();
    for (int n = 0; n < kFrames; ++n) keyAndFrame(n);
    glFinish();
    EXPECT_LT(minorFaults() - before, kFrames) << "fewer than one a frame on the thread that draws them";
}

}  // namespace
