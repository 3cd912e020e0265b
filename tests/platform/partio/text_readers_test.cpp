// geo and pda input the reference files do not cover: repeated names, malformed headers.
#include <gtest/gtest.h>

#include <sstream>

#include "test_support.h"

using namespace partio_test;

namespace {

TEST(TextReaders, RepeatedNamesKeepLaterValuesAligned)
{
    struct Case {
        const char* file;
        const char* text;
    };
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
        const std::string messages = testing::internal::GetCapturedStderr();
        Released release{p};
        ASSERT_NE(p, nullptr) << c.file;
        EXPECT_NE(messages.find("attr 'mass' already exists"), std::string::npos) << messages;
        Partio::ParticleAttribute mass, last;
        ASSERT_TRUE(p->attributeInfo("mass", mass));
        ASSERT_TRUE(p->attributeInfo("last", last));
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
    const std::vector<Case> cases = {
        {"nopoints.geo", "PGEOMETRY V5\nNPrims 0\n", "no NPoints"},
        {"json.geo", "[\"fileversion\",\"18.0\"]\n", "no NPoints"},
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
        EXPECT_EQ(p, nullptr) << c.file;
        EXPECT_NE(errors.str().find(path), std::string::npos) << errors.str();
        EXPECT_NE(errors.str().find(c.reason), std::string::npos) << errors.str();
    }
}

} // namespace
