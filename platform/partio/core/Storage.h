// Attribute arrays: large blocks go on transparent huge pages where the system offers them, since
// faulting in millions of small pages costs more than reading the file that fills them.
#ifndef PARTIO_CORE_STORAGE_H
#define PARTIO_CORE_STORAGE_H

#include <cstddef>

namespace Partio {

// Uninitialised memory of `bytes` bytes (null only for 0 bytes); throws std::bad_alloc.
void* allocateBlock(size_t bytes);
// Grows or shrinks a block from allocateBlock, keeping min(old, new) bytes; throws std::bad_alloc.
void* resizeBlock(void* block, size_t oldBytes, size_t newBytes);
void freeBlock(void* block);

} // namespace Partio

#endif
