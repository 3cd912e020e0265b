// Fixed-size records read in blocks and split into per-attribute arrays.
#include "records.h"

#include <cstring>

namespace Partio {

namespace {

// Copies one field out of `n` records, reversing each word when `Swap`: one pass per field, with
// the common shapes (1, 2, 3, 4 words of 4 bytes) unrolled by the compiler.
template <size_t Words, bool Swap>
void copyWords32(const unsigned char* records, size_t recordBytes, size_t n, unsigned char* target)
{
    uint32_t* out = reinterpret_cast<uint32_t*>(target);
    // Word by word in registers: a small array here would go through the stack and stall on
    // store forwarding.
    for (size_t r = 0; r < n; ++r, records += recordBytes, out += Words)
        for (size_t w = 0; w < Words; ++w) {
            uint32_t v;
            std::memcpy(&v, records + 4 * w, 4);
            out[w] = Swap ? byteSwap(v) : v;
        }
}

template <bool Swap>
bool copyCommon32(const unsigned char* records, size_t recordBytes, size_t n, size_t bytes, unsigned char* target)
{
    switch (bytes) {
    case 4: copyWords32<1, Swap>(records, recordBytes, n, target); return true;
    case 8: copyWords32<2, Swap>(records, recordBytes, n, target); return true;
    case 12: copyWords32<3, Swap>(records, recordBytes, n, target); return true;
    case 16: copyWords32<4, Swap>(records, recordBytes, n, target); return true;
    default: return false;
    }
}

} // namespace

void copyField(const unsigned char* records, size_t recordBytes, size_t n, size_t bytes, unsigned char* target,
               bool swap, int wordWidth)
{
    if (wordWidth == 4 && (reinterpret_cast<uintptr_t>(target) % 4) == 0) {
        if (swap ? copyCommon32<true>(records, recordBytes, n, bytes, target)
                 : copyCommon32<false>(records, recordBytes, n, bytes, target))
            return;
    }
    for (size_t r = 0; r < n; ++r) {
        std::memcpy(target + r * bytes, records + r * recordBytes, bytes);
        if (swap) swapBytes(target + r * bytes, bytes / size_t(wordWidth), wordWidth);
    }
}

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
        for (size_t f = 0; f < fields.size(); ++f) {
            if (!targets[f]) continue;
            copyField(block.data() + fields[f].offset, recordBytes, n, fields[f].bytes, targets[f], swap, wordWidth);
            targets[f] += n * fields[f].bytes;
        }
        done += n;
    }
    return true;
}

} // namespace Partio
