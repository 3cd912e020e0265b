// Random source: table sizes, cursor wrap, the single-precision quotient, and
// the table checked against a Mersenne Twister written out here from its
// published parameters.
#include "mtf_rand.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

// 32-bit Mersenne Twister with the parameters of mt11213b: degree 351,
// middle word 175, separation 19, twist 0xCCAB8EE7, tempering (11, 7,
// 0x31B6AB00, 15, 0xFFE50000, 17), seeded with multiplier 1812433253.
class ReferenceTwister
{
public:
    // The index starts at the end of the state, so the first call to next() twists before anything
    // is read.
    explicit ReferenceTwister(uint32_t seed) : state_(kN), index_(kN)
    {
        state_[0] = seed;
        // The multiplication wraps modulo 2^32 and i is added afterwards. Seed 1 gives state_[1] =
        // 1812433253 * 1 + 1 = 1812433254.
        for (uint32_t i = 1; i < kN; ++i)
            state_[i] = 1812433253u * (state_[i - 1] ^ (state_[i - 1] >> 30)) + i;
    }

    uint32_t next()
    {
        if (index_ >= kN)
            twist();
        // The tempering steps work on a copy, so the stored state stays untempered for the next
        // twist. Each step uses the result of the one before, so their order is fixed.
        uint32_t y = state_[index_++];
        y ^= y >> 11;
        y ^= (y << 7) & 0x31B6AB00u;
        y ^= (y << 15) & 0xFFE50000u;
        y ^= y >> 17;
        return y;
    }

private:
    static const uint32_t kN = 351;
    static const uint32_t kM = 175;

    void twist()
    {
        const uint32_t lowerMask = (1u << 19) - 1;
        const uint32_t upperMask = ~lowerMask;
        // The update is in place and must run upwards: from i = 176 on, (i + kM) % kN refers to
        // words already renewed in this pass, and the last word takes its low bits from the new
        // state_[0].
        for (uint32_t i = 0; i < kN; ++i) {
            const uint32_t x = (state_[i] & upperMask) | (state_[(i + 1) % kN] & lowerMask);
            uint32_t xA = x >> 1;
            if (x & 1u)
                xA ^= 0xCCAB8EE7u;
            state_[i] = state_[(i + kM) % kN] ^ xA;
        }
        index_ = 0;
    }

    std::vector<uint32_t> state_;
    // Next word to read; kN means that the state is used up.
    uint32_t index_;
};

float Normalised(uint32_t raw)
{
    // The conversion to float may round up to 2^32, so the result can be exactly 1. The division
    // by a power of two adds no further error.
    return static_cast<float>(raw) / 4294967296.0f;
}

TEST(MtfRand, TableHoldsTheEngineOutputsAfterSeedingWithOne)
{
    mtf_rand rand;
    ASSERT_EQ(rand._Size, 10000u);
    ReferenceTwister reference(1);
    for (uint32_t i = 0; i < rand._Size; ++i)
        ASSERT_EQ(rand._Values[i], reference.next()) << "entry " << i;
}

TEST(MtfRand, SmallSizesBecomeFive)
{
    const struct { unsigned asked, size; } cases[] = {{0, 5}, {1, 5}, {4, 5}, {5, 5}, {6, 6}, {12, 12}};
    for (const auto& c : cases) {
        mtf_rand rand(c.asked);
        EXPECT_EQ(rand._Size, c.size) << "asked " << c.asked;
        // Starting from 100 entries shows that resize applies the same minimum when shrinking and
        // refills from the start of the sequence.
        mtf_rand resized(100);
        resized.resize(c.asked);
        EXPECT_EQ(resized._Size, c.size) << "resize " << c.asked;
        ReferenceTwister reference(1);
        for (unsigned i = 0; i < c.size; ++i)
            EXPECT_EQ(resized._Values[i], reference.next()) << "resize " << c.asked << " entry " << i;
    }
}

TEST(MtfRand, FirstDrawsAreTheFirstOutputsOverTwoToThe32)
{
    ReferenceTwister reference(1);
    const float first[3] = {Normalised(reference.next()), Normalised(reference.next()),
                            Normalised(reference.next())};
    mtf_rand fresh;
    mtf_rand moved;
    // Two draws move the cursor away from the start, so move(0) has something to undo.
    moved();
    moved();
    moved.move(0);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(fresh(), first[i]) << "fresh draw " << i;
        EXPECT_EQ(moved(), first[i]) << "draw after move(0) " << i;
    }
}

TEST(MtfRand, MoveReducesModuloTheSizeAndDrawsWrap)
{
    mtf_rand rand(7);
    std::vector<float> entries;
    // The entries are read directly from the table, which leaves the cursor alone.
    for (unsigned i = 0; i < 7; ++i)
        entries.push_back(Normalised(rand._Values[i]));

    rand.move(7);
    EXPECT_EQ(rand._Cursor, 0u);
    EXPECT_EQ(rand(), entries[0]);
    // 25 modulo 7 is 4.
    rand.move(7 * 3 + 4);
    EXPECT_EQ(rand(), entries[4]);

    rand.move(6);
    EXPECT_EQ(rand(), entries[6]);
    EXPECT_EQ(rand._Cursor, 7u) << "the cursor is reduced by the next read, not after this one";
    EXPECT_EQ(rand(), entries[0]);
    EXPECT_EQ(rand(), entries[1]);

    // The largest 32-bit argument must not overflow: 4294967295 modulo 7 is 3.
    rand.move(4294967295u);
    EXPECT_EQ(rand(), entries[4294967295u % 7]);
}

TEST(MtfRand, QuotientIsTakenInSinglePrecision)
{
    mtf_rand rand(5);
    EXPECT_EQ(rand.max(), 4294967295u);
    rand._Values[0] = 4294967295u;
    // This is 2^32 - 128, halfway between the neighbouring floats 2^32 - 256 and 2^32; the tie
    // goes to the even one, 2^32. Callers must therefore accept a draw of exactly 1.
    rand._Values[1] = 4294967295u - 127;  // rounds up to 2^32 in single precision
    rand._Values[2] = 4294967040u;        // 2^32 - 256, exact in single precision
    rand._Values[3] = 0;
    rand._Values[4] = 2147483648u;
    rand.move(0);
    EXPECT_EQ(rand(), 1.0f);
    EXPECT_EQ(rand(), 1.0f);
    EXPECT_EQ(rand(), 4294967040.0f / 4294967296.0f);
    EXPECT_LT(4294967040.0f / 4294967296.0f, 1.0f);
    EXPECT_EQ(rand(), 0.0f);
    EXPECT_EQ(rand(), 0.5f);
}

TEST(MtfRand, TablesOfDifferentSizesAgreeOnTheirCommonPrefix)
{
    mtf_rand small;
    mtf_rand large(20000);
    // Positions stay below 10000, where the small table would wrap to its start while the large
    // one would go on.
    for (unsigned i = 0; i < 10000; i += 7) {
        small.move(i);
        large.move(i);
        for (int d = 0; d < 3 && i + d < 10000; ++d)
            ASSERT_EQ(small(), large()) << "position " << i + d;
    }
}

TEST(MtfRand, ResizeRebuildsAndResetsTheCursor)
{
    mtf_rand rand(50);
    // The cursor is moved to 20 first, so that its reset by resize can be seen.
    for (int i = 0; i < 20; ++i)
        rand();
    const uint32_t first = rand._Values[0];
    rand.resize(30);
    EXPECT_EQ(rand._Size, 30u);
    EXPECT_EQ(rand._Cursor, 0u);
    EXPECT_EQ(rand._Values[0], first);
    EXPECT_EQ(rand(), Normalised(first));
}

}  // namespace
