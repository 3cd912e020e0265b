// Values written through the Ri calls read back from the RIB text to the bit.
#include "ri_test_support.h"
#include "rib_format.h"
#include "rib_lexer.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstring>
#include <random>

namespace {

// Bits are compared because == takes 0.0f and -0.0f as equal.
uint32_t bitsOf(float f)
{
    uint32_t b;
    std::memcpy(&b, &f, sizeof(b));
    return b;
}

// 16777217 is 2^24 + 1, which a float cannot hold, so that entry rounds to 16777216. The last
// entry is the largest subnormal, just below FLT_MIN.
std::vector<float> edgeFloats()
{
    return {0.0f, -0.0f, 1.0f, -1.0f, 0.1f, 1.0f / 3.0f, FLT_MIN, -FLT_MIN, FLT_MAX, -FLT_MAX,
            FLT_TRUE_MIN, -FLT_TRUE_MIN, FLT_EPSILON, 16777216.0f, 16777217.0f, 1e-38f, 1e38f,
            RI_INFINITY, 123456.789f, 3.4028234e38f, 1.17549421e-38f};
}

// The Ri calls' output in each encoding: ASCII text, or binary (chosen by
// Option "rib" "format" before RiBegin).
class RibRoundTripEncoding : public testing::TestWithParam<const char*> {
protected:
    void SetUp() override { choose(GetParam()); }
    // The option outlives a single context, so ASCII is put back; otherwise tests run later would
    // write binary.
    void TearDown() override { choose("ascii"); }
    static void choose(const char* format)
    {
        // The option value is passed as an array of string pointers, here with one element, and
        // RI_NULL ends the argument list.
        RtString value[] = {const_cast<RtString>(format)};
        RiOption(const_cast<RtToken>("rib"), "format", value, RI_NULL);
    }
};

INSTANTIATE_TEST_SUITE_P(Encodings, RibRoundTripEncoding, testing::Values("ascii", "binary"));

TEST_P(RibRoundTripEncoding, FloatsReadBackToTheSameBits)
{
    // Edge values plus random bit patterns covering every exponent.
    std::vector<float> values = edgeFloats();
    // The fixed seed gives the same values in each run, so a failure can be repeated.
    std::mt19937 random(7);
    while (values.size() < 60000) {
        uint32_t bits = random();
        float f;
        std::memcpy(&f, &bits, sizeof(f));
        // Infinities and NaN are left out here and have their own test below.
        if (std::isfinite(f))
            values.push_back(f);
    }
    // A point takes three floats, so a remainder is cut off. With 60000 values nothing is lost and
    // there are 20000 points.
    values.resize(values.size() / 3 * 3);
    RtInt npoints = RtInt(values.size() / 3);

    ScratchDir dir;
    auto requests = writeAndRead(dir.file("floats.rib"), [&] {
        RtToken tokens[] = {RI_P};
        RtPointer parms[] = {values.data()};
        RiPointsV(npoints, 1, tokens, parms);
    });
    auto points = requestsNamed(requests, "Points");
    ASSERT_EQ(points.size(), 1u);
    const RibParameter* p = points[0]->find("P");
    ASSERT_NE(p, nullptr);
    // Must hold before the loop, which indexes both vectors by the same i.
    ASSERT_EQ(p->value.floats.size(), values.size());
    size_t mismatches = 0;
    // The counter rises only on a mismatch, so all of them are counted but only the first five are
    // printed.
    for (size_t i = 0; i < values.size(); ++i)
        if (bitsOf(p->value.floats[i]) != bitsOf(values[i]) && mismatches++ < 5)
            ADD_FAILURE() << "value " << i << ": wrote " << values[i] << ", read " << p->value.floats[i];
    EXPECT_EQ(mismatches, 0u);
}

TEST(RibRoundTrip, NonFiniteFloatsReadBack)
{
    // The text is built with the formatter directly, without a Ri context. NaN never equals
    // itself, so it is checked with isnan, and its sign and payload are not compared.
    for (float f : {INFINITY, -INFINITY, NAN}) {
        std::string text = "Points \"P\" [";
        RibAppendFloat(text, f);
        text += " 0 0]";
        std::vector<std::string> errors;
        auto requests = RibParseText(text, "t.rib", &errors);
        ASSERT_TRUE(errors.empty()) << text << ": " << errors.front();
        ASSERT_EQ(requests.size(), 1u);
        float back = requests[0].params.at(0).value.floats.at(0);
        if (std::isnan(f))
            EXPECT_TRUE(std::isnan(back)) << text;
        else
            EXPECT_EQ(back, f) << text;
    }
}

TEST_P(RibRoundTripEncoding, IntegersAndStringsReadBackExactly)
{
    // 16777217 shows whether integers pass through float on the way: they would come back as
    // 16777216.
    std::vector<int> ints = {0, 1, -1, INT_MAX, INT_MIN, 16777217, -16777217, 42};
    // Every byte but NUL, escapes and quotes among them.
    std::string allBytes;
    // NUL is left out because the strings are passed as C strings and would end there. The counter
    // is an int since a char could not reach 256.
    for (int c = 1; c < 256; ++c)
        allBytes.push_back(char(c));
    // The literal is split after \x7f because a C++ hex escape would take the following 7 as
    // another digit. The same digit tests that an octal escape in the RIB does not absorb it.
    std::vector<std::string> texts = {"", "plain", "quote \" backslash \\ tab \t", "line\nbreak\r\n",
                                      "\x01\x7f" "7 octal then digit", allBytes, "caf\xc3\xa9"};
    // These point into the strings of texts, which must not change until the calls have run.
    std::vector<const char*> pointers;
    for (const std::string& t : texts)
        pointers.push_back(t.c_str());

    ScratchDir dir;
    auto requests = writeAndRead(dir.file("values.rib"), [&] {
        // The 7 must match the size of texts, as the array length in the declaration tells how
        // many pointers are read. The ids are per vertex, so their number sets the number of
        // points.
        char idToken[] = "vertex integer id", nameToken[] = "uniform string[7] names";
        RtToken tokens[] = {idToken, nameToken};
        RtPointer parms[] = {ints.data(), pointers.data()};
        std::vector<RtFloat> p(ints.size() * 3, 0.0f);
        RtToken withP[] = {RI_P, idToken, nameToken};
        RtPointer withParms[] = {p.data(), parms[0], parms[1]};
        RiPointsV(RtInt(ints.size()), 3, withP, withParms);
        (void)tokens;
    });
    auto points = requestsNamed(requests, "Points");
    ASSERT_EQ(points.size(), 1u);
    const RibParameter* id = points[0]->find("id");
    ASSERT_NE(id, nullptr);
    // The token keeps the whole inline declaration, although find takes only the bare name.
    EXPECT_EQ(id->token, "vertex integer id");
    EXPECT_TRUE(id->value.integral);
    EXPECT_EQ(id->value.ints, ints);
    const RibParameter* names = points[0]->find("names");
    ASSERT_NE(names, nullptr);
    EXPECT_EQ(names->value.strings, texts);
}

TEST(RibRoundTrip, FormattedRequestsParseToThemselves)
{
    // Covers each kind of value as an argument, then parameters with and without an inline
    // declaration and one with an empty array.
    RibRequest request;
    request.name = "Unknown";
    request.args = {RibValue::string("a\"b"), RibValue::integer(-3), RibValue::number(0.25f),
                    RibValue::floatArray({1.5f, -2.0f}), RibValue::intArray({1, 2})};
    request.params = {{"uniform float f", RibValue::floatArray({0.1f})},
                      {"names", RibValue::stringArray({"x", "y z"})},
                      {"empty", RibValue::floatArray({})}};
    std::string text;
    RibAppendRequest(text, request);
    std::vector<std::string> errors;
    auto back = RibParseText(text, "t.rib", &errors);
    ASSERT_TRUE(errors.empty()) << errors.front();
    ASSERT_EQ(back.size(), 1u);
    std::string again;
    RibAppendRequest(again, back[0]);
    // Formatting the parsed request again must give the same text.
    EXPECT_EQ(again, text);
    // Equal text does not show where arguments end and parameters begin, so the counts are checked
    // as well: five and three.
    ASSERT_EQ(back[0].args.size(), request.args.size());
    ASSERT_EQ(back[0].params.size(), request.params.size());
    EXPECT_EQ(back[0].params[1].value.strings, request.params[1].value.strings);
}

} // namespace
