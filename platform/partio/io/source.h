// Streaming input: a source of bytes read front to back, and the raw-deflate decoder seam.
//
// A ByteSource is a file or a decoding layer over another source (gzip members and the zlib
// bodies of prt files are InflatingSources over a file). A layer holds only its own small
// buffers, so memory stays bounded whatever the data expands to. Another decoder or container
// format is one more ByteSource wrapping the source beneath it, plus a SourceLayer function that
// InputFile::open starts it with when it recognises the file.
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
    // After read() came up short: "" when the data ended normally, else why it stops there.
    virtual std::string endNote() const { return std::string(); }
    // After read() came up short: a line for standard error once a reader wants the missing
    // bytes ("" when there is nothing to say).
    virtual std::string faultLine() const { return std::string(); }
};

// A decoding layer over the raw bytes of a file (from where the layer's data starts).
using SourceLayer = std::unique_ptr<ByteSource> (*)(std::unique_ptr<ByteSource> raw);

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

// Inflates the raw deflate stream that `compressed` supplies. `layer` names it in the notes
// ("gzip stream ends early", "gzip data is corrupt: <why>", "gzip error <why>").
class InflatingSource : public ByteSource {
public:
    enum class End { None, Complete, Truncated, Corrupt };

    InflatingSource(std::unique_ptr<ByteSource> compressed, std::string layer);
    size_t read(unsigned char* target, size_t capacity) override;
    uint64_t remainingBound() const override;
    std::string endNote() const override;
    std::string faultLine() const override;

    End end() const { return end_; }
    // The decoder's reason, for End::Corrupt.
    const std::string& fault() const { return fault_; }

private:
    std::unique_ptr<ByteSource> compressed_;
    std::string layer_;
    std::unique_ptr<Inflater> inflater_;
    std::vector<unsigned char> input_;
    const unsigned char* next_ = nullptr;
    size_t available_ = 0;
    bool inputDone_ = false;
    End end_ = End::None;
    std::string fault_;
};

// The deflate data of a gzip member (its header already passed), inflated.
std::unique_ptr<ByteSource> gzipMemberLayer(std::unique_ptr<ByteSource> deflateData);

} // namespace Partio

#endif
