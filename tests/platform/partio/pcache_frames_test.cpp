// Frame ranges and frame patterns of pcache's sequences.
#include <gtest/gtest.h>

#include "frames.h"

namespace {

// Runs two tables through pcache's frame helpers: the first parses range text into a list of
// frames or a reason, the second puts a frame number into a file name. The expected value of a row
// also tells whether the call should find something to do, by an empty list or a null pointer, so
// one loop checks both outcomes.
TEST(PcacheFrames, RangesParseOrSayWhyNot)
{
    struct Case {
        const char* text;
        std::vector<int> frames; // empty: refused
    };
    // A minus is a sign or the separator: -3--2 runs from -3 to -2. The step may pass over the
    // end, so 1-10x4 stops at 9.
    const std::vector<Case> cases = {
        {"7", {7}},
        {"1-4", {1, 2, 3, 4}},
        {"1-10x4", {1, 5, 9}},
        {"-2-1", {-2, -1, 0, 1}},
        {"-3--2", {-3, -2}},
        {"5-5x3", {5}},
        {"4-1", {}},
        {"1-4x0", {}},
        {"1-4x-1", {}},
        {"1-", {}},
        {"a-b", {}},
        {"1-4y2", {}},
        {"", {}},
        {"1-99999999999", {}},
    };
    for (const Case& c : cases) {
        std::vector<int> frames;
        std::string reason;
        const bool ok = pcache::parseFrameRange(c.text, frames, reason);
        EXPECT_EQ(ok, !c.frames.empty()) << c.text;
        EXPECT_EQ(reason.empty(), ok) << c.text;
        if (ok) EXPECT_EQ(frames, c.frames) << c.text;
    }
}

TEST(PcacheFrames, PatternsAreReplacedPadded)
{
    struct Case {
        const char* name;
        int frame;
        const char* file; // nullptr: the name has no pattern
    };
    // The padding width includes the sign: -4 in three places is -04.
    const std::vector<Case> cases = {
        {"sim.####.bgeo", 12, "sim.0012.bgeo"},
        {"sim.#.bgeo", 12, "sim.12.bgeo"},
        {"sim.$F4.bgeo", 7, "sim.0007.bgeo"},
        {"sim.$F.bgeo", 7, "sim.7.bgeo"},
        {"f$F2/sim.##.bgeo", 3, "f03/sim.03.bgeo"},
        {"sim.###.bgeo", -4, "sim.-04.bgeo"},
        {"sim.bgeo", 1, nullptr},
        {"sim.$G4.bgeo", 1, nullptr},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(pcache::hasFramePattern(c.name), c.file != nullptr) << c.name;
        EXPECT_EQ(pcache::frameFileName(c.name, c.frame), c.file ? c.file : c.name) << c.name;
    }
}

} // namespace
