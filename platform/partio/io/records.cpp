// Fixed-size records read in blocks and split into per-attribute arrays.
#include "records.h"

#include <cstring>

namespace Partio {

namespace {

// Copies one field of `n` records; the common widths get loops the compiler can unroll.
template <size_t Bytes>
void copyField(const unsigned char* records, size_t recordBytes, size_t n, unsigned char* target)
{
    for (size_t r = 0; r < n; ++r) std::memcpy(target + r * Bytes, records + r * recordBytes, Bytes);
}

void copyField(const unsigned char* records, size_t recordBytes, size_t n, size_t bytes, unsigned char* target)
{
    switch (bytes) {
    case 4: copyField<4>(records, recordBytes, n, target); return;
    case 8: copyField<8>(records, recordBytes, n, target); return;
    case 12: copyField<12>(records, recordBytes, n, target); return;
    case 16: copyField<16>(records, recordBytes, n, target); return;
    default:
        for (size_t r = 0; r < n; ++r) std::memcpy(target + r * bytes, records + r * recordBytes, bytes);
    }
}

} // namespace

bool readRecords(InputFile& in, uint64_t count, size_t recordBytes, const std::vector<RecordField>& fields,
                 WordOrder order, int wordWidth)
{
    if (count == 0) return true;
    if (recordBytes == 0) return true;
    if (!in.holds(count, recordBytes)) return false;
    // Blocks of about 256 KiB stay in cache between the read, the swap and the copies.
    size_t perBlock = (size_t(1) << 18) / recordBytes;
    if (perBlock == 0) perBlock = 1;
    std::vector<unsigned char> block(perBlock * recordBytes);
    bool swap = (order == WordOrder::BigEndian && !hostIsBigEndian()) ||
                (order == WordOrder::LittleEndian && hostIsBigEndian());
    std::vector<unsigned char*> targets;
    for (const RecordField& field : fields) targets.push_back(static_cast<unsigned char*>(field.target));

    for (uint64_t done = 0; done < count;) {
        size_t n = size_t(count - done < perBlock ? count - done : perBlock);
        if (!in.read(block.data(), n * recordBytes)) return false;
        if (swap) swapBytes(block.data(), n * recordBytes / size_t(wordWidth), wordWidth);
        for (size_t f = 0; f < fields.size(); ++f) {
            if (!targets[f]) continue;
            copyField(block.data() + fields[f].offset, recordBytes, n, fields[f].bytes, targets[f]);
            targets[f] += n * fields[f].bytes;
        }
        done += n;
    }
    return true;
}

} // namespace Partio
