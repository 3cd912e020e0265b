// The raw deflate decoder on ISA-L's igzip: the fast one, where the library is available.
#include <isa-l/igzip_lib.h>

#include "source.h"

namespace Partio {

namespace {

// The texts zlib gives for the same faults, so messages read alike whichever decoder runs.
const char* faultText(int status)
{
    switch (status) {
    case ISAL_INVALID_BLOCK: return "invalid block type";
    case ISAL_INVALID_SYMBOL: return "invalid code";
    case ISAL_INVALID_LOOKBACK: return "invalid distance too far back";
    case ISAL_NEED_DICT: return "need dictionary";
    default: return "inflate failed";
    }
}

class IsalInflater : public Inflater {
public:
    IsalInflater() : state_(new inflate_state) { isal_inflate_init(state_.get()); }

    Status inflate(const unsigned char*& input, size_t& inputSize, unsigned char*& output, size_t& outputSize) override
    {
        // igzip counts in 32 bits, so large spans go in slices.
        const size_t slice = size_t(1) << 30;
        const uint32_t in = uint32_t(inputSize < slice ? inputSize : slice);
        const uint32_t out = uint32_t(outputSize < slice ? outputSize : slice);
        inflate_state& s = *state_;
        s.next_in = const_cast<uint8_t*>(input);
        s.avail_in = in;
        s.next_out = output;
        s.avail_out = out;
        const int status = isal_inflate(&s);
        input += in - s.avail_in;
        inputSize -= in - s.avail_in;
        output += out - s.avail_out;
        outputSize -= out - s.avail_out;
        if (status != ISAL_DECOMP_OK) {
            message_ = faultText(status);
            return Status::Corrupt;
        }
        return s.block_state == ISAL_BLOCK_FINISH ? Status::End : Status::Progress;
    }
    std::string message() const override { return message_; }

private:
    std::unique_ptr<inflate_state> state_;
    std::string message_;
};

} // namespace

std::unique_ptr<Inflater> Inflater::create() { return std::unique_ptr<Inflater>(new IsalInflater()); }

const char* Inflater::implementation() { return "isa-l"; }

} // namespace Partio
