// Every writable format, plain and ".gz": write a sample set, read it back, compare what the format keeps.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <sstream>

#include "test_support.h"

using namespace partio_test;

namespace {

// Round-trips a generated particle set through each listed format, once under the plain name and
// once with ".gz" added. The test builds the set with makeSample, writes it, checks the raw bytes
// for gzip, then reads the same path back. Attributes are looked up by name on both sides and
// passed to expectSame, which judges them by the flags in the format's row. A new format needs
// just a row in the table, but its flags also decide whether the sample gets strings and fixed
// attributes at all.
struct Format {
    const char* extension;
    bool exact;           // binary floats come back bit for bit; text keeps 6 significant digits
    bool gzipOutput;      // ".gz" names give gzip bytes (prt and bin always write plain files)
    bool keepsStrings;    // INDEXEDSTR attributes and their tables survive
    bool keepsFixed;      // fixed attributes survive
    // An empty list stands for all attributes of the sample; the test then fills the names in from
    // the sample itself.
    std::vector<std::string> kept;  // attributes of the sample that come back, by name
};

// Must stay above `formats`, whose rows copy it during start-up in order of definition. `state` is
// absent because the rows using this list have keepsStrings false, so their sample has no such
// attribute.
const std::vector<std::string> core = {"position", "velocity", "id", "radiusPP", "rgbPP", "opacityPP"};

const Format formats[] = {
    {"bgeo", true, true, true, true, {}},
    {"bhclassic", true, true, true, true, {}},
    {"itbl", true, true, true, true, {}},
    {"atbl", true, true, true, true, {}},
    {"geo", false, true, true, false, {}},
    {"hclassic", false, true, true, false, {}},
    {"pda", false, true, false, false, core},
    {"pdb", true, true, false, false, core},
    {"pdb32", true, true, false, false, core},
    {"pdb64", true, true, false, false, core},
    {"pdc", true, true, false, false, core},
    {"prt", true, false, false, false, core},
    {"bin", true, false, false, false, {"position", "velocity", "id"}},
    {"ptc", true, true, false, false, {"position", "velocity", "radiusPP", "rgbPP", "opacityPP"}},
    {"ptf", true, true, false, false, {"position", "velocity", "radiusPP", "rgbPP", "opacityPP"}},
};

// Widens to double, which holds each 32-bit int and float exactly, so one comparison serves all
// types. For INDEXEDSTR the value is the index into the string table, not the text.
double valueAt(const Partio::ParticlesData& p, const Partio::ParticleAttribute& a, int particle, int component)
{
    if (a.type == Partio::INT || a.type == Partio::INDEXEDSTR) return p.data<int>(a, particle)[component];
    return p.data<float>(a, particle)[component];
}

// A failed ASSERT here leaves this helper alone; the calling test goes on with its next attribute.
void expectSame(const Partio::ParticlesData& written, const Partio::ParticlesData& back, const Format& format,
                const std::string& name)
{
    Partio::ParticleAttribute a, b;
    ASSERT_TRUE(written.attributeInfo(name.c_str(), a)) << name;
    ASSERT_TRUE(back.attributeInfo(name.c_str(), b)) << format.extension << " lost " << name;
    ASSERT_EQ(b.count, a.count) << format.extension << " " << name;
    for (int i = 0; i < written.numParticles(); ++i)
        for (int c = 0; c < a.count; ++c) {
            // Where the file holds floats, the expected int takes the same rounding: particle 18
            // has id 18000047, above 2^24, so it is compared as 18000048.
            double expected = valueAt(written, a, i, c), actual = valueAt(back, b, i, c);
            // A format without integer channels (pdc) stores ints as floats.
            if (a.type == Partio::INT && b.type == Partio::FLOAT) expected = double(float(expected));
            if (format.exact) {
                EXPECT_EQ(actual, expected) << format.extension << " " << name << "[" << i << "][" << c << "]";
            } else {
                // Rounding to 6 significant digits is off by at most 5e-6 of the value: 1/3 comes
                // back as 0.333333, an error of 3.3e-7 where 1.7e-6 is allowed. The added 1e-30
                // keeps the bound above zero when the expected value is 0.
                EXPECT_NEAR(actual, expected, 5e-6 * std::fabs(expected) + 1e-30)
                    << format.extension << " " << name << "[" << i << "][" << c << "]";
            }
        }
    // Equal indices say nothing about the text behind them, so the tables are compared whole,
    // including the entry no particle uses.
    if (format.keepsStrings && a.type == Partio::INDEXEDSTR) {
        EXPECT_EQ(back.indexedStrs(b), written.indexedStrs(a));
    }
}

class RoundTrip : public ::testing::TestWithParam<Format> {};

TEST_P(RoundTrip, WriteThenReadKeepsValues)
{
    const Format& format = GetParam();
    for (const char* suffix : {"", ".gz"}) {
        SCOPED_TRACE(std::string(format.extension) + suffix);
        Partio::ParticlesDataMutable* sample = makeSample(20, format.keepsStrings, format.keepsFixed);
        Released releaseSample{sample};
        const std::string path = scratchDir() + "/roundtrip." + format.extension + suffix;
        std::ostringstream errors;
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        Partio::write(path.c_str(), *sample, false, true, errors);
        testing::internal::GetCapturedStdout();
        testing::internal::GetCapturedStderr();

        const std::string bytes = readFile(path);
        // readFile gives an empty string for a file it cannot open, so a write that left nothing
        // stops here with the writer's messages.
        ASSERT_FALSE(bytes.empty()) << errors.str();
        const bool isGzip = bytes.size() > 2 && bytes[0] == '\x1f' && bytes[1] == '\x8b';
        EXPECT_EQ(isGzip, *suffix && format.gzipOutput);

        Partio::ParticlesDataMutable* back = Partio::read(path.c_str(), true, errors);
        // Placed before the null check so that the set is released when an ASSERT below returns
        // early; Released ignores null.
        Released releaseBack{back};
        ASSERT_NE(back, nullptr) << errors.str();
        ASSERT_EQ(back->numParticles(), sample->numParticles());
        std::vector<std::string> kept = format.kept;
        if (kept.empty())
            for (int i = 0; i < sample->numAttributes(); ++i) {
                Partio::ParticleAttribute a;
                sample->attributeInfo(i, a);
                kept.push_back(a.name);
            }
        for (const std::string& name : kept) expectSame(*sample, *back, format, name);

        if (format.keepsFixed) {
            ASSERT_EQ(back->numFixedAttributes(), sample->numFixedAttributes());
            for (int i = 0; i < sample->numFixedAttributes(); ++i) {
                Partio::FixedAttribute a, b;
                sample->fixedAttributeInfo(i, a);
                ASSERT_TRUE(back->fixedAttributeInfo(a.name.c_str(), b)) << a.name;
                EXPECT_EQ(b.type, a.type);
                ASSERT_EQ(b.count, a.count);
                // Ints, floats and string indices all take 4 bytes, so count * 4 bytes cover the
                // value whatever its type. A bitwise match is fair because the formats with
                // keepsFixed are all exact ones.
                EXPECT_EQ(0, std::memcmp(back->fixedData<int>(b), sample->fixedData<int>(a), size_t(a.count) * 4)) << a.name;
                EXPECT_EQ(back->fixedIndexedStrs(b), sample->fixedIndexedStrs(a));
            }
        }
    }
}

// Names each case after its extension, which works because the extensions are unique and purely
// alphanumeric, as gtest requires.
INSTANTIATE_TEST_SUITE_P(PartioFormats, RoundTrip, ::testing::ValuesIn(formats),
                         [](const ::testing::TestParamInfo<Format>& info) { return std::string(info.param.extension); });

} // namespace
