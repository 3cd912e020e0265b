// scf1 containers (.bgeo.sc, .geo.sc): "scf1", a big-endian u64 metadata length and the metadata,
// then complete blosc buffers back to back, an index of big-endian u64s (offsets of chunks 1..K-1
// from the first chunk, the uncompressed block size, the uncompressed size of the last chunk), its
// length L, and "1fcs". The inner stream is the decompressed chunks in order.
#ifndef PARTIO_IO_SCF_H
#define PARTIO_IO_SCF_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "io.h"
#include "source.h"

namespace Partio {

// True when the bytes at the file's position start with the container magic "scf1".
bool startsWithScf(InputFile& in);

// The inner stream of a container, a decoding layer over the container's bytes: decoded one chunk
// at a time as the reader asks for bytes, it holds one compressed and one decompressed chunk,
// never the whole stream. A read stops at the end of a chunk; the next chunk is decoded only when
// a read finds the current one used up.
class ScfSource : public ByteSource {
public:
    // Over `raw`, the container's `size` bytes from its first one, which must be able to seek.
    // Checks the frame (magic at both ends, index length, offsets strictly increasing and inside
    // the container); null with `problem` set when it is broken.
    static std::unique_ptr<ScfSource> open(std::unique_ptr<ByteSource> raw, uint64_t size, std::string& problem);
    // Over the bytes of `in` from its first one, its size() of them (`in` must outlive the source).
    static std::unique_ptr<ScfSource> open(InputFile& in, std::string& problem);

    size_t read(void* target, size_t capacity) override;
    // Skipped bytes are still decompressed (the chunks are checked) but never copied.
    uint64_t skip(uint64_t bytes) override;
    uint64_t remainingBound() const override { return remaining_; }
    std::string endNote() const override { return fault_; }

    // The bytes still to come (exact, as the index gives every chunk's size).
    uint64_t remaining() const { return remaining_; }
    // Empty while the stream is intact; otherwise why it ends before its natural end.
    const std::string& fault() const { return fault_; }
    size_t chunkCount() const { return chunks_.size(); }
    // How many chunks have been decompressed so far.
    size_t chunksDecoded() const { return next_; }

private:
    struct Chunk {
        uint64_t start;     // offset in the container
        uint64_t space;     // bytes up to the next chunk or the index
        uint64_t expanded;  // uncompressed size the index gives it
    };
    explicit ScfSource(std::unique_ptr<ByteSource> raw) : raw_(std::move(raw)) {}
    bool decodeNext();

    std::unique_ptr<ByteSource> raw_;
    std::vector<Chunk> chunks_;
    size_t next_ = 0;
    std::vector<unsigned char> compressed_, decoded_;
    size_t decodedSize_ = 0, decodedAt_ = 0;
    uint64_t remaining_ = 0;
    std::string fault_;
};

// The container layer that InputFile starts over a file beginning with "scf1" (null when the frame
// is broken).
std::unique_ptr<ByteSource> scfContainerLayer(std::unique_ptr<ByteSource> raw);

} // namespace Partio

#endif
