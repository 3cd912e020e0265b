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

#include "report.h"
#include "test_support.h"

using namespace partio_test;

namespace {

// Drops the reference-only members; where the expected reading was corrected, message wording is
// not part of the contract, so both sides lose their stderr/stdout texts.
std::string comparable(const std::string& json, bool corrected)
{
    std::string out = std::regex_replace(json, std::regex("\n  \"(corrected|note)\": \"([^\"\\\\]|\\\\.)*\","), "");
    if (corrected) out = std::regex_replace(out, std::regex("\"(stderr|stdout)\": \"([^\"\\\\]|\\\\.)*\""), "\"$1\": \"\"");
    return out;
}

class ReferenceFile : public ::testing::TestWithParam<ReferenceCase> {};

TEST_P(ReferenceFile, ReadAndHeadersMatchJson)
{
    const std::string path = GetParam().path();
    const std::string expected = readFile(path + ".json");
    const bool corrected = expected.find("\n  \"corrected\":") != std::string::npos;
    bool ok = false;
    const std::string actual = pcache::jsonReport(path, ok);
    EXPECT_EQ(comparable(actual, corrected), comparable(expected, corrected));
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

std::string caseName(const ::testing::TestParamInfo<ReferenceCase>& info) { return referenceCaseName(info.param); }

INSTANTIATE_TEST_SUITE_P(PartioReference, ReferenceFile, ::testing::ValuesIn(referenceCases({"partio"})), caseName);
INSTANTIATE_TEST_SUITE_P(HoudiniReference, ReferenceFile, ::testing::ValuesIn(referenceCases({"houdini"})), caseName);

} // namespace
