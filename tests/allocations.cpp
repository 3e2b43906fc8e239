#include "tests/allocations.h"

#include <link.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#define ROPE_COUNTS_ALLOCATIONS 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// Tested in an #if of its own: a compiler without __has_feature could not parse the call, even
// behind a defined() in the same condition.
#define ROPE_COUNTS_ALLOCATIONS 0
#endif
#endif
#ifndef ROPE_COUNTS_ALLOCATIONS
#define ROPE_COUNTS_ALLOCATIONS 1
#endif

namespace {

struct CodeRange {
    std::uintptr_t start, end;
};

// Mesa's rasterizer threads allocate too.
std::atomic<long> allocations{0};
std::atomic<bool> attributing{false};
std::mutex attributionLock;
AllocationAttribution tally;
// Where each library's code lies: entry 0 is the program, and the tally's
// libraries are entries 1 on.
CodeRange code[kAttributedLibraries + 1];
int ownAndGlut[2] = {0, -1};

void add(AllocationTally& t, std::size_t bytes) {
    ++t.count;
    t.bytes += static_cast<long>(bytes);
}

// The program comes first, named "", then the libraries in the order of
// loading; GLUT by its library's name.
int noteLibrary(dl_phdr_info* info, std::size_t /*size*/, void* /*data*/) {
    const int k = tally.libraries;
    if (k > kAttributedLibraries) return 1;
    // An empty range for the loop to widen. A library with no executable segment keeps it, and so
    // matches no caller.
    code[k] = {UINTPTR_MAX, 0};
    for (int h = 0; h < info->dlpi_phnum; ++h) {
        const ElfW(Phdr)& segment = info->dlpi_phdr[h];
        if (segment.p_type != PT_LOAD || (segment.p_flags & PF_X) == 0) continue;
        code[k].start = std::min(code[k].start, info->dlpi_addr + segment.p_vaddr);
        code[k].end = std::max(code[k].end, info->dlpi_addr + segment.p_vaddr + segment.p_memsz);
    }
    if (std::strstr(info->dlpi_name, "libglut") != nullptr) ownAndGlut[1] = k;
    if (k > 0) tally.library[k - 1] = info->dlpi_name;
    tally.libraries = k + 1;
    return 0;
}

// The tally of the code at entry k of the table, or of code past its end.
AllocationTally& tallyOf(int k) {
    if (k == ownAndGlut[0] || k == ownAndGlut[1]) return tally.ownAndGlut;
    if (k > tally.libraries) return tally.unattributed;
    return tally.byLibrary[k - 1];
}

void attribute(const void* caller, std::size_t bytes) {
    const auto at = reinterpret_cast<std::uintptr_t>(caller);
    int k = 0;
    while (k <= tally.libraries && (at < code[k].start || at >= code[k].end)) ++k;
    const std::lock_guard<std::mutex> hold(attributionLock);
    add(tallyOf(k), bytes);
}

[[maybe_unused]] void note(const void* caller, std::size_t bytes) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (attributing.load(std::memory_order_relaxed)) attribute(caller, bytes);
}

}  // namespace

bool countsAllocations() { return ROPE_COUNTS_ALLOCATIONS != 0; }

long allocationCount() { return allocations.load(); }

void startAttributing() {
    tally = AllocationAttribution{};
    ownAndGlut[1] = -1;
    dl_iterate_phdr(noteLibrary, nullptr);
    // noteLibrary counted the program too: with 3 libraries it leaves 4, and 3 is both their
    // number and the last entry of code in use.
    --tally.libraries;
    attributing = true;
}

void stopAttributing() { attributing = false; }

const AllocationAttribution& attribution() { return tally; }

#if ROPE_COUNTS_ALLOCATIONS
// NOLINTBEGIN(bugprone-reserved-identifier, readability-inconsistent-declaration-parameter-name)
// glibc's own entry points, under the names that it exports them by. Each
// stand-in counts its own caller, so none calls another.
extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* block, size_t size);
void* __libc_memalign(size_t alignment, size_t size);

void* malloc(size_t size) {
    note(__builtin_return_address(0), size);
    return __libc_malloc(size);
}
void* calloc(size_t count, size_t size) {
    note(__builtin_return_address(0), count * size);
    return __libc_calloc(count, size);
}
void* realloc(void* block, size_t size) {
    note(__builtin_return_address(0), size);
    return __libc_realloc(block, size);
}
void* memalign(size_t alignment, size_t size) {
    note(__builtin_return_address(0), size);
    return __libc_memalign(alignment, size);
}
void* aligned_alloc(size_t alignment, size_t size) {
    note(__builtin_return_address(0), size);
    return __libc_memalign(alignment, size);
}
int posix_memalign(void** block, size_t alignment, size_t size) {
    note(__builtin_return_address(0), size);
    *block = __libc_memalign(alignment, size);
    return *block == nullptr ? 12 : 0;
}
}
// NOLINTEND(bugprone-reserved-identifier, readability-inconsistent-declaration-parameter-name)

// libstdc++'s own operator new would make every caller of it its own.
void* operator new(std::size_t size) {
    note(__builtin_return_address(0), size);
    // A request for 0 bytes still needs a block, since new may not return null. The block is from
    // glibc's heap, so the library's operator delete can free it.
    void* block = __libc_malloc(size == 0 ? 1 : size);
    if (block == nullptr) throw std::bad_alloc();
    return block;
}
#endif
