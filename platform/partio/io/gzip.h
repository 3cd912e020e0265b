// gzip members: RFC 1952 header parsing, whole-member inflate, and a deflating output buffer.
#ifndef PARTIO_IO_GZIP_H
#define PARTIO_IO_GZIP_H

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <streambuf>
#include <string>
#include <vector>

namespace Partio {

enum class GzipHeader {
    Member,     // a complete gzip member header: its size is set
    NotGzip,    // does not start with 1f 8b 08
    Truncated   // starts like gzip but the header is cut
};

// Parses the member header at `data` (all optional fields: extra, name, comment, header CRC).
GzipHeader parseGzipHeader(const unsigned char* data, size_t size, size_t& headerSize);

// Frees a block of core/Storage.
struct FreeBytes {
    void operator()(unsigned char* p) const;
};
using InflatedBytes = std::unique_ptr<unsigned char, FreeBytes>;

// Supplies more compressed bytes: fills up to `capacity` bytes and returns how many, 0 at the end.
using CompressedSource = std::function<size_t(unsigned char* buffer, size_t capacity)>;

// Inflates the raw deflate data of one member (header already removed): first `first`, then what
// `more` supplies, into `out` (`outSize` bytes). `compressedSize` and `sizeHint` (the expected
// output, e.g. from the trailer; 0 for none) only size the buffer; the trailer is not checked.
// Returns "" when the member ended normally; otherwise why the output stops early (what inflated
// before the fault stays in `out`).
std::string inflateMember(const unsigned char* first, size_t firstSize, const CompressedSource& more,
                          uint64_t compressedSize, size_t sizeHint, InflatedBytes& out, size_t& outSize);

// A streambuf that writes one gzip member (deflate level 6) to `file`, which it closes.
class GzipOutputBuffer : public std::streambuf {
public:
    explicit GzipOutputBuffer(std::FILE* file);
    ~GzipOutputBuffer() override;
    // Flushes, writes the trailer and closes the file; false if anything failed.
    bool finish();

protected:
    int_type overflow(int_type c) override;
    int sync() override;

private:
    bool deflateBuffered(int flush);

    std::FILE* file_;
    struct State;
    std::unique_ptr<State> state_;
    std::vector<char> input_;
    std::vector<unsigned char> output_;
    unsigned long crc_ = 0;
    uint64_t length_ = 0;
    bool failed_ = false;
    bool finished_ = false;
};

} // namespace Partio

#endif
