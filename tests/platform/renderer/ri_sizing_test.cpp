// Parameter lists are sized by class and type: inline declarations, standard
// names and RiDeclare'd names; bad tokens are reported and left out.
#include "ri_test_support.h"

#include <gtest/gtest.h>

#include <numeric>

namespace {

// Five differs from the component counts and array lengths used below, so a mix-up between the
// number of points and the size of a type changes the result.
constexpr int npoints = 5;

TEST(RiSizing, PointsParametersHoldClassTimesTypeValues)
{
    // `values` is class count times components times array length. For Points, vertex, varying,
    // facevarying and facevertex count one per point; uniform, constant and a missing class count
    // one. "vertex float[3] triple" is 5 * 1 * 3 = 15 and "constant point[2] corners" is 1 * 3 * 2
    // = 6.
    struct Case {
        const char* token;
        size_t values;
    } cases[] = {
        {"P", 3 * npoints},                       {"Cs", 3 * npoints},
        {"Os", 3 * npoints},                      {"N", 3 * npoints},
        {"Pw", 4 * npoints},                      {"width", npoints},
        {"s", npoints},                           {"st", 2 * npoints},
        {"constantwidth", 1},                     {"varying float width", npoints},
        {"constant float width", 1},              {"vertex color velocity", 3 * npoints},
        {"uniform color tint", 3},                {"vertex hpoint h", 4 * npoints},
        {"matrix m", 16},                         {"float[2] pair", 2},
        {"vertex float[3] triple", 3 * npoints},  {"facevarying normal fn", 3 * npoints},
        {"facevertex vector fv", 3 * npoints},    {"constant point[2] corners", 6},
        {"declaredvertex", 3 * npoints},          {"declareduniform", 2},
    };
    // 240 floats, while the largest case needs 20, so a count that is moderately too high shows up
    // as a wrong size and not as a read past the end.
    std::vector<float> data(16 * npoints * 3);
    // Each value equals its index, so the last value written must be the count minus one.
    std::iota(data.begin(), data.end(), 0.0f);

    ScratchDir dir;
    for (const Case& c : cases) {
        CapturedErrors errors;
        auto requests = writeAndRead(dir.file("sizing.rib"), [&] {
            // Declared inside the context and before use, so that the bare names below resolve:
            // "vertex point" gives 5 * 3 = 15 values and "float[2]" without a class gives 2.
            RiDeclare(const_cast<char*>("declaredvertex"), const_cast<char*>("vertex point"));
            RiDeclare(const_cast<char*>("declareduniform"), const_cast<char*>("float[2]"));
            // RiPointsV demands a "P", so it always goes first. In the case "P" the token occurs
            // twice, and both must be written.
            RtToken tokens[] = {RI_P, const_cast<RtToken>(c.token)};
            RtPointer parms[] = {data.data(), data.data()};
            RiPointsV(npoints, 2, tokens, parms);
        });
        // The streamed text is evaluated only when the check fails, and then the list is not
        // empty, so front() is valid.
        EXPECT_TRUE(errors.messages().empty()) << c.token << ": " << errors.messages().front();
        auto points = requestsNamed(requests, "Points");
        ASSERT_EQ(points.size(), 1u) << c.token;
        ASSERT_EQ(points[0]->params.size(), 2u) << c.token;
        const RibParameter& param = points[0]->params[1];
        EXPECT_EQ(param.token, c.token);
        EXPECT_EQ(param.value.floats.size(), c.values) << c.token;
        EXPECT_EQ(param.value.floats.back(), float(c.values - 1)) << c.token;
    }
}

TEST(RiSizing, StringAndIntegerParametersUseTheirOwnArrays)
{
    int ids[npoints] = {10, 11, 12, 13, 14};
    const char* type[] = {"sphere"};
    const char* space[] = {"world"};
    std::vector<float> p(3 * npoints, 1.0f);
    ScratchDir dir;
    auto requests = writeAndRead(dir.file("strings.rib"), [&] {
        // RtToken is a pointer to non-const char, hence the arrays. "string type" has no class and
        // "constant" is given for the other, so one string each is enough for five points.
        char idToken[] = "vertex integer id", typeToken[] = "string type",
             spaceToken[] = "constant string widthspace";
        RtToken tokens[] = {RI_P, idToken, typeToken, spaceToken};
        // Each pointer leads to an array of the type its token declares: floats, ints, or pointers
        // to characters. A wrong pairing would not be caught by the compiler, as RtPointer carries
        // no type.
        RtPointer parms[] = {p.data(), ids, type, space};
        RiPointsV(npoints, 4, tokens, parms);
    });
    auto points = requestsNamed(requests, "Points");
    ASSERT_EQ(points.size(), 1u);
    // The lookup uses the bare name, without the class and type that the token carried.
    EXPECT_EQ(points[0]->find("id")->value.ints, std::vector<int>({10, 11, 12, 13, 14}));
    EXPECT_EQ(points[0]->find("type")->value.strings, std::vector<std::string>({"sphere"}));
    EXPECT_EQ(points[0]->find("widthspace")->value.strings, std::vector<std::string>({"world"}));
}

TEST(RiSizing, BadTokensAreReportedAndLeftOutTheRestIsWritten)
{
    // In order: a class without a type, an undeclared name, a zero array length, an unclosed
    // bracket, an unknown class, an unknown type, and too many words.
    const char* bad[] = {"vertex velocity", "unknownname", "float[0] zero", "float[2 open",
                         "bogusclass float x", "vertex colour c", "a b c d"};
    std::vector<float> data(3 * npoints, 2.0f);
    ScratchDir dir;
    for (const char* token : bad) {
        CapturedErrors errors;
        auto requests = writeAndRead(dir.file("bad.rib"), [&] {
            // The bad token stands between two good ones, so finding "Cs" in the output shows that
            // the list is processed to its end.
            RtToken tokens[] = {RI_P, const_cast<RtToken>(token), RI_CS};
            RtPointer parms[] = {data.data(), data.data(), data.data()};
            RiPointsV(npoints, 3, tokens, parms);
        });
        ASSERT_EQ(errors.messages().size(), 1u) << token;
        // Only the start, with the call and the token, is fixed; the reason that follows may vary.
        EXPECT_EQ(errors.messages()[0].rfind(std::string("RiPointsV: \"") + token + "\": ", 0), 0u)
            << errors.messages()[0];
        auto points = requestsNamed(requests, "Points");
        ASSERT_EQ(points.size(), 1u);
        ASSERT_EQ(points[0]->params.size(), 2u) << token;
        EXPECT_EQ(points[0]->params[0].token, "P");
        EXPECT_EQ(points[0]->params[1].token, "Cs");
    }
}

TEST(RiSizing, MalformedDeclareIsReportedAndTheNameStaysUnknown)
{
    CapturedErrors errors;
    ScratchDir dir;
    std::vector<float> data(3 * npoints, 0.0f);
    auto requests = writeAndRead(dir.file("declare.rib"), [&] {
        // A null result signals the failed declaration. The name must not be half registered, so
        // using it below produces the second message.
        EXPECT_EQ(RiDeclare(const_cast<char*>("thing"), const_cast<char*>("vertex sparkle")), nullptr);
        RtToken tokens[] = {RI_P, const_cast<RtToken>("thing")};
        RtPointer parms[] = {data.data(), data.data()};
        RiPointsV(npoints, 2, tokens, parms);
    });
    ASSERT_EQ(errors.messages().size(), 2u);
    EXPECT_EQ(errors.messages()[0], "RiDeclare: \"thing\": unknown type \"sparkle\"");
    EXPECT_EQ(errors.messages()[1], "RiPointsV: \"thing\": unknown token");
    // The rejected declaration must not reach the file either, where a reader would meet the
    // unknown type again.
    EXPECT_TRUE(requestsNamed(requests, "Declare").empty());
}

} // namespace
