// Lists formatted in chunks on several threads give the text of the list
// formatted whole, whatever the chunk boundaries and thread counts.
#include "rib_chunked_text.h"
#include "rib_format.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <stdexcept>
#include <vector>

namespace {

struct Chunked {
    std::string text;
    size_t pieces = 0;
};

Chunked formatInChunks(size_t count, const RibChunkFormatter& format, size_t chunk, unsigned threads)
{
    Chunked result;
    RibFormatInChunks(
        count, format,
        [&](std::string& text) {
            result.text += text;
            ++result.pieces;
        },
        chunk, threads);
    return result;
}

TEST(RibChunkedText, ListsAcrossChunkAndRoundBoundariesMatchTheWholeText)
{
    // Random bit patterns (non-finite ones included) and whole numbers of both signs.
    std::mt19937 random(5);
    std::vector<float> floats(2000);
    std::vector<int> ints(floats.size());
    for (size_t i = 0; i < floats.size(); ++i) {
        uint32_t bits = random();
        std::memcpy(&floats[i], &bits, sizeof(bits));
        ints[i] = int(random());
    }
    RibChunkFormatter floatList = [&](std::string& out, size_t start, size_t n) {
        RibAppendFloats(out, floats.data() + start, n, start > 0);
    };
    RibChunkFormatter intList = [&](std::string& out, size_t start, size_t n) {
        RibAppendInts(out, ints.data() + start, n, start > 0);
    };
    constexpr size_t chunk = 7;
    for (unsigned threads : {1u, 2u, 3u, 4u, 8u}) {
        size_t round = kRibRoundChunksPerThread * threads * chunk;
        for (size_t count : {size_t(0), size_t(1), chunk - 1, chunk, chunk + 1, 2 * chunk + 3, round - 1, round,
                             round + 1, 3 * round + chunk, floats.size()}) {
            SCOPED_TRACE(testing::Message() << count << " values on " << threads << " threads");
            std::string wholeFloats, wholeInts;
            RibAppendFloats(wholeFloats, floats.data(), count, false);
            RibAppendInts(wholeInts, ints.data(), count, false);
            Chunked chunkedFloats = formatInChunks(count, floatList, chunk, threads);
            EXPECT_TRUE(chunkedFloats.text == wholeFloats);
            EXPECT_EQ(chunkedFloats.pieces, (count + chunk - 1) / chunk);
            EXPECT_TRUE(formatInChunks(count, intList, chunk, threads).text == wholeInts);
        }
    }
}

TEST(RibChunkedText, AFailureInAnyChunkReachesTheCaller)
{
    // The first chunk of a round, one inside it, and one of a later round.
    const size_t round = 3 * kRibRoundChunksPerThread;
    for (size_t failing : {size_t(0), round / 2, 2 * round + 1}) {
        size_t consumed = 0;
        RibChunkFormatter format = [&](std::string& out, size_t start, size_t) {
            if (start / 10 == failing)
                throw std::runtime_error("no memory");
            out += "x";
        };
        EXPECT_THROW(RibFormatInChunks(400, format, [&](std::string&) { ++consumed; }, 10, 3),
                     std::runtime_error);
        // As when formatting on one thread: the chunks before it were handed on, none after.
        EXPECT_EQ(consumed, failing);
    }
}

} // namespace
