// scf1 containers: frame checks and chunk-by-chunk blosc decompression.
#include "scf.h"

#if !defined(PARTIO_WITHOUT_SC)
#include <blosc.h>
#endif

#include <algorithm>
#include <cstring>

namespace Partio {

// Recognises scf1 containers and serves their decompressed contents as a stream of bytes.
// ScfSource::open checks the frame and turns the index into a list of chunks before anything is
// decompressed; read and skip then drain the decoded chunk and call decodeNext when it is used up.
// They share the cursor decodedAt_, the chunk number next_, the count remaining_ and fault_, which
// stops both loops for good once it is set. Chunks are decoded strictly in file order, so the
// stream cannot go back.
bool startsWithScf(InputFile& in)
{
    uint64_t at = in.tell();
    char magic[4];
    bool found = in.read(magic, 4) && std::memcmp(magic, "scf1", 4) == 0;
    // The position is restored whether or not the magic matched, so the caller can go on to try
    // another format from the same byte.
    in.seek(at);
    return found;
}

// Without blosc (a Windows build) containers are recognised but not opened.
#if !defined(PARTIO_WITHOUT_SC)

namespace {

const uint64_t frameOverhead = 12 + 12; // magic and metadata length; index length and end magic
const uint64_t bloscHeader = 16;
// LZ4 packs at most about 255:1 and blosc adds headers of its own; a chunk claiming far more than
// any codec can expand its bytes to is a broken frame, not a reason to allocate.
const uint64_t maxExpansion = 4096;

// Built by shifts, so the result depends neither on the host's byte order nor on alignment: six
// zero bytes, then 1 and 2, give 258.
uint64_t bigEndian64(const unsigned char* bytes)
{
    uint64_t value = 0;
    for (int i = 0; i < 8; ++i) value = (value << 8) | bytes[i];
    return value;
}

// The blosc header is little-endian, unlike the frame around it. Each byte is widened to uint32_t
// before its shift, because a plain byte would become a signed int and shifting by 24 could reach
// its sign bit.
uint32_t littleEndian32(const unsigned char* bytes)
{
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
}

// Exactly `bytes` bytes of `raw` from where it is.
bool readFully(ByteSource& raw, void* target, size_t bytes)
{
    // A source may return less than asked, so the loop goes on until the count is full; only a
    // read of 0 bytes means the data ended.
    unsigned char* out = static_cast<unsigned char*>(target);
    size_t done = 0;
    while (done < bytes) {
        size_t got = raw.read(out + done, bytes - done);
        if (got == 0) return false;
        done += got;
    }
    return true;
}

// Exactly `bytes` bytes at `offset` of `raw`.
bool readAt(ByteSource& raw, uint64_t offset, void* target, size_t bytes)
{
    return raw.seek(offset) && readFully(raw, target, bytes);
}

} // namespace

std::unique_ptr<ScfSource> ScfSource::open(InputFile& in, std::string& problem)
{
    in.seek(0); // where the container starts; a failure shows as a frame that cannot be read
    return open(in.rest(), in.size(), problem);
}

std::unique_ptr<ScfSource> ScfSource::open(std::unique_ptr<ByteSource> raw, uint64_t size, std::string& problem)
{
    unsigned char head[12], tail[12];
    // The size test must come first: it keeps `size - 12` from wrapping below zero. The 16 is the
    // smallest index, two u64 sizes and no offsets.
    if (size < frameOverhead + 16 || !readAt(*raw, 0, head, 12) || !readAt(*raw, size - 12, tail, 12)) {
        problem = "scf1 container is too short for its frame (file is truncated)";
        return nullptr;
    }
    if (std::memcmp(head, "scf1", 4) != 0) {
        problem = "not an scf1 container";
        return nullptr;
    }
    if (std::memcmp(tail + 8, "1fcs", 4) != 0) {
        problem = "scf1 container has no end marker '1fcs' (file is truncated)";
        return nullptr;
    }
    const uint64_t metadata = bigEndian64(head + 4), indexLength = bigEndian64(tail);
    if (indexLength < 16 || (indexLength - 16) % 8 != 0) {
        problem = "scf1 index length " + std::to_string(indexLength) + " is not 16 plus a multiple of 8";
        return nullptr;
    }
    // The chunks start after the metadata; the index must lie between them and the length field.
    if (metadata > size - frameOverhead || indexLength > size - frameOverhead - metadata) {
        problem = "scf1 index or metadata reaches outside the file (file is truncated)";
        return nullptr;
    }
    // The checks above guarantee first + indexLength + 12 <= size, so neither value wraps. With
    // size 1000, metadata 20 and an index of 32 bytes, the chunks fill bytes 32 to 955 and the
    // index starts at 956.
    const uint64_t first = 12 + metadata, indexStart = size - 12 - indexLength;
    std::vector<unsigned char> table(static_cast<size_t>(indexLength));
    if (!readAt(*raw, indexStart, table.data(), table.size())) {
        problem = "scf1 index cannot be read";
        return nullptr;
    }
    // Chunk 1 has no entry, since its offset is always 0. An index of 32 bytes holds two offsets
    // and the two sizes, so count is 3 and the sizes sit at bytes 16 and 24 of the table.
    const size_t count = size_t((indexLength - 16) / 8) + 1;
    std::vector<uint64_t> offsets(count, 0);
    for (size_t i = 1; i < count; ++i) {
        offsets[i] = bigEndian64(&table[(i - 1) * 8]);
        // Strictly increasing offsets below the index give every chunk at least one byte and keep
        // the subtraction for `space` from wrapping.
        if (offsets[i] <= offsets[i - 1] || offsets[i] >= indexStart - first) {
            problem = "scf1 chunk offsets are not increasing inside the chunk area (chunk " + std::to_string(i) + ")";
            return nullptr;
        }
    }
    // With a single chunk the loop above never runs, so an empty chunk area is caught only here.
    if (first >= indexStart) {
        problem = "scf1 container holds no chunk data";
        return nullptr;
    }
    const uint64_t block = bigEndian64(&table[(count - 1) * 8]), last = bigEndian64(&table[count * 8]);

    std::unique_ptr<ScfSource> source(new ScfSource(std::move(raw)));
    for (size_t i = 0; i < count; ++i) {
        Chunk chunk;
        chunk.start = first + offsets[i];
        chunk.space = (i + 1 < count ? first + offsets[i + 1] : indexStart) - chunk.start;
        // Every chunk but the last expands to the block size: three chunks with block 4096 and
        // last 100 make a stream of 8292 bytes.
        chunk.expanded = i + 1 < count ? block : last;
        if (chunk.expanded > uint64_t(BLOSC_MAX_BUFFERSIZE) || chunk.expanded > chunk.space * maxExpansion) {
            problem = "scf1 chunk " + std::to_string(i + 1) + " of " + std::to_string(count) + " claims " +
                      std::to_string(chunk.expanded) + " bytes from " + std::to_string(chunk.space) +
                      ", more than blosc can expand";
            return nullptr;
        }
        source->remaining_ += chunk.expanded;
        source->chunks_.push_back(chunk);
    }
    // Both buffers once at their largest, so that chunk after chunk reuses the same memory.
    uint64_t largestPacked = 0, largestExpanded = 0;
    for (const Chunk& chunk : source->chunks_) {
        // A blosc buffer needs at most its uncompressed size plus the fixed overhead, so a chunk
        // with much spare room behind it does not inflate the reservation.
        largestPacked = std::max(largestPacked, std::min(chunk.space, chunk.expanded + BLOSC_MAX_OVERHEAD));
        largestExpanded = std::max(largestExpanded, chunk.expanded);
    }
    source->compressed_.reserve(size_t(largestPacked));
    source->decoded_.reserve(size_t(largestExpanded));
    return source;
}

// Callers make sure that next_ is a valid chunk and that the decoded one is used up, because its
// bytes are overwritten. On failure fault_ is set and next_ stays, so chunksDecoded() does not
// count the bad chunk.
bool ScfSource::decodeNext()
{
    const Chunk& chunk = chunks_[next_];
    const std::string which = "blosc chunk " + std::to_string(next_ + 1) + " of " + std::to_string(chunks_.size());
    unsigned char header[bloscHeader];
    if (chunk.space < bloscHeader || !readAt(*raw_, chunk.start, header, bloscHeader)) {
        fault_ = which + " has no room for its header";
        return false;
    }
    const uint64_t nbytes = littleEndian32(header + 4), cbytes = littleEndian32(header + 12);
    if (cbytes < bloscHeader || cbytes > chunk.space) {
        fault_ = which + " says it has " + std::to_string(cbytes) + " bytes, but its room is " +
                 std::to_string(chunk.space);
        return false;
    }
    if (nbytes != chunk.expanded) {
        fault_ = which + " holds " + std::to_string(nbytes) + " bytes, the index says " + std::to_string(chunk.expanded);
        return false;
    }
    compressed_.resize(size_t(cbytes));
    std::memcpy(compressed_.data(), header, bloscHeader);
    // Continues right behind the header that readAt fetched; a seek in between would break this.
    if (!readFully(*raw_, compressed_.data() + bloscHeader, size_t(cbytes - bloscHeader))) {
        fault_ = which + " is cut short";
        return false;
    }
    size_t validated = 0;
    if (blosc_cbuffer_validate(compressed_.data(), compressed_.size(), &validated) != 0 || validated != nbytes) {
        fault_ = which + " has an invalid blosc header";
        return false;
    }
    decoded_.resize(size_t(nbytes));
    // An empty chunk skips the decoder and counts as 0 bytes produced. The _ctx call uses no
    // global blosc state, and the 1 keeps it to one thread.
    int produced = nbytes == 0 ? 0 : blosc_decompress_ctx(compressed_.data(), decoded_.data(), decoded_.size(), 1);
    if (produced < 0 || uint64_t(produced) != nbytes) {
        fault_ = which + " is corrupt (blosc result " + std::to_string(produced) + ", expected " +
                 std::to_string(nbytes) + " bytes)";
        return false;
    }
    decodedSize_ = size_t(nbytes);
    decodedAt_ = 0;
    ++next_;
    return true;
}

// One call never crosses a chunk boundary once it has bytes: with 300 left and room for 500 it
// returns 300, and the next call decodes. A decoding failure therefore shows as a return of 0 with
// fault_ set, while 0 with an empty fault_ is the normal end.
size_t ScfSource::read(void* target, size_t capacity)
{
    unsigned char* out = static_cast<unsigned char*>(target);
    size_t copied = 0;
    while (copied < capacity && fault_.empty()) {
        if (decodedAt_ == decodedSize_) {
            // The next chunk is decoded only when nothing else is left to give.
            if (copied > 0 || next_ == chunks_.size() || !decodeNext()) break;
            continue;
        }
        size_t n = decodedSize_ - decodedAt_ < capacity - copied ? decodedSize_ - decodedAt_ : capacity - copied;
        std::memcpy(out + copied, decoded_.data() + decodedAt_, n);
        decodedAt_ += n;
        copied += n;
        remaining_ -= n;
    }
    return copied;
}

// Unlike read, this crosses chunk boundaries in one call, so it can return a short count and leave
// fault_ set as well.
uint64_t ScfSource::skip(uint64_t bytes)
{
    uint64_t skipped = 0;
    while (skipped < bytes && fault_.empty()) {
        if (decodedAt_ == decodedSize_) {
            if (next_ == chunks_.size() || !decodeNext()) break;
            continue;
        }
        uint64_t n = std::min<uint64_t>(decodedSize_ - decodedAt_, bytes - skipped);
        decodedAt_ += size_t(n);
        skipped += n;
        remaining_ -= n;
    }
    return skipped;
}

std::unique_ptr<ByteSource> scfContainerLayer(std::unique_ptr<ByteSource> raw)
{
    std::string problem;
    // Taken before `raw` is moved away, since the pointer is null afterwards.
    const uint64_t size = raw->remainingBound();
    return ScfSource::open(std::move(raw), size, problem);
}

#endif

} // namespace Partio
