// The RIB lexer and parser: number and string forms, comments, requests over
// several lines, parameter lists, and syntax errors with their location.
#include "rib_parser.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Without an error vector from the caller, errors go to a local one that must stay empty, so a
// test of valid input fails with the parser's first message. A test that passes its own vector
// judges the errors itself.
std::vector<RibRequest> parse(const std::string& text, std::vector<std::string>* errors = nullptr)
{
    std::vector<std::string> local;
    auto requests = RibParseText(text, "scene.rib", errors ? errors : &local);
    if (!errors) {
        EXPECT_TRUE(local.empty()) << local.front();
    }
    return requests;
}

TEST(RibParser, NumbersInEveryForm)
{
    // Three cases look plainer than they are: "3000000000" is above the int maximum of 2147483647
    // and "-0" has no int form that keeps its sign, so both are expected as floats only. "1e-50"
    // is below the smallest float and must become 0 rather than an error.
    struct Case {
        const char* text;
        float value;
        bool integral;
    } cases[] = {
        {"12", 12.0f, true},        {"-3", -3.0f, true},       {"+4", 4.0f, true},
        {"1.", 1.0f, false},        {".5", 0.5f, false},       {"-.5e-3", -0.0005f, false},
        {"1e10", 1e10f, false},     {"1E+5", 1e5f, false},     {"+.25", 0.25f, false},
        {"007", 7.0f, true},        {"3000000000", 3e9f, false}, {"1e-50", 0.0f, false},
        {"-0", -0.0f, false},       {"-0.0", -0.0f, false},
    };
    for (const Case& c : cases) {
        // The number appears bare and in brackets, so "Req 12 [12]" must give a Number and then a
        // NumberArray with the same value.
        auto requests = parse(std::string("Req ") + c.text + " [" + c.text + "]");
        ASSERT_EQ(requests.size(), 1u) << c.text;
        const RibRequest& r = requests[0];
        ASSERT_EQ(r.args.size(), 2u) << c.text;
        EXPECT_EQ(r.args[0].kind, RibValue::Number) << c.text;
        EXPECT_EQ(r.args[0].floats.at(0), c.value) << c.text;
        // -0.0f equals 0.0f under ==, so the comparison above would not notice a lost minus sign.
        EXPECT_EQ(std::signbit(r.args[0].floats.at(0)), std::signbit(c.value)) << c.text;
        EXPECT_EQ(r.args[0].integral, c.integral) << c.text;
        EXPECT_EQ(r.args[1].kind, RibValue::NumberArray) << c.text;
        EXPECT_EQ(r.args[1].floats.at(0), c.value) << c.text;
        if (c.integral) {
            EXPECT_EQ(r.args[0].ints.at(0), int(c.value)) << c.text;
        }
    }
}

TEST(RibParser, StringEscapes)
{
    // The parser sees single backslashes here. An octal escape takes at most three digits: \101 is
    // "A", while \0123 is \012 (a newline) followed by a plain "3". The unknown escape \q loses
    // its backslash, and a backslash before a line end removes both.
    auto requests = parse("Surface \"a\\nb\\tc\\\\d\\\"e\\101\\0123\\q\\\nf\"");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].args.at(0).strings.at(0), "a\nb\tc\\d\"eA\n3qf");
}

TEST(RibParser, CommentsRequestsAcrossLinesAndParameterLists)
{
    const char* text =
        "##RenderMan RIB\n"
        "# a comment\n"
        "Display \"out.tif\" \"file\" \"rgba\" \"quantize\" [0 255 0 255]\n"
        "Points \"P\" [0 0 0\n"
        "  # inside a request\n"
        "  1 1 1] \"vertex color Cd\"\n"
        "  [1 0 0 0 1 0]\n"
        "Option \"searchpath\" \"procedural\" [\"/a:/b\"]\n"
        "Procedural \"DynamicLoad\" [\"lib\" \"--file x\"] [-1 1 -1 1 -1 1]\n"
        "Custom 1 \"mode\" \"x\" [2] \"y\" [\"z\"]\n";
    auto r = parse(text);
    ASSERT_EQ(r.size(), 8u);
    EXPECT_EQ(r[0].name, "##");
    EXPECT_EQ(r[0].text, "RenderMan RIB");
    EXPECT_EQ(r[1].name, "#");
    EXPECT_EQ(r[1].text, " a comment");
    EXPECT_EQ(r[2].name, "Display");
    // The three leading strings are arguments; "quantize" starts the parameter list because an
    // array follows it.
    EXPECT_EQ(r[2].args.size(), 3u);
    ASSERT_EQ(r[2].params.size(), 1u);
    EXPECT_EQ(r[2].params[0].token, "quantize");
    EXPECT_EQ(r[3].name, "Points");
    EXPECT_EQ(r[3].line, 4);
    // Lookup is by the bare name, the last word of the inline declaration "vertex color Cd".
    ASSERT_NE(r[3].find("Cd"), nullptr);
    EXPECT_EQ(r[3].find("Cd")->value.floats.size(), 6u);
    EXPECT_EQ(r[3].find("P")->value.floats.size(), 6u);
    EXPECT_EQ(r[4].name, "#"); // the comment inside the request follows it
    EXPECT_EQ(r[5].name, "Option");
    ASSERT_EQ(r[5].args.size(), 1u);
    ASSERT_EQ(r[5].params.size(), 1u);
    EXPECT_EQ(r[5].params[0].value.strings.at(0), "/a:/b");
    EXPECT_EQ(r[6].name, "Procedural");
    // Here a string followed by an array is not a parameter: "DynamicLoad", its string array and
    // the bound are all arguments.
    EXPECT_EQ(r[6].args.size(), 3u);
    EXPECT_TRUE(r[6].params.empty());
    EXPECT_EQ(r[7].name, "Custom");
    // For a name such as Custom, 1 and "mode" are arguments because "mode" is followed by another
    // string; "x" and "y" each have an array and become parameters.
    EXPECT_EQ(r[7].args.size(), 2u);
    EXPECT_EQ(r[7].params.size(), 2u);
}

TEST(RibParser, SyntaxErrorsNameFileLineAndRequestAndParsingGoesOn)
{
    // Each text has one faulty request and two good ones. The unterminated string comes last
    // because it swallows the rest of the input, whereas an unclosed array must stop before the
    // next request name.
    struct Case {
        const char* text;
        const char* message;
    } cases[] = {
        {"WorldBegin\nPoints \"P\" [1 2 3\nWorldEnd\n", "scene.rib:2: Points: array not closed by \"]\""},
        {"WorldBegin\nPoints \"P\" [1 \"a\"]\nWorldEnd\n", "scene.rib:2: Points: array mixes numbers and strings"},
        {"WorldBegin\nPoints \"P\" [1.2.3]\nWorldEnd\n", "scene.rib:2: Points: bad number \"1.2.3\""},
        {"WorldBegin\nPoints \"P\" [[1]]\nWorldEnd\n", "scene.rib:2: Points: nested \"[\""},
        {"WorldBegin\nPoints \"P\" [1] \"Cs\"\nWorldEnd\n", "scene.rib:2: Points: parameter \"Cs\" has no value"},
        {"WorldBegin\nPoints \"P\" [1] \"Cs\" [2] [3]\nWorldEnd\n", "scene.rib:2: Points: parameter list expects a token string, not a value"},
        {"WorldBegin\nPoints \"P\" ]\nWorldEnd\n", "scene.rib:2: Points: \"]\" without \"[\""},
        {"12 [3]\nWorldBegin\nWorldEnd\n", "scene.rib:1: value outside a request"},
        {"WorldBegin\nSphere 1 $ 2\nWorldEnd\n", "scene.rib:2: Sphere: unexpected word \"$\""},
        {"WorldBegin\nSphere 1 \x01 2\nWorldEnd\n", "scene.rib:2: Sphere: unexpected byte 1"},
        {"WorldBegin\nWorldEnd\nSurface \"never closed\n", "scene.rib:3: Surface: string not terminated"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> errors;
        auto requests = parse(c.text, &errors);
        // One fault gives one message: "12 [3]" holds two stray values but is reported once. The
        // assertion also guards errors[0] below.
        ASSERT_EQ(errors.size(), 1u) << c.text;
        EXPECT_NE(errors[0].find(c.message), std::string::npos) << errors[0];
        // The faulty request is dropped whole, not returned with the arguments read so far.
        ASSERT_EQ(requests.size(), 2u) << c.text;
        EXPECT_EQ(requests[0].name, "WorldBegin");
        EXPECT_EQ(requests[1].name, "WorldEnd");
    }
}

} // namespace
