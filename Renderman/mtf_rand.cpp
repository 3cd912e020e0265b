// The random source: table construction and cursor reads.
#include "mtf_rand.h"

namespace {
const unsigned kDefaultTableSize = 10000;
const unsigned kMinimumTableSize = 5;
}  // namespace

mtf_rand::mtf_rand() : _Cursor(0), _Size(0)
{
    resize(kDefaultTableSize);
}

mtf_rand::mtf_rand(unsigned n) : _Cursor(0), _Size(0)
{
    resize(n);
}

mtf_rand::~mtf_rand() = default;

void mtf_rand::resize(unsigned n)
{
    if (n < kMinimumTableSize)
        n = kMinimumTableSize;
    boost::scoped_array<uint32_t> values(new uint32_t[n]);
    _Values.swap(values);
    values.reset();
    // Reseeding restarts the sequence, so a smaller table is a prefix of a larger one.
    _Engine.seed(1u);
    for (unsigned i = 0; i < n; ++i)
        _Values[i] = static_cast<uint32_t>(_Engine());
    _Cursor = 0;
    _Size = n;
}

void mtf_rand::move(unsigned i)
{
    _Cursor = i % _Size;
}

float mtf_rand::operator()()
{
    // After the last read the cursor equals the size: with 5 entries, cursor 5 reads entry 0 and
    // becomes 1.
    const uint32_t k = _Cursor % _Size;
    _Cursor = k + 1;
    // In float, max() rounds up to 2^32, as do the largest entries, so exactly 1 can occur.
    return static_cast<float>(_Values[k]) / static_cast<float>(max());
}

uint32_t mtf_rand::max() const
{
    return 4294967295u;
}
