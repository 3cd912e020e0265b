// geo and pda input the reference files do not cover: repeated names, malformed headers, index
// attributes with quoted strings, the hclassic key, names and type letters that do not pair up.
#include <gtest/gtest.h>

#include <sstream>

#include "particle_files.h"
#include "test_support.h"

using namespace partio_test;

namespace {

// Feeds small hand-written geo, hclassic and pda texts to the reader and checks values and
// messages. Each test keeps its inputs in a table, writes every text to the scratch folder under a
// name whose extension selects the format, and reads it back. One test covers repeated attribute
// names, one covers headers or data that must be refused, and one covers unusual but valid
// layouts. The last also runs readHeaders on the same file and holds it to the same count and
// attributes as the full read.
TEST(TextReaders, RepeatedNamesKeepLaterValuesAligned)
{
    struct Case {
        const char* file;
        const char* text;
    };
    // The first `mass` is kept, yet the values of the second must still be consumed. In the geo
    // text point 0 holds 1.5, then 9 9 for the repeated name, then 7; a reader that skipped the
    // name without its values would give `last` 9 instead of 7. The pda text does the same with a
    // V, so three 9s have to be passed over.
    const std::vector<Case> cases = {
        {"repeated.geo", "PGEOMETRY V5\nNPoints 2 NPrims 0\nNPointGroups 0 NPrimGroups 0\n"
                         "NPointAttrib 3 NVertexAttrib 0 NPrimAttrib 0 NAttrib 0\nPointAttrib\n"
                         "mass 1 float 0\nmass 2 float 0 0\nlast 1 int 0\n"
                         "0 0 0 1 (1.5\t9 9\t7)\n1 1 1 1 (2.5\t9 9\t8)\n"},
        {"repeated.pda", "ATTRIBUTES\n position mass mass last\nTYPES\n V R V I\nNUMBER_OF_PARTICLES: 2\n"
                         "BEGIN DATA\n0 0 0 1.5 9 9 9 7 \n1 1 1 2.5 9 9 9 8 \n"},
    };
    for (const Case& c : cases) {
        const std::string path = scratchDir() + "/" + c.file;
        writeFile(path, c.text);
        testing::internal::CaptureStderr();
        Partio::ParticlesDataMutable* p = Partio::read(path.c_str());
        // Ends the capture before any ASSERT can return, since gtest allows one stderr capture at
        // a time.
        const std::string messages = testing::internal::GetCapturedStderr();
        Released release{p};
        ASSERT_NE(p, nullptr) << c.file;
        EXPECT_NE(messages.find("attr 'mass' already exists"), std::string::npos) << messages;
        Partio::ParticleAttribute mass, last;
        ASSERT_TRUE(p->attributeInfo("mass", mass));
        ASSERT_TRUE(p->attributeInfo("last", last));
        // Particle 1 is checked because a misaligned first row would shift this one as well.
        EXPECT_EQ(p->data<float>(mass, 1)[0], 2.5f) << c.file;
        EXPECT_EQ(p->data<int>(last, 0)[0], 7) << c.file;
        EXPECT_EQ(p->data<int>(last, 1)[0], 8) << c.file;
    }
}

TEST(TextReaders, MalformedHeadersFailNamingTheFile)
{
    struct Case {
        const char* file;
        const char* text;
        const char* reason;
    };
    // Each text breaks one rule, and `reason` is a fragment expected in the message. Points and
    // particles are numbered from 0, so "point 1" in short.geo is the second, whose list opens but
    // holds no value, and "particle 1" in short.pda has two of its three floats. The count in
    // toomany.pda does not fit a 32-bit int, while the one in toomany.geo fits but far exceeds the
    // text. badletter.pda must fail on its type letter even though it declares no particles.
    const std::vector<Case> cases = {
        {"nopoints.geo", "PGEOMETRY V5\nNPrims 0\n", "no NPoints"},
        // JSON content goes to the JSON geometry reader, which needs a pointcount.
        {"json.geo", "[\"fileversion\",\"18.0\"]\n", "no pointcount"},
        {"unknowntype.geo", "NPoints 1 NPointAttrib 1 NAttrib 0\nPointAttrib\nname 1 string 0\n0 0 0 1 (0)\n",
         "unknown attribute string type"},
        {"toomany.geo", "NPoints 1000000 NPointAttrib 0 NAttrib 0\n0 0 0 1\n", "more than the file holds"},
        {"short.geo", "NPoints 2 NPointAttrib 1 NAttrib 0\nPointAttrib\nm 1 float 0\n0 0 0 1 (1)\n1 1 1 1 (\n",
         "point 1"},
        {"noattributes.pda", "TYPES\n V\n", "does not start with ATTRIBUTES"},
        {"badletter.pda", "ATTRIBUTES\n a b\nTYPES\n V Q\nNUMBER_OF_PARTICLES: 0\nBEGIN DATA\n", "unknown type 'Q'"},
        {"nodata.pda", "ATTRIBUTES\n a\nTYPES\n R\nNUMBER_OF_PARTICLES: 1\n1\n", "no BEGIN DATA"},
        {"toomany.pda", "ATTRIBUTES\n a\nTYPES\n R\nNUMBER_OF_PARTICLES: 99999999999\nBEGIN DATA\n1\n",
         "particle count too large"},
        {"short.pda", "ATTRIBUTES\n a\nTYPES\n V\nNUMBER_OF_PARTICLES: 2\nBEGIN DATA\n1 2 3\n4 5\n", "particle 1"},
    };
    for (const Case& c : cases) {
        const std::string path = scratchDir() + "/" + c.file;
        writeFile(path, c.text);
        std::ostringstream errors;
        Partio::ParticlesDataMutable* p = Partio::read(path.c_str(), true, errors);
        Released release{p};
        // EXPECT rather than ASSERT, so one wrong case does not hide the ones after it.
        EXPECT_EQ(p, nullptr) << c.file;
        EXPECT_NE(errors.str().find(path), std::string::npos) << errors.str();
        EXPECT_NE(errors.str().find(c.reason), std::string::npos) << errors.str();
    }
}

// One valid text and all that reading it must produce. `messages` is written without the path,
// because the scratch folder differs per process; namingFile puts it in before the comparison.
struct WellFormedCase {
    const char* file;
    const char* text;
    const char* attributes;                   // attributeList() of read and readHeaders
    // Values run particle by particle: a VECTOR over two particles takes six floats. Ints and
    // string indices are listed as floats too.
    std::vector<std::pair<const char*, std::vector<float>>> values;
    const char* strings;                      // attribute whose table is checked, or null
    std::vector<std::string> table;
    const char* messages;                     // error stream of read (and of readHeaders, without table lines)
};

TEST(TextReaders, WellFormedLayoutsReadAsWritten)
{
    // In index.hclassic the strings get indices 0 for plain, 1 for the quoted sentence and 2 for
    // bare; the second "plain" maps back to 0, which causes the "expected 3 but got 0" line and
    // leaves three entries. Point 0 therefore names bare and point 1 plain. The fourth number of a
    // point, 0.5 for point 1, neither appears in position nor scales it. In extraletters.pda only
    // R has a name to go with, so 1 2 3 are three particles of one float.
    const std::vector<WellFormedCase> cases = {
        // Index attribute: count forced to 1 whatever the file says, quoted strings with escapes,
        // a bare string, a repeated one; a point split over lines; primitives and details ignored.
        {"index.hclassic",
         "PGEOMETRY V5\nNPoints 2 NPrims 1\nNPointGroups 0 NPrimGroups 0\n"
         "NPointAttrib 3 NVertexAttrib 0 NPrimAttrib 0 NAttrib 1\nPointAttrib\n"
         "Cd 3 vector 1 1 1\nname 2 index 4 \"plain\" \"say \\\"hi\\\" \\\\ there\" bare \"plain\"\nid 1 int -1\n"
         "0.5 1 2 1 (0.1 0.2 0.3\t2\t7)\n-1 -2\n-3 0.5 ( 1e-3 +1 -0\t0\n8 )\n"
         "Part 2 0 1 [0]\nDetailAttrib\nvarmap 1 index 1 \"x\"\n (0)\nbeginExtra\nendExtra\n",
         "position VECTOR 3, Cd VECTOR 3, name INDEXEDSTR 1, id INT 1",
         {{"position", {0.5f, 1, 2, -1, -2, -3}},
          {"Cd", {0.1f, 0.2f, 0.3f, 1e-3f, 1, -0.0f}},
          {"name", {2, 0}},
          {"id", {7, 8}}},
         "name",
         {"plain", "say \"hi\" \\ there", "bare"},
         "Partio: attr 'name' of type index (string) found, treating as integer\n"
         "Partio: error on read, expected registerIndexStr to return index 3 but got 0 for string plain\n"},
        // No point attributes: no dictionary, points right after the header counts, no parentheses.
        {"bare.geo",
         "PGEOMETRY V5\nNPoints 2 NPrims 0\nNPointGroups 0 NPrimGroups 0\n"
         "NPointAttrib 0 NVertexAttrib 0 NPrimAttrib 0 NAttrib 0\n1 2 3 1\n4 5 6 1\nbeginExtra\nendExtra\n",
         "position VECTOR 3",
         {{"position", {1, 2, 3, 4, 5, 6}}},
         nullptr,
         {},
         ""},
        // Names without a letter are not created; letters without a name are ignored; line breaks
        // inside the data do not matter.
        {"unpaired.pda",
         "ATTRIBUTES\n position mass id spare\nTYPES\n V R I\nNUMBER_OF_PARTICLES: 2\nBEGIN DATA\n"
         "0.1 0.2 0.3 2.5e1 -4\n1 2\n3 -0.5 +9\n",
         "position VECTOR 3, mass FLOAT 1, id INT 1",
         {{"position", {0.1f, 0.2f, 0.3f, 1, 2, 3}}, {"mass", {25, -0.5f}}, {"id", {-4, 9}}},
         nullptr,
         {},
         ""},
        {"extraletters.pda", "ATTRIBUTES a TYPES R V I NUMBER_OF_PARTICLES: 3 BEGIN DATA 1 2 3",
         "a FLOAT 1",
         {{"a", {1, 2, 3}}},
         nullptr,
         {},
         ""},
    };
    for (const WellFormedCase& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = scratchDir() + "/" + c.file;
        writeFile(path, c.text);
        std::ostringstream errors;
        Particles p(Partio::read(path.c_str(), true, errors));
        ASSERT_NE(p, nullptr) << errors.str();
        // Compares the whole stream, so an unexpected extra warning fails as well; an empty
        // `messages` demands a silent read.
        EXPECT_EQ(errors.str(), namingFile(path, c.messages));
        EXPECT_EQ(attributeList(*p), c.attributes);
        // Holds for index.hclassic too, whose detail attribute `varmap` must not turn into a fixed
        // attribute.
        EXPECT_EQ(p->numFixedAttributes(), 0);
        for (const auto& v : c.values) EXPECT_TRUE(sameBits(valuesOf(*p, v.first), v.second)) << v.first;
        if (c.strings) {
            Partio::ParticleAttribute a;
            ASSERT_TRUE(p->attributeInfo(c.strings, a));
            EXPECT_EQ(p->indexedStrs(a), c.table);
        }

        // A stream of its own keeps the messages of the full read out of this comparison.
        std::ostringstream headerErrors;
        Headers headers(Partio::readHeaders(path.c_str(), true, headerErrors));
        ASSERT_NE(headers, nullptr) << headerErrors.str();
        EXPECT_EQ(headers->numParticles(), p->numParticles());
        EXPECT_EQ(attributeList(*headers), c.attributes);
        // Headers skip the string tables, so only the index warning remains.
        const std::string messages = namingFile(path, c.messages);
        // Keeps the first line with its '\n'. When `messages` is empty, find returns npos, adding
        // 1 wraps to 0, and the expected text is empty.
        EXPECT_EQ(headerErrors.str(), messages.substr(0, messages.find('\n') + 1));
    }
}

} // namespace
