// Encoded (binary) RIB: every code read as the ASCII it stands for, in both
// integer readings; faults placed by byte offset with parsing going on.
#include "ri_test_support.h"
#include "rib_encoder.h"

#include <climits>

#include <gtest/gtest.h>

namespace {

// Parses text, failing the test on syntax errors.
std::vector<RibRequest> parseClean(const std::string& text, RibIntegerSign sign = RibIntegerSign::Unsigned)
{
    RibSetIntegerSign(sign);
    std::vector<std::string> errors;
    auto requests = RibParseText(text, "scene.rib", &errors);
    RibSetIntegerSign(RibIntegerSign::Unsigned);
    EXPECT_TRUE(errors.empty()) << errors.front();
    return requests;
}

TEST(RibBinaryRead, EveryCodeReadsAsTheAsciiItStandsFor)
{
    // Input in hexBytes notation; the ASCII reading with unsigned short
    // integers, and with sign-extended ones where that differs.
    struct Case {
        const char* input;
        const char* ascii;
        const char* signedAscii;
    } cases[] = {
        {"<CC 00 96 46 6F 72 6D 61 74 A6 00 81 02 80 81 01 68 A4 3F 80 00 00>", "Format 640 360 1", nullptr},
        {"Format <81 01 40 80 F0> 1", "Format 320 240 1", "Format 320 -16 1"},
        {"R <80 00 80 7F 80 80 80 FF>", "R 0 127 128 255", "R 0 127 -128 -1"},
        {"R <81 01 00 81 7F FF 81 FF FF>", "R 256 32767 65535", "R 256 32767 -1"},
        {"R <82 01 86 A0 82 FF FF FF>", "R 100000 16777215", "R 100000 -1"},
        {"R <83 FF FF FF FF 83 FF FF FF 7F 83 80 00 00 00 83 7F FF FF FF>",
         "R -1 -129 -2147483648 2147483647", nullptr},
        {"R <84 80 85 01 80 85 00 1A 86 00 01 80 87 00 00 01 80>", "R 0.5 1.5 0.1015625 1.5 1.5",
         "R -0.5 1.5 0.1015625 1.5 1.5"},
        {"R <88 40 89 80 00 8A 01 80 00 8B 00 01 80 00>", "R 0.0009765625 0.5 1.5 1.5", "R 0.0009765625 -0.5 1.5 1.5"},
        {"R <8C 80 8D 80 00 8E 80 00 00 8F 03 80 00 00>", "R 7.62939453125e-06 0.001953125 0.5 3.5",
         "R -7.62939453125e-06 -0.001953125 -0.5 3.5"},
        {"R <84 FF 87 FF FF FF 00 8F FF 80 00 00>", "R 0.99609375 16777215.0 255.5", "R -0.00390625 -1.0 -0.5"},
        {"R <A4 3F 80 00 00 A4 BF 80 00 00 A4 43 B4 00 00 A4 3D CC CC CD>", "R 1.0 -1.0 360.0 0.1", nullptr},
        {"R <A4 80 00 00 00 A4 7F 80 00 00 A4 00 00 00 01>", "R -0.0 inf 1.40129846e-45", nullptr},
        {"R <A5 3F B9 99 99 99 99 99 9A A5 7E 37 E4 3C 88 00 75 9C A5 01 A5 6E 1F C2 F8 F3 59>",
         "R 0.1 inf 0.0", nullptr},
        {"R <C8 00 C8 01 80 00 00 00 C8 02 7F 80 00 00 00 00 00 01 CB 00 00 00 01 3F C0 00 00>",
         "R [] [-0.0] [inf 1.40129846e-45] [1.5]", nullptr},
        {"R <90 93 62 61 7A A0 03 62 61 7A A3 00 00 00 01 71>", "R \"\" \"baz\" \"baz\" \"q\"", nullptr},
        {"R <94 22 5C 0A FF>", "R \"\\\"\\\\\\n\\377\"", nullptr},
        // String definitions: 1- and 2-byte numbers share one table; operands
        // may be encoded, referenced or ASCII quoted; a redefinition replaces.
        {"<CD 01 97>plastic<CE 01 2C>\"Kd\"Surface <CF 01 D0 01 2C> [1]", "Surface \"plastic\" \"Kd\" [1]", nullptr},
        {"<CD 05 91 61 CC 03 CF 05>R <D0 00 05 CD 05 91 62 CF 05 A6 03>", "R \"a\" \"b\"\na", nullptr},
        // Definitions are allowed between any two tokens, inside arrays too.
        {"R [<80 01 CD 00 90 80 02>] \"t\" <CD 00 90> [\"x\" <CF 00>]", "R [1 2] \"t\" [\"x\" \"\"]", nullptr},
        // Brackets, ASCII and encoded numbers mix; a float among integers makes floats.
        {"R <5B 80 20 80 20 5D 5B 80 01 A4 40 20 00 00 5D>[1 <80 02>]", "R [32 32] [1 2.5] [1 2]", nullptr},
        // A request code may be redefined; an encoded token ends an ASCII word.
        {"<CC 00 91>R<A6 00 CC 00 91>S<A6 00>Sphere<80 01>", "R\nS\nSphere 1", nullptr},
        // Comments are ASCII lines between encoded tokens; newlines in operands are not lines.
        {"<CC 07 96>Sphere<A6 07 80 01 A4 41 0A 00 00># note\n<80 01 80 02>", "Sphere 1 8.625 1 2\n# note",
         nullptr},
        // 0377 at a token start ends the input, in ASCII as in encoded data.
        {"Sphere 1 -1 1 360 <FF> Sphere 2 -2 2 360", "Sphere 1 -1 1 360", nullptr},
        {"R <93 FF FF FF A4 FF 00 00 00>", "R \"\\377\\377\\377\" -1.70141183e+38", nullptr},
    };
    for (const Case& c : cases) {
        std::string input = hexBytes(c.input);
        EXPECT_EQ(canonicalRequests(parseClean(input)), canonicalRequests(parseClean(c.ascii))) << c.input;
        std::string signedAscii = c.signedAscii ? c.signedAscii : c.ascii;
        EXPECT_EQ(canonicalRequests(parseClean(input, RibIntegerSign::Signed)),
                  canonicalRequests(parseClean(signedAscii)))
            << c.input << " (signed)";
    }
}

TEST(RibBinaryRead, FaultsNameTheByteOffsetAndParsingGoesOn)
{
    // Each body sits between "WorldBegin\n" (11 bytes) and "\nWorldEnd\n" unless
    // the fault takes the rest of the input.
    struct Case {
        const char* body;
        const char* message;
        bool takesTheRest;
    } cases[] = {
        {"Sphere <A7> 1", "scene.rib: byte 18: Sphere: reserved code 0247", false},
        {"Sphere 1 <D1>", "scene.rib: byte 20: Sphere: reserved code 0321", false},
        {"Sphere <A6 07>", "scene.rib: byte 18: Sphere: request code 7 was never defined", false},
        {"Surface <CF 09>", "scene.rib: byte 19: Surface: string 9 was never defined", false},
        {"Surface <D0 01 00>", "scene.rib: byte 19: Surface: string 256 was never defined", false},
        {"Sphere <CC 01 80 01>", "scene.rib: byte 18: Sphere: code 0314 is not followed by a string", false},
        {"Sphere <CD 01 A4 00 00 00 00>", "scene.rib: byte 18: Sphere: code 0315 is not followed by a string", false},
        {"Sphere <CC 01 97>Foo Bar", "scene.rib: byte 18: Sphere: request code 1: \"Foo Bar\" is not a request name", false},
        {"Sphere <CC 01 90>", "scene.rib: byte 18: Sphere: request code 1: \"\" is not a request name", false},
        {"Sphere <CC 01 93>nan", "scene.rib: byte 18: Sphere: request code 1: \"nan\" is not a request name", false},
        {"Sphere 1 <A4 3F 80>", "scene.rib: byte 20: Sphere: code 0244 is cut short by the end of the input", true},
        {"Sphere 1 <A5 3F 80 00 00 00>", "scene.rib: byte 20: Sphere: code 0245 is cut short", true},
        {"Sphere <83 00>", "scene.rib: byte 18: Sphere: code 0203 is cut short", true},
        {"Points \"P\" <C9 01>", "scene.rib: byte 22: Points: code 0311 is cut short", true},
        {"Surface <A3 FF FF FF FF 41>",
         "scene.rib: byte 19: Surface: string of 4294967295 bytes runs past the end of the input (1 bytes left)", true},
        {"Points \"P\" <CB 40 00 00 00 00 00 00 00>",
         "scene.rib: byte 22: Points: array of 1073741824 floats runs past the end of the input (4 bytes left)", true},
        {"Points \"P\" [<C8 00>]", "scene.rib: byte 23: Points: nested \"[\"", false},
        {"Surface \"a\" \"b\" <80 01 80 02>", "scene.rib:2: Surface: parameter list expects a token string", false},
        // Lines are counted in the ASCII parts only: the 0x0A in the float is data.
        {"Sphere <A4 41 0A 00 00> $", "scene.rib:2: Sphere: unexpected word \"$\"", false},
        {"<CC 00 96>Points<A6 00> \"P\"", "scene.rib: byte 20: Points: parameter \"P\" has no value", false},
    };
    for (const Case& c : cases) {
        std::string text = "WorldBegin\n" + hexBytes(c.body) + (c.takesTheRest ? "" : "\nWorldEnd\n");
        std::vector<std::string> errors;
        auto requests = RibParseText(text, "scene.rib", &errors);
        ASSERT_EQ(errors.size(), 1u) << c.body;
        EXPECT_EQ(errors[0].rfind(c.message, 0), 0u) << c.body << ": " << errors[0];
        std::string expected = c.takesTheRest ? "WorldBegin\n" : "WorldBegin\nWorldEnd\n";
        EXPECT_EQ(canonicalRequests(requests), expected) << c.body;
    }
}

TEST(RibBinaryRead, RequestCodesAndStringsBelongToOneInput)
{
    // A second parse starts with empty tables.
    std::string defining = hexBytes("<CC 00 96>Sphere<CD 00 90>");
    parseClean(defining);
    std::vector<std::string> errors;
    RibParseText(hexBytes("<A6 00>"), "next.rib", &errors);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "next.rib: byte 0: request code 0 was never defined");
}

TEST(RibBinaryWrite, IntegersReadTheSameWithEitherSignReading)
{
    for (int value : {0, 1, 127, 128, 255, 256, 32767, 32768, 65535, 65536, 8388607, 8388608, 16777215, 16777216,
                      INT_MAX, -1, -128, -129, -32768, -32769, -8388608, -8388609, INT_MIN}) {
        std::string bytes = "R ";
        RibEncoder::appendInteger(bytes, value);
        for (RibIntegerSign sign : {RibIntegerSign::Unsigned, RibIntegerSign::Signed}) {
            auto requests = parseClean(bytes, sign);
            ASSERT_EQ(requests.size(), 1u);
            ASSERT_TRUE(requests[0].args.at(0).integral) << value;
            EXPECT_EQ(requests[0].args[0].ints.at(0), value);
        }
    }
}

TEST(RibBinaryWrite, RequestsByCodeAndRepeatedStringsDefinedOnce)
{
    RibEncoder encoder;
    std::string out;
    encoder.appendText(out, "Points \"P\" [1.5]\n");
    encoder.appendText(out, "Points \"P\" [2.5]\n");
    encoder.appendText(out, "  Points \"P\" [3 4] # done\n");
    EXPECT_EQ(out, hexBytes("<CC 00 96>Points<A6 00 91>P<C8 01 3F C0 00 00>"
                            "<A6 00 CD 00 91>P<CF 00 C8 01 40 20 00 00>"
                            "<A6 00 CF 00 5B 80 03 80 04 5D># done\n"));
    EXPECT_EQ(canonicalRequests(parseClean(out)),
              canonicalRequests(parseClean("Points \"P\" [1.5]\nPoints \"P\" [2.5]\nPoints \"P\" [3 4] # done\n")));
}

TEST(RibBinaryWrite, PastTheCodeAndStringNumberLimitsItStillReadsBack)
{
    // 300 request names (more than the 256 codes) and 300 repeated strings
    // (string numbers past one byte).
    std::string ascii;
    for (int i = 0; i < 300; ++i)
        ascii += "Request" + std::to_string(i) + " \"s" + std::to_string(i) + "\" \"s" + std::to_string(i) + "\" [1]\n";
    ascii += ascii;
    RibEncoder encoder;
    std::string encoded;
    encoder.appendText(encoded, ascii);
    EXPECT_NE(encoded.find(hexBytes("<D0 01 2B>")), std::string::npos); // string number 299, referenced
    EXPECT_EQ(canonicalRequests(parseClean(encoded)), canonicalRequests(parseClean(ascii)));
}

} // namespace
