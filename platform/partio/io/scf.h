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

#include "bytesource.h"
#include "io.h"

namespace Partio {

// True when the bytes at the file's position start with the container magic "scf1".
bool startsWithScf(InputFile& in);

// The inner stream of a container, decoded one chunk at a time as the reader asks for bytes: it
// holds one compressed and one decompressed chunk, never the whole stream. It reads `in` through
// seeks and must not outlive it.
class ScfSource : public PullSource {
public:
    // Checks the frame (magic at both ends, index length, offsets strictly increasing and inside
    // the file); null with `problem` set when it is broken.
    static std::unique_ptr<ScfSource> open(InputFile& in, std::string& problem);

    size_t read(void* buffer, size_t capacity) override;
    // Skipped bytes are still decompressed (the chunks are checked) but never copied.
    uint64_t skip(uint64_t bytes) override;
    uint64_t remaining() const override { return remaining_; }
    const std::string& fault() const override { return fault_; }

    size_t chunkCount() const { return chunks_.size(); }
    // How many chunks have been decompressed so far.
    size_t chunksDecoded() const { return next_; }

private:
    struct Chunk {
        uint64_t start;     // file offset
        uint64_t space;     // bytes up to the next chunk or the index
        uint64_t expanded;  // uncompressed size the index gives it
    };
    explicit ScfSource(InputFile& in) : in_(in) {}
    bool decodeNext();

    InputFile& in_;
    std::vector<Chunk> chunks_;
    size_t next_ = 0;
    std::vector<unsigned char> compressed_, decoded_;
    size_t decodedSize_ = 0, decodedAt_ = 0;
    uint64_t remaining_ = 0;
    std::string fault_;
};

} // namespace Partio

#endif
