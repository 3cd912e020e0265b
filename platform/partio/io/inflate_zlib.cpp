// The raw deflate decoder on zlib: the portable fallback.
#include <zlib.h>

#include <cstring>

#include "source.h"

namespace Partio {

namespace {

// Decodes a raw deflate stream with zlib, one bounded step per call. Each inflate() lends the
// caller's spans to z_, runs zlib once and moves the four references past what was consumed and
// produced. The decoding state stays in z_ between calls, so one instance serves one stream from
// front to back.
class ZlibInflater : public Inflater {
public:
    ZlibInflater()
    {
        std::memset(&z_, 0, sizeof z_);
        // Negative window bits select raw deflate: zlib then expects no header and checks no
        // trailer.
        ready_ = inflateInit2(&z_, -MAX_WBITS) == Z_OK;
    }
    ~ZlibInflater() override
    {
        if (ready_) inflateEnd(&z_);
    }
    ZlibInflater(const ZlibInflater&) = delete;
    ZlibInflater& operator=(const ZlibInflater&) = delete;

    Status inflate(const unsigned char*& input, size_t& inputSize, unsigned char*& output, size_t& outputSize) override
    {
        if (!ready_) {
            message_ = "zlib init failed";
            return Status::Corrupt;
        }
        // zlib counts in uInt, so large spans go in slices.
        const size_t slice = size_t(1) << 30;
        const uInt in = uInt(inputSize < slice ? inputSize : slice);
        const uInt out = uInt(outputSize < slice ? outputSize : slice);
        z_.next_in = const_cast<Bytef*>(input);
        z_.avail_in = in;
        z_.next_out = output;
        z_.avail_out = out;
        const int status = ::inflate(&z_, Z_NO_FLUSH);
        input += in - z_.avail_in;
        inputSize -= in - z_.avail_in;
        output += out - z_.avail_out;
        outputSize -= out - z_.avail_out;
        if (status == Z_STREAM_END) return Status::End;
        // Z_BUF_ERROR is not fatal: zlib could not advance with these spans and can go on once it
        // gets more input or more room.
        if (status == Z_OK || status == Z_BUF_ERROR) return Status::Progress;
        message_ = z_.msg ? z_.msg : status == Z_STREAM_ERROR ? "stream error" : "inflate failed";
        return Status::Corrupt;
    }
    std::string message() const override { return message_; }

private:
    z_stream z_;
    bool ready_ = false;
    std::string message_;
};

} // namespace

std::unique_ptr<Inflater> Inflater::create() { return std::unique_ptr<Inflater>(new ZlibInflater()); }

const char* Inflater::implementation() { return "zlib"; }

} // namespace Partio
