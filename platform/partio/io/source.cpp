// Streaming input: plain file sources and the inflating layer over any source.
#include "source.h"

namespace Partio {

namespace {

// Supplies bytes front to back, either straight from an open file or inflated from another source.
// InflatingSource::read pulls compressed blocks from the source beneath it, feeds them to the
// Inflater and records in end_ why the data stopped; remainingBound, endNote and faultLine answer
// from that state. Once end_ is set, read returns 0 and touches the source no more.
class FileSource : public ByteSource {
public:
    FileSource(std::FILE* file, uint64_t remaining) : file_(file), remaining_(remaining) {}
    size_t read(unsigned char* target, size_t capacity) override
    {
        size_t got = std::fread(target, 1, capacity, file_);
        // Clamped, so a file longer than announced leaves 0 instead of wrapping around.
        remaining_ -= got < remaining_ ? got : remaining_;
        return got;
    }
    uint64_t remainingBound() const override { return remaining_; }

private:
    std::FILE* file_;
    uint64_t remaining_;
};

const size_t compressedBlock = size_t(1) << 17;

} // namespace

std::unique_ptr<ByteSource> fileSource(std::FILE* file, uint64_t remaining)
{
    return std::unique_ptr<ByteSource>(new FileSource(file, remaining));
}

InflatingSource::InflatingSource(std::unique_ptr<ByteSource> compressed, std::string layer)
    : compressed_(std::move(compressed)), layer_(std::move(layer)), inflater_(Inflater::create())
{
}

size_t InflatingSource::read(unsigned char* target, size_t capacity)
{
    unsigned char* out = target;
    size_t room = capacity;
    while (room > 0 && end_ == End::None) {
        // After the input is used up the decoder is still called with nothing, so that output it
        // holds can come out.
        if (available_ == 0 && !inputDone_) {
            input_.resize(compressedBlock);
            available_ = compressed_->read(input_.data(), input_.size());
            next_ = input_.data();
            inputDone_ = available_ == 0;
        }
        // Input left plus room left shrinks whenever the decoder consumes or produces anything:
        // from 100 + 50, taking 10 bytes leaves 140. An unchanged sum means it is stuck.
        const size_t before = available_ + room;
        const Inflater::Status status = inflater_->inflate(next_, available_, out, room);
        if (status == Inflater::Status::End) {
            end_ = End::Complete;
        } else if (status == Inflater::Status::Corrupt) {
            end_ = End::Corrupt;
            fault_ = inflater_->message();
        } else if (available_ + room == before && (inputDone_ || available_ > 0)) {
            // No progress although it had input and room (or nothing more to give it): the stream
            // stops before its end.
            end_ = End::Truncated;
        }
    }
    // Bytes produced before a fault still count; the caller learns the reason from endNote.
    return capacity - room;
}

uint64_t InflatingSource::remainingBound() const
{
    // With 900 bytes unread and 100 buffered, the bound is 1000 * 1032 + 65536 = 1097536.
    if (end_ != End::None) return 0;
    // What is left of the compressed data, plus a window the decoder may still hold.
    return (compressed_->remainingBound() + available_) * maxInflateRatio + (uint64_t(1) << 16);
}

std::string InflatingSource::endNote() const
{
    if (end_ == End::Truncated) return layer_ + " stream ends early";
    if (end_ == End::Corrupt) return layer_ + " data is corrupt: " + fault_;
    return std::string();
}

std::string InflatingSource::faultLine() const
{
    // Truncation gives no line here, only a note from endNote.
    return end_ == End::Corrupt ? layer_ + " error " + fault_ : std::string();
}

std::unique_ptr<ByteSource> gzipMemberLayer(std::unique_ptr<ByteSource> deflateData)
{
    return std::unique_ptr<ByteSource>(new InflatingSource(std::move(deflateData), "gzip"));
}

} // namespace Partio
