// A stream of bytes that a parser pulls from piece by piece (and may skip over), whatever produces them (a file, a
// container of compressed chunks): the parser holds only its own window, never the whole stream.
#ifndef PARTIO_IO_BYTESOURCE_H
#define PARTIO_IO_BYTESOURCE_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "io.h"

namespace Partio {

class PullSource {
public:
    virtual ~PullSource() = default;
    // Copies up to `capacity` of the next bytes to `buffer` and returns how many; 0 at the end of
    // the stream or after a fault (then fault() says what went wrong).
    virtual size_t read(void* buffer, size_t capacity) = 0;
    // Passes over up to `bytes` bytes without handing them out; returns how many (fewer only at the
    // end or after a fault). Sources that can skip cheaply override it.
    virtual uint64_t skip(uint64_t bytes)
    {
        unsigned char scratch[4096];
        uint64_t skipped = 0;
        while (skipped < bytes) {
            size_t got = read(scratch, bytes - skipped < sizeof scratch ? size_t(bytes - skipped) : sizeof scratch);
            if (got == 0) break;
            skipped += got;
        }
        return skipped;
    }
    // At least the number of bytes still to come, so that counts can be checked before allocating.
    virtual uint64_t remaining() const = 0;
    // Empty while the stream is intact; otherwise why it ends before its natural end.
    virtual const std::string& fault() const = 0;
};

// The rest of an opened file (plain, or gzip already inflated by InputFile) from its position.
class InputFileSource : public PullSource {
public:
    explicit InputFileSource(InputFile& in) : in_(in) {}
    size_t read(void* buffer, size_t capacity) override
    {
        size_t bytes = uint64_t(capacity) < in_.remaining() ? capacity : size_t(in_.remaining());
        return in_.read(buffer, bytes) ? bytes : 0;
    }
    uint64_t skip(uint64_t bytes) override
    {
        uint64_t n = bytes < in_.remaining() ? bytes : in_.remaining();
        return in_.skip(n) ? n : 0;
    }
    uint64_t remaining() const override { return in_.remaining(); }
    const std::string& fault() const override { return in_.endNote(); }

private:
    InputFile& in_;
};

} // namespace Partio

#endif
