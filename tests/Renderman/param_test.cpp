// Parameter block: the "--key value" grammar case by case, the canonical text
// and the name lookups.
#include "param.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// Checks how a parameter block is filled from text and turned back into text. Each row of the
// grammar table pairs a text with the failure it has to report and a function that edits a default
// block into the expected one. The text is then parsed into a fresh block, whose fields go through
// ExpectSameBlock and whose captured standard error is held against ErrorLines. The other tests
// parse twice over one block, compare the canonical text literally, read it back, and try codes
// outside the name tables.
void ExpectSameBlock(const mtf_param& want, const mtf_param& got, const std::string& where)
{
    // The trace names the case, since a mismatch would otherwise only point at a line in this
    // shared helper.
    SCOPED_TRACE(where);
    EXPECT_EQ(want.file, got.file);
    EXPECT_EQ(want.type, got.type);
    // Floats are compared without tolerance, so text that is read back has to restore the very
    // same value.
    EXPECT_EQ(want.radius, got.radius);
    EXPECT_EQ(want.radius_scale, got.radius_scale);
    EXPECT_EQ(want.radius_space_code, got.radius_space_code);
    EXPECT_EQ(want.velocity, got.velocity);
    EXPECT_EQ(want.velocity_scale, got.velocity_scale);
    EXPECT_EQ(want.partitions, got.partitions);
    EXPECT_EQ(want.merge_partitions, got.merge_partitions);
    EXPECT_EQ(want.replicate, got.replicate);
    EXPECT_EQ(want.jitter, got.jitter);
    EXPECT_EQ(want.jitter_adaptive, got.jitter_adaptive);
    EXPECT_EQ(want.max_jitter, got.max_jitter);
}

const char* const kParseError = "motefall: Error parsing parameter string.\n";

// The key and the value text of the item that stopped the parse.
struct ParseFailure
{
    // Null means that the parse is expected to succeed.
    const char* key = nullptr;
    // Stays an empty string, not null, for a key that stood alone, because ErrorLines appends it
    // to a std::string.
    const char* text = nullptr;
};

// The two error lines of a failed parse, or nothing.
std::string ErrorLines(const ParseFailure& f)
{
    // Success has to leave standard error empty, as the caller compares the whole captured text.
    if (!f.key)
        return "";
    return std::string(kParseError) + "motefall: Could not read the value of --" + f.key + ": \"" +
           f.text + "\"\n";
}

// A row names only the fields its text changes; all others are thereby checked to have kept their
// defaults.
struct GrammarCase
{
    const char* text;
    ParseFailure failure;                     // none when the parse succeeds
    std::function<void(mtf_param&)> expect;  // changes from the defaults
};

TEST(ParamGrammar, CasesAgainstExpectedBlocks)
{
    // Some rows pin how items act on each other. Merging stays off with one partition and
    // replicate 0 or 1, but stays on with partitions 0 or 2, or with replicate 4. A word that is
    // not in the table leaves the earlier choice alone: after "--type sphere --type Disk" the code
    // is still 3.
    const std::vector<GrammarCase> cases = {
        {"", {}, [](mtf_param&) {}},
        {" \t\n\v\f\r ", {}, [](mtf_param&) {}},
        // The first separator is optional.
        {"file a.bgeo --radius 2", {},
         [](mtf_param& p) { p.file = "a.bgeo"; p.radius = 2; }},
        {"--file a.bgeo --radius 2", {},
         [](mtf_param& p) { p.file = "a.bgeo"; p.radius = 2; }},
        // Without "--" a later key is only an extra word of the item before.
        {"--file a.bgeo radius 2", {}, [](mtf_param& p) { p.file = "a.bgeo"; }},
        // A value is one word: cut at whitespace and at "--".
        {"--file my file.bgeo", {}, [](mtf_param& p) { p.file = "my"; }},
        {"--file a--radius 3", {}, [](mtf_param& p) { p.file = "a"; p.radius = 3; }},
        {"--file\ta.bgeo\n--jitter\t0.25", {},
         [](mtf_param& p) { p.file = "a.bgeo"; p.jitter = 0.25f; }},
        // Flags take no value and cannot be cleared.
        {"--merge_partitions 0 --replicate 4", {},
         [](mtf_param& p) { p.merge_partitions = true; p.replicate = 4; }},
        {"--merge_partitions", {}, [](mtf_param&) {}},
        {"--replicate 1 --merge_partitions", {}, [](mtf_param& p) { p.replicate = 1; }},
        {"--partitions 0 --merge_partitions", {},
         [](mtf_param& p) { p.partitions = 0; p.merge_partitions = true; }},
        {"--partitions 2 --merge_partitions", {},
         [](mtf_param& p) { p.partitions = 2; p.merge_partitions = true; }},
        {"--jitter_adaptive false", {}, [](mtf_param& p) { p.jitter_adaptive = true; }},
        {"--adaptive_jitter", {}, [](mtf_param& p) { p.jitter_adaptive = true; }},
        // Table words; the last occurrence in the table wins.
        {"--type nonsense", {}, [](mtf_param&) {}},
        {"--type blobby --type disk", {}, [](mtf_param& p) { p.type = 4; }},
        {"--type sphere --type Disk", {}, [](mtf_param& p) { p.type = 3; }},
        {"--type patch", {}, [](mtf_param& p) { p.type = 2; }},
        {"--radius_space world", {}, [](mtf_param& p) { p.radius_space_code = 2; }},
        {"--radius_space object --radius_space screen", {},
         [](mtf_param& p) { p.radius_space_code = 1; }},
        {"--radius 2 --radius 3", {}, [](mtf_param& p) { p.radius = 3; }},
        {"--velocity vel --velocity_scale 0", {},
         [](mtf_param& p) { p.velocity = "vel"; p.velocity_scale = 0; }},
        // Number forms.
        {"--radius .5 --radius_scale 1e-3 --max_jitter +2 --jitter -0.5", {},
         [](mtf_param& p) {
             // A leading sign is accepted, and a negative jitter is stored as given instead of
             // being raised to 0.
             p.radius = 0.5f; p.radius_scale = 1e-3f; p.max_jitter = 2; p.jitter = -0.5f;
         }},
        {"--partitions -3 --replicate +7", {},
         [](mtf_param& p) { p.partitions = -3; p.replicate = 7; }},
        // Keys match exactly.
        {"---radius 2", {}, [](mtf_param&) {}},
        {"--radius=2", {}, [](mtf_param&) {}},
        {"--Radius 2", {}, [](mtf_param&) {}},
        {"--radius 2 extra words", {}, [](mtf_param& p) { p.radius = 2; }},
        // A failed conversion stops the parse; earlier items stay applied.
        {"--radius 2x --jitter 1", {"radius", "2x"}, [](mtf_param&) {}},
        {"--jitter 0.5 --partitions 2.5 --radius 3", {"partitions", "2.5"},
         [](mtf_param& p) { p.jitter = 0.5f; }},
        {"--partitions 99999999999", {"partitions", "99999999999"}, [](mtf_param&) {}},
        {"--radius 1e39", {"radius", "1e39"}, [](mtf_param&) {}},
        // Only sign, digits, fraction and exponent are number forms.
        {"--radius nan", {"radius", "nan"}, [](mtf_param&) {}},
        {"--jitter 0.5 --velocity_scale inf", {"velocity_scale", "inf"}, [](mtf_param& p) { p.jitter = 0.5f; }},
        {"--max_jitter -Infinity", {"max_jitter", "-Infinity"}, [](mtf_param&) {}},
        {"--replicate 0x10", {"replicate", "0x10"}, [](mtf_param&) {}},
        // Merging is still switched off after a failure.
        {"--merge_partitions --radius x", {"radius", "x"}, [](mtf_param&) {}},
        {"--replicate 3 --merge_partitions --radius x --replicate 1", {"radius", "x"},
         [](mtf_param& p) { p.replicate = 3; p.merge_partitions = true; }},
        // A key that needs a value but stands alone counts as a failure.
        {"--radius", {"radius", ""}, [](mtf_param&) {}},
        {"--jitter 2 --file --radius 3", {"file", ""}, [](mtf_param& p) { p.jitter = 2; }},
        {"--type", {"type", ""}, [](mtf_param&) {}},
    };

    // For "--radius 2x --jitter 1" the row changes nothing, so radius 1 and jitter 0 are expected:
    // the failed item and the one after it both leave the block alone.
    for (const GrammarCase& c : cases) {
        mtf_param want;
        c.expect(want);
        mtf_param got;
        // The capture encloses the parse alone, so the text compared below can only come from
        // from_string.
        testing::internal::CaptureStderr();
        got.from_string(c.text);
        const std::string err = testing::internal::GetCapturedStderr();
        ExpectSameBlock(want, got, std::string("text: \"") + c.text + "\"");
        // This is equality and not a search, so a successful parse that prints anything fails as
        // well.
        EXPECT_EQ(ErrorLines(c.failure), err) << "text: \"" << c.text << "\"";
    }
}

TEST(ParamGrammar, ParsesOverTheCurrentFields)
{
    mtf_param p;
    p.from_string("--radius 4 --type disk");
    // The second call does not reset the block first; the radius and type of the first call must
    // survive it.
    p.from_string("--jitter 1");
    EXPECT_EQ(4.0f, p.radius);
    EXPECT_EQ(4, p.type);
    EXPECT_EQ(1.0f, p.jitter);
}

TEST(ParamText, DefaultBlock)
{
    // The two unset flags are left out, while an empty file name still writes its key, which gives
    // two spaces in a row. Each item ends in a space, the last one too.
    EXPECT_EQ("--file  --radius 1 --radius_scale 1 --max_jitter -1 --radius_space raster "
              "--velocity velocity --velocity_scale 1 --type particle --partitions 1 "
              "--replicate 0 --jitter 0 ",
              mtf_param().as_string());
}

TEST(ParamText, EveryItemAndFloatFormat)
{
    mtf_param p;
    p.file = "/caches/a.$PART.bgeo";
    // 0.1f is written as 0.100000001: nine significant digits are enough to tell any two floats
    // apart.
    p.radius = 0.1f;
    p.radius_scale = 2.5f;
    p.max_jitter = 1e-5f;
    p.radius_space_code = 1;
    // An empty velocity name drops the whole item from the text, unlike an empty file name.
    p.velocity = "";
    p.velocity_scale = 1e9f;
    p.type = 3;
    p.partitions = -2;
    p.merge_partitions = true;
    p.replicate = 12;
    p.jitter = -1.0f;
    p.jitter_adaptive = true;
    EXPECT_EQ("--file /caches/a.$PART.bgeo --radius 0.100000001 --radius_scale 2.5 "
              "--max_jitter 9.99999975e-06 --radius_space object --velocity_scale 1e+09 "
              "--type sphere --partitions -2 --merge_partitions --replicate 12 --jitter -1 "
              "--jitter_adaptive ",
              p.as_string());
}

TEST(ParamText, ReadsBackToTheSameBlock)
{
    // Each item gets a value other than its default, so one that is left out of the text or
    // ignored when read shows up as a difference.
    mtf_param p;
    p.from_string("--file x.bgeo --radius 0.1 --radius_scale 3 --max_jitter 0.7 "
                  "--radius_space world --velocity v --velocity_scale 0.3 --type patch "
                  "--partitions 3 --merge_partitions --replicate 2 --jitter 0.01 "
                  "--jitter_adaptive");
    mtf_param back;
    back.from_string(p.as_string());
    // 0.1, 0.7, 0.3 and 0.01 have no exact float, so this comparison also fails if the text
    // carries too few digits.
    ExpectSameBlock(p, back, "canonical text read back");
}

TEST(ParamNames, CodesOutsideTheTablesFallBack)
{
    mtf_param p;
    // Code 5 is one past the last type and -1 one before the first; both fall back to the name of
    // code 0.
    const std::vector<std::pair<int, std::string>> types = {
        {0, "particle"}, {1, "blobby"}, {2, "patch"}, {3, "sphere"},
        {4, "disk"},     {5, "particle"}, {-1, "particle"}};
    for (const auto& t : types) {
        p.type = t.first;
        EXPECT_EQ(t.second, p.particle_type()) << "code " << t.first;
    }
    // The table of spaces is shorter, so here 3 is already the first code past its end.
    const std::vector<std::pair<int, std::string>> spaces = {
        {0, "raster"}, {1, "object"}, {2, "world"}, {3, "raster"}, {-1, "raster"}};
    for (const auto& s : spaces) {
        p.radius_space_code = s.first;
        EXPECT_EQ(s.second, p.radius_space()) << "code " << s.first;
    }
}

TEST(ParamHelpers, RemoveEmptyStringsStripsAndDrops)
{
    // The third item is empty only after stripping, so the strip has to come before the test for
    // emptiness. The space inside "b c" is kept.
    std::vector<std::string> items = {" a ", "", "\t\r\n", "b c", "\vd\f"};
    const std::vector<std::string> before = items;
    EXPECT_EQ((std::vector<std::string>{"a", "b c", "d"}), RemoveEmptyStrings(items));
    // The result is a new list; the one passed in must be left unchanged.
    EXPECT_EQ(before, items);
}

}  // namespace
