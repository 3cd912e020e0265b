// Every reference cache reads back exactly as its .json says, through the same report pcache prints.
#include <gtest/gtest.h>

// GCC 12 reports a false maybe-uninitialized inside <regex>'s std::function use when optimising.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <regex>
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

#include <cctype>

#include "report.h"
#include "test_support.h"

using namespace partio_test;

namespace {

// The JSON text in one layout: no whitespace outside strings, and escapes of printable ASCII and
// of newline, tab and return written one way, so the files' layout does not matter.
std::string canonicalLayout(const std::string& json)
{
    std::string out;
    bool inString = false;
    for (size_t i = 0; i < json.size(); ++i) {
        const char c = json[i];
        if (!inString) {
            if (c == '"') inString = true;
            if (!std::isspace(static_cast<unsigned char>(c))) out += c;
            continue;
        }
        if (c == '"') inString = false;
        if (c != '\\' || i + 1 >= json.size()) {
            out += c;
            continue;
        }
        if (json[i + 1] == 'u' && i + 5 < json.size() && json.compare(i + 2, 2, "00") == 0) {
            const int code = std::stoi(json.substr(i + 4, 2), nullptr, 16);
            const char* named = code == '\n' ? "\\n" : code == '\t' ? "\\t" : code == '\r' ? "\\r" : nullptr;
            if (named || (code >= 0x20 && code < 0x7f && code != '"' && code != '\\')) {
                out += named ? std::string(named) : std::string(1, char(code));
                i += 5;
                continue;
            }
        }
        out += json.substr(i, 2);
        ++i;
    }
    return out;
}

// Drops the reference-only members. Where the expected reading was corrected, message wording is
// not part of the contract, so both sides lose their stderr/stdout texts; where a family's wording
// never is, only whether there was a message stays.
std::string comparable(const std::string& json, bool corrected, bool messageWording)
{
    std::string out = std::regex_replace(json, std::regex("\n  \"(corrected|note)\": \"([^\"\\\\]|\\\\.)*\","), "");
    if (corrected) out = std::regex_replace(out, std::regex("\"(stderr|stdout)\": \"([^\"\\\\]|\\\\.)*\""), "\"$1\": \"\"");
    if (!messageWording)
        out = std::regex_replace(out, std::regex("\"(stderr|stdout)\": \"([^\"\\\\]|\\\\.)+\""), "\"$1\": \"(message)\"");
    return canonicalLayout(out);
}

class ReferenceFile : public ::testing::TestWithParam<ReferenceCase> {};

TEST_P(ReferenceFile, ReadAndHeadersMatchJson)
{
    const std::string path = GetParam().path();
    const std::string expected = readFile(path + ".json");
    const bool corrected = expected.find("\n  \"corrected\":") != std::string::npos;
    bool ok = false;
    std::string actual = pcache::jsonReport(path, ok);
    // Our messages also name the file ("Partio: <path>: ..."); the wording after it must match.
    const std::string fileNamed = "Partio: " + path + ": ";
    for (size_t at; (at = actual.find(fileNamed)) != std::string::npos;) actual.replace(at, fileNamed.size(), "Partio: ");
    EXPECT_EQ(comparable(actual, corrected, GetParam().messageWording),
              comparable(expected, corrected, GetParam().messageWording));
}

// readHeaders must agree with read on count and records wherever read succeeds.
TEST_P(ReferenceFile, HeadersAgreeWithRead)
{
    const std::string path = GetParam().path();
    std::ostringstream quiet;
    Partio::ParticlesDataMutable* data = Partio::read(path.c_str(), false, quiet);
    Released releaseData{data};
    if (!data) GTEST_SKIP() << "not readable";
    Partio::ParticlesInfo* header = Partio::readHeaders(path.c_str(), false, quiet);
    Released releaseHeader{header};
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->numParticles(), data->numParticles());
    ASSERT_EQ(header->numAttributes(), data->numAttributes());
    for (int i = 0; i < data->numAttributes(); ++i) {
        Partio::ParticleAttribute a, b;
        ASSERT_TRUE(data->attributeInfo(i, a));
        ASSERT_TRUE(header->attributeInfo(i, b));
        EXPECT_EQ(a.name, b.name);
        EXPECT_EQ(a.type, b.type);
        EXPECT_EQ(a.count, b.count);
        EXPECT_EQ(a.attributeIndex, b.attributeIndex);
    }
    EXPECT_EQ(header->numFixedAttributes(), data->numFixedAttributes());
}

std::string testName(const ::testing::TestParamInfo<ReferenceCase>& info) { return caseName(info.param); }

INSTANTIATE_TEST_SUITE_P(PartioReference, ReferenceFile, ::testing::ValuesIn(referenceCases("partio", true)), testName);
INSTANTIATE_TEST_SUITE_P(HoudiniReference, ReferenceFile, ::testing::ValuesIn(readableCases("houdini", true)), testName);
#if !defined(PARTIO_READS_SC)
TEST(HoudiniContainers, BuildWithoutBloscRefusesThemNamingTheFile)
{
    int containers = 0;
    for (const ReferenceCase& c : referenceCases("houdini", true)) {
        if (c.name.size() < 3 || c.name.compare(c.name.size() - 3, 3, ".sc") != 0) continue;
        ++containers;
        for (bool headersOnly : {false, true}) {
            std::ostringstream errors;
            Partio::ParticlesInfo* read = headersOnly ? Partio::readHeaders(c.path().c_str(), true, errors)
                                                      : Partio::read(c.path().c_str(), true, errors);
            EXPECT_EQ(read, nullptr) << c.name;
            if (read) read->release();
            EXPECT_EQ(errors.str(), "Partio: " + c.path() + ": this build reads no .sc files (blosc was not found when it was configured)\n");
        }
    }
    EXPECT_GT(containers, 0);
}
#endif
#if defined(PARTIO_READS_VDB)
// Their messages' wording is not part of the readings.
INSTANTIATE_TEST_SUITE_P(VdbReference, ReferenceFile, ::testing::ValuesIn(referenceCases("vdb-points", false)), testName);
#endif

} // namespace
