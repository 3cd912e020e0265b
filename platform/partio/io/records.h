// Fixed-size records (one per particle, attributes side by side) read in blocks and split into
// the set's per-attribute arrays.
#ifndef PARTIO_IO_RECORDS_H
#define PARTIO_IO_RECORDS_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "io.h"

namespace Partio {

// `bytes` bytes at `offset` of every record go to `target`, `bytes` further per record.
struct RecordField {
    size_t offset;
    size_t bytes;
    void* target;
};

enum class WordOrder { Host, BigEndian, LittleEndian };

// Copies `bytes` bytes of each of `n` records (`recordBytes` apart) to `target`, packed, reversing
// every `wordWidth`-byte word when `swap`.
void copyField(const unsigned char* records, size_t recordBytes, size_t n, size_t bytes, unsigned char* target,
               bool swap, int wordWidth);

// Reads `count` records of `recordBytes` bytes. Every record is a run of `wordWidth`-byte words
// (2, 4 or 8) stored in `order`, converted to host order before the fields are copied out.
// False when the file ends first.
bool readRecords(InputFile& in, uint64_t count, size_t recordBytes, const std::vector<RecordField>& fields,
                 WordOrder order, int wordWidth);

} // namespace Partio

#endif
