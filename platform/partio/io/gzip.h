// gzip members: RFC 1952 header parsing and a deflating output buffer (input is inflated by the
// layers of source.h).
#ifndef PARTIO_IO_GZIP_H
#define PARTIO_IO_GZIP_H

#include <cstdint>
#include <cstdio>
#include <cstdlib>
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
