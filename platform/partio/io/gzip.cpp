// gzip members: RFC 1952 header parsing and a deflating output buffer.
#include "gzip.h"

#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <iostream>
#include <new>

namespace Partio {

// Parses gzip member headers and writes single-member gzip files. parseGzipHeader walks the
// optional fields in their fixed order, keeping its position within `size`, and sets headerSize
// only for a complete header. GzipOutputBuffer collects characters in input_; overflow()
// compresses a full buffer through deflateBuffered(), and finish() compresses the rest, appends
// the trailer and closes the file. A failure is remembered in failed_ and decides what finish()
// returns.
GzipHeader parseGzipHeader(const unsigned char* data, size_t size, size_t& headerSize)
{
    if (size < 2 || data[0] != 0x1f || data[1] != 0x8b) return GzipHeader::NotGzip;
    if (size < 3) return GzipHeader::Truncated;
    if (data[2] != 8) return GzipHeader::NotGzip;
    if (size < 10) return GzipHeader::Truncated;
    const unsigned flags = data[3];
    size_t at = 10;
    if (flags & 0x04) { // FEXTRA: 2-byte little-endian length, then the field
        if (size - at < 2) return GzipHeader::Truncated;
        size_t length = size_t(data[at]) | (size_t(data[at + 1]) << 8);
        at += 2;
        if (size - at < length) return GzipHeader::Truncated;
        at += length;
    }
    for (unsigned bit : {0x08u, 0x10u}) { // FNAME, FCOMMENT: NUL-terminated
        if (!(flags & bit)) continue;
        const void* end = std::memchr(data + at, 0, size - at);
        if (!end) return GzipHeader::Truncated;
        at = size_t(static_cast<const unsigned char*>(end) - data) + 1;
    }
    if (flags & 0x02) { // FHCRC
        if (size - at < 2) return GzipHeader::Truncated;
        at += 2;
    }
    headerSize = at;
    return GzipHeader::Member;
}

struct GzipOutputBuffer::State {
    z_stream z;
};

GzipOutputBuffer::GzipOutputBuffer(std::FILE* file)
    : file_(file), state_(new State), input_(1 << 16), output_(1 << 16)
{
    std::memset(&state_->z, 0, sizeof state_->z);
    // Negative window bits select raw deflate without a zlib wrapper, because the gzip header and
    // trailer are written by hand here.
    if (deflateInit2(&state_->z, 6, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) failed_ = true;
    crc_ = crc32(0L, Z_NULL, 0);
    static const unsigned char header[10] = {0x1f, 0x8b, 8, 0, 0, 0, 0, 0, 0, 0xff};
    if (std::fwrite(header, 1, sizeof header, file_) != sizeof header) failed_ = true;
    setp(input_.data(), input_.data() + input_.size());
}

GzipOutputBuffer::~GzipOutputBuffer()
{
    finish();
}

// Compresses everything between pbase() and pptr(), then empties the put area. Checksum and length
// are taken from the uncompressed bytes first, as the trailer describes those.
bool GzipOutputBuffer::deflateBuffered(int flush)
{
    z_stream& z = state_->z;
    size_t pending = size_t(pptr() - pbase());
    crc_ = crc32(crc_, reinterpret_cast<const Bytef*>(pbase()), uInt(pending));
    length_ += pending;
    z.next_in = reinterpret_cast<Bytef*>(pbase());
    z.avail_in = uInt(pending);
    for (;;) {
        z.next_out = output_.data();
        z.avail_out = uInt(output_.size());
        int status = deflate(&z, flush);
        if (status == Z_STREAM_ERROR) return false;
        size_t produced = output_.size() - z.avail_out;
        if (produced && std::fwrite(output_.data(), 1, produced, file_) != produced) return false;
        // Finishing needs deflate's own end signal. Otherwise the input must be used up and output
        // space left over, since a full output buffer may mean more is waiting.
        if (flush == Z_FINISH ? status == Z_STREAM_END : (z.avail_in == 0 && z.avail_out != 0)) break;
    }
    setp(input_.data(), input_.data() + input_.size());
    return true;
}

GzipOutputBuffer::int_type GzipOutputBuffer::overflow(int_type c)
{
    if (failed_ || finished_ || !deflateBuffered(Z_NO_FLUSH)) {
        failed_ = true;
        return traits_type::eof();
    }
    // The character that did not fit goes first into the buffer just emptied.
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
        *pptr() = traits_type::to_char_type(c);
        pbump(1);
    }
    return traits_type::not_eof(c);
}

// Flushes nothing: buffered characters wait for overflow() or finish(), and only the failure state
// is reported.
int GzipOutputBuffer::sync()
{
    return failed_ ? -1 : 0;
}

bool GzipOutputBuffer::finish()
{
    // A second call, such as the destructor's after an explicit finish(), must not close the file
    // again.
    if (finished_) return !failed_;
    finished_ = true;
    if (!failed_ && !deflateBuffered(Z_FINISH)) failed_ = true;
    deflateEnd(&state_->z);
    if (!failed_) {
        unsigned char trailer[8];
        // Both trailer fields are little-endian and 32 bits wide, so the length is kept modulo
        // 2^32: 65538 bytes give 02 00 01 00.
        for (int i = 0; i < 4; ++i) trailer[i] = (unsigned char)((crc_ >> (8 * i)) & 0xff);
        for (int i = 0; i < 4; ++i) trailer[4 + i] = (unsigned char)((length_ >> (8 * i)) & 0xff);
        if (std::fwrite(trailer, 1, 8, file_) != 8) failed_ = true;
    }
    if (std::fclose(file_) != 0) failed_ = true;
    return !failed_;
}

} // namespace Partio
