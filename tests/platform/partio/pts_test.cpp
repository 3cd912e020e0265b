// pts scans: the first point line fixes the columns; colour from the schema's last three values.
#include <gtest/gtest.h>

#include <zlib.h>

#include <sstream>

#include "particle_files.h"
#include "test_support.h"

using namespace partio_test;

namespace {

struct PtsCase {
    const char* firstLine;
    std::vector<std::string> attributes; // after id and position
    std::vector<float> color;            // pointColor of the first point, empty when none
};

// Three to eight columns are tried, except five, which the next test expects to fail. Each file
// holds two usable points around a blank line and a short one.
TEST(PtsReader, ColumnsFixTheSchema)
{
    const std::vector<PtsCase> cases = {
        {"1 2 3", {}, {}},
        {"1 2 3 10", {"remission"}, {}},
        {"1 2 3 100 150 200", {"pointColor"}, {100 / 255.0f, 150 / 255.0f, 200 / 255.0f}},
        {"1 2 3 10 100 150 200", {"remission", "pointColor"}, {100 / 255.0f, 150 / 255.0f, 200 / 255.0f}},
        {"1 2 3 10 5 100 150 200", {"remission", "quality", "pointColor"}, {100 / 255.0f, 150 / 255.0f, 200 / 255.0f}},
    };
    for (const PtsCase& c : cases) {
        SCOPED_TRACE(c.firstLine);
        const std::string path = scratchDir() + "/scan.pts";
        // The count line is ignored; short lines are skipped, longer ones accepted.
        writeFile(path, std::string("99\n") + c.firstLine + "\n\n1 2\n" + c.firstLine + " 7\n");
        Partio::ParticlesDataMutable* p = Partio::read(path.c_str());
        // Set up ahead of the null check, so the data is handed over for release even when a later
        // ASSERT leaves the test early.
        Released release{p};
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->numParticles(), 2);
        std::vector<std::string> names;
        for (int i = 0; i < p->numAttributes(); ++i) {
            Partio::ParticleAttribute a;
            p->attributeInfo(i, a);
            names.push_back(a.name);
        }
        std::vector<std::string> expected = {"id", "position"};
        expected.insert(expected.end(), c.attributes.begin(), c.attributes.end());
        EXPECT_EQ(names, expected);

        Partio::ParticleAttribute id, position, color, quality;
        ASSERT_TRUE(p->attributeInfo("id", id));
        ASSERT_TRUE(p->attributeInfo("position", position));
        // Ids count accepted points from 0, not lines: the second point has id 1 although two
        // skipped lines come before it.
        EXPECT_EQ(p->data<int>(id, 1)[0], 1);
        EXPECT_EQ(std::vector<float>(p->data<float>(position, 0), p->data<float>(position, 0) + 3),
                  (std::vector<float>{1, 3, 2}));
        if (!c.color.empty()) {
            ASSERT_TRUE(p->attributeInfo("pointColor", color));
            EXPECT_EQ(std::vector<float>(p->data<float>(color, 0), p->data<float>(color, 0) + 3), c.color);
        }
        // quality appears just in the eight-column case and is stored as an int, unlike remission,
        // which is a float.
        if (p->attributeInfo("quality", quality)) {
            EXPECT_EQ(p->data<int>(quality, 0)[0], 5);
        }

        Partio::ParticlesInfo* header = Partio::readHeaders(path.c_str());
        Released releaseHeader{header};
        ASSERT_NE(header, nullptr);
        // The header read has to skip the same lines as the full read; trusting the count line
        // would give 99.
        EXPECT_EQ(header->numParticles(), 2);
        EXPECT_EQ(header->numAttributes(), p->numAttributes());
    }
}

TEST(PtsReader, UnsupportedColumnCountsAndShortFilesFail)
{
    // Five columns match no schema, and the other three texts never supply a first point line to
    // fix one.
    for (const char* text : {"5\n1 2 3 4 5\n", "5\n1 2\n", "5\n", ""}) {
        const std::string path = scratchDir() + "/bad.pts";
        writeFile(path, text);
        std::ostringstream errors;
        // Keeps anything printed to stderr out of the test log. googletest allows one stderr
        // capture at a time, so it must be ended before the next round of the loop.
        testing::internal::CaptureStderr();
        Partio::ParticlesDataMutable* p = Partio::read(path.c_str(), true, errors);
        testing::internal::GetCapturedStderr();
        Released release{p};
        EXPECT_EQ(p, nullptr) << text;
        EXPECT_NE(errors.str().find(path), std::string::npos) << errors.str();
    }
}

// Compresses text by way of a scratch file and returns the raw gzip bytes.
std::string gzipped(const std::string& text)
{
    const std::string path = scratchDir() + "/gzipped.tmp";
    gzFile out = gzopen(path.c_str(), "wb");
    gzwrite(out, text.data(), unsigned(text.size()));
    // Closing writes out the remaining data and the gzip trailer, so it must come before the file
    // is read back.
    gzclose(out);
    return readFile(path);
}

TEST(PtsReader, LineEndsSeparatorsAndOddTokens)
{
    // An empty remission means that the file has no such attribute; position lists the values of
    // all points one after another, with y and z already swapped.
    struct Case {
        const char* what;
        std::string bytes;
        const char* attributes;
        std::vector<float> position;
        std::vector<float> remission;
    };
    const std::string longLine = "4 5 6" + std::string(1100, ' ') + "7\n";
    // In the odd token case, x 2 y 4 reads as (0, 2, 0) with remission 4, and the swap makes the
    // position (0, 0, 2).
    const std::vector<Case> cases = {
        {"CRLF line ends stick to the last value", "2\r\n1 2 3\r\n4 5 6\r\n", "id INT 1, position VECTOR 3",
         {1, 3, 2, 4, 6, 5}, {}},
        {"TAB separators", "2\n1\t2\t3\t10\n4\t5\t6\t20\n", "id INT 1, position VECTOR 3, remission FLOAT 1",
         {1, 3, 2, 4, 6, 5}, {10, 20}},
        {"non-numeric tokens read as 0", "2\n1 2 3 10\nx 2 y 4\n", "id INT 1, position VECTOR 3, remission FLOAT 1",
         {1, 3, 2, 0, 0, 2}, {10, 4}},
        {"a line over 1023 characters ends the points", "3\n1 2 3\n" + longLine + "7 8 9\n",
         "id INT 1, position VECTOR 3", {1, 3, 2}, {}},
        {"gzip input reads like the plain file", gzipped("2\n1 2 3 10\n4 5 6 20\n"),
         "id INT 1, position VECTOR 3, remission FLOAT 1", {1, 3, 2, 4, 6, 5}, {10, 20}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = scratchDir() + "/made.pts";
        writeFile(path, c.bytes);
        std::ostringstream errors;
        Particles p(Partio::read(path.c_str(), true, errors));
        ASSERT_NE(p, nullptr) << errors.str();
        // None of these oddities is reported, not even the points dropped after an overlong line.
        EXPECT_EQ(errors.str(), "");
        EXPECT_EQ(attributeList(*p), c.attributes);
        EXPECT_EQ(valuesOf(*p, "position"), c.position);
        EXPECT_EQ(valuesOf(*p, "remission"), c.remission);
        Headers headers(Partio::readHeaders(path.c_str()));
        ASSERT_NE(headers, nullptr);
        // The header count must stop at the same line as the full read, also where a long line
        // cuts the points short.
        EXPECT_EQ(headers->numParticles(), p->numParticles());
        EXPECT_EQ(attributeList(*headers), c.attributes);
    }
}

} // namespace
