// Streaming input: a source of bytes read front to back, and the raw-deflate decoder seam.
//
// A ByteSource is a file or a decoding layer over another source (gzip members and the zlib
// bodies of prt files are InflatingSources over a file). A layer holds only its own small
// buffers, so memory stays bounded whatever the data expands to. Another decoder or container
// format is added as one more ByteSource wrapping the source beneath it.
#ifndef PARTIO_IO_SOURCE_H
#define PARTIO_IO_SOURCE_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace Partio {

class ByteSource {
public:
    virtual ~ByteSource() = default;
    // Fills up to `capacity` bytes of `target`; returns how many, 0 only at the end of the data.
    virtual size_t read(unsigned char* target, size_t capacity) = 0;
    // No more than this many bytes remain: exact for a file, a bound for a decoding layer.
    virtual uint64_t remainingBound() const = 0;
};

// The rest of a plain file from its current position, `remaining` bytes. The caller keeps the
// file open while the source lives, and closes it.
std::unique_ptr<ByteSource> fileSource(std::FILE* file, uint64_t remaining);

// One raw deflate decoder. Which library implements it is fixed when the library is built
// (ISA-L's igzip where available, zlib otherwise); both give the same bytes and the same outcomes.
class Inflater {
public:
    enum class Status {
        Progress,  // consumed input or produced output; call again
        End,       // the deflate stream is complete
        Corrupt    // invalid data: message() says what
    };
    static std::unique_ptr<Inflater> create();
    // "isa-l" or "zlib".
    static const char* implementation();
    virtual ~Inflater() = default;
    // Decodes from `input` (`inputSize` bytes) into `output` (`outputSize` bytes), advancing all
    // four past what was consumed and produced.
    virtual Status inflate(const unsigned char*& input, size_t& inputSize, unsigned char*& output,
                           size_t& outputSize) = 0;
    virtual std::string message() const = 0;
};

// Deflate expands data by at most about 1032:1; bounds taken from compressed sizes use this.
const uint64_t maxInflateRatio = 1032;

// Inflates the raw deflate stream that `compressed` supplies (`first` bytes before it).
class InflatingSource : public ByteSource {
public:
    enum class End { None, Complete, Truncated, Corrupt };

    explicit InflatingSource(std::unique_ptr<ByteSource> compressed, std::vector<unsigned char> first = {});
    size_t read(unsigned char* target, size_t capacity) override;
    uint64_t remainingBound() const override;

    End end() const { return end_; }
    // The decoder's reason, for End::Corrupt.
    const std::string& fault() const { return fault_; }

private:
    std::unique_ptr<ByteSource> compressed_;
    std::unique_ptr<Inflater> inflater_;
    std::vector<unsigned char> input_;
    const unsigned char* next_ = nullptr;
    size_t available_ = 0;
    bool inputDone_ = false;
    End end_ = End::None;
    std::string fault_;
};

} // namespace Partio

#endif
