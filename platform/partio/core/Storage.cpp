// Attribute arrays, on transparent huge pages when large.
#include "Storage.h"

#include <cstdlib>
#include <cstring>
#include <new>

#ifdef __linux__
#include <sys/mman.h>
#endif

namespace Partio {

namespace {
// Hands out attribute memory that goes back through std::free whichever way it was obtained; 2 MiB
// (2 * 2^20 bytes) is the size from which huge pages are requested.
const size_t hugePage = size_t(2) << 20;
}

void* allocateBlock(size_t bytes)
{
    if (bytes == 0) return nullptr;
    void* block = nullptr;
#ifdef __linux__
    if (bytes >= hugePage) {
        // aligned_alloc is given a multiple of the alignment, so 3 MiB becomes 4 MiB.
        size_t rounded = (bytes + hugePage - 1) / hugePage * hugePage;
        block = std::aligned_alloc(hugePage, rounded);
        if (block) madvise(block, rounded, MADV_HUGEPAGE);
    }
#endif
    if (!block) block = std::malloc(bytes);
    if (!block) throw std::bad_alloc();
    return block;
}

void* resizeBlock(void* block, size_t oldBytes, size_t newBytes)
{
    if (!block) return allocateBlock(newBytes);
    if (newBytes == 0) {
        freeBlock(block);
        return nullptr;
    }
    // Allocated before the old block is freed, so a throw leaves that block intact.
    void* grown = allocateBlock(newBytes);
    std::memcpy(grown, block, oldBytes < newBytes ? oldBytes : newBytes);
    freeBlock(block);
    return grown;
}

void freeBlock(void* block) { std::free(block); }

} // namespace Partio
