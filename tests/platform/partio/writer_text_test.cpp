// Writers against the reference files they must reproduce byte for byte, and the rib, geo and pts
// rules those files do not show.
#include <gtest/gtest.h>

#include <zlib.h>

#include <cstring>
#include <sstream>

#include "test_support.h"

using namespace partio_test;

namespace {

// gzread passes input that is not gzip through unchanged, so the same helper reads plain and
// compressed files. A read error returns -1 and ends the loop just as the end of the file does,
// leaving the bytes read so far. A file that cannot be opened gives an empty string, so two
// unopened files would compare equal.
std::string inflatedFile(const std::string& path)
{
    gzFile in = gzopen(path.c_str(), "rb");
    std::string out;
    char buffer[4096];
    int n;
    while (in && (n = gzread(in, buffer, sizeof buffer)) > 0) out.append(buffer, size_t(n));
    if (in) gzclose(in);
    return out;
}

// A copy of `p` without the attribute called `drop`.
Partio::ParticlesDataMutable* without(const Partio::ParticlesData& p, const std::string& drop)
{
    // The caller owns the copy and must release it; the test below hands it to a Released.
    Partio::ParticlesDataMutable* copy = Partio::create();
    // The particles exist before the attributes are added, so each addAttribute makes room for all
    // of them and the block copy below has somewhere to land.
    copy->addParticles(p.numParticles());
    for (int i = 0; i < p.numAttributes(); ++i) {
        Partio::ParticleAttribute a;
        p.attributeInfo(i, a);
        if (a.name == drop) continue;
        Partio::ParticleAttribute b = copy->addAttribute(a.name.c_str(), a.type, a.count);
        // With no particles there is no element 0 to address, so only the attribute's declaration
        // is carried over. Otherwise the whole column is copied at once, which relies on
        // contiguous storage and on each float, int or string index taking 4 bytes: 5 particles of
        // a 3-component VECTOR are 5 * 3 * 4 = 60 bytes. Only the indices of an INDEXEDSTR would
        // be copied, not its string table.
        if (p.numParticles())
            std::memcpy(copy->dataWrite<char>(b, 0), p.data<char>(a, 0), size_t(p.numParticles()) * size_t(a.count) * 4);
    }
    return copy;
}

// One conversion. Both file names are relative to referenceDir(); `output` names the scratch file
// and also decides, further down, whether strings are kept and whether the comparison is made on
// inflated data.
struct WriterCase {
    const char* source;   // reference file read first
    const char* output;   // extension written
    const char* expected; // reference file Partio wrote from the same data
};

TEST(PartioWriters, ReproduceReferenceBytes)
{
    // Each source is a bgeo file, so the bgeo rows are round trips and the others are conversions.
    const std::vector<WriterCase> cases = {
        {"small.bgeo", "bgeo", "small.bgeo"},   {"zero.bgeo", "bgeo", "zero.bgeo"},
        {"small.bgeo", "bgeo.gz", "small.bgeo.gz"}, {"small.bgeo", "geo", "small.geo"},
        {"zero.bgeo", "geo", "zero.geo"},       {"small.bgeo", "geo.gz", "small.geo.gz"},
        {"small.bgeo", "pda", "small.pda"},     {"zero.bgeo", "pda.gz", "zero.pda.gz"},
        {"small.bgeo", "rib", "small.rib"},     {"zero.bgeo", "rib", "zero.rib"},
        {"small.bgeo", "rib.gz", "small.rib.gz"},
    };
    for (const WriterCase& c : cases) {
        SCOPED_TRACE(std::string(c.source) + " -> " + c.output);
        Partio::ParticlesDataMutable* source = Partio::read((referenceDir() + "/" + c.source).c_str());
        Released releaseSource{source};
        ASSERT_NE(source, nullptr);
        // Strings exist only in the bgeo and geo files; the other references were written without them.
        const std::string ext = c.output;
        // rfind with position 0 can match only at the start, so this is a prefix test that also
        // accepts "bgeo.gz" and "geo.gz".
        const bool keepsStrings = ext.rfind("bgeo", 0) == 0 || ext.rfind("geo", 0) == 0;
        // Null means that the source itself is written; the write call below chooses between the
        // two.
        Partio::ParticlesDataMutable* data = keepsStrings ? nullptr : without(*source, "state");
        Released releaseData{data};
        const std::string path = scratchDir() + "/writer." + c.output;
        std::ostringstream errors;
        // The first flag leaves compression unforced, so it is the .gz ending of the path that
        // must turn it on.
        EXPECT_TRUE(Partio::write(path.c_str(), data ? *data : *source, false, true, errors));
        EXPECT_EQ(errors.str(), "");
        const std::string expected = referenceDir() + "/" + c.expected;
        // The size is tested first because size() - 3 is unsigned and would wrap for a shorter
        // extension. "geo", "pda" and "rib" have exactly three characters and go to the direct
        // comparison.
        if (ext.size() > 3 && ext.compare(ext.size() - 3, 3, ".gz") == 0) {
            // The gzip signature is checked separately because inflatedFile would accept an
            // uncompressed file as well.
            EXPECT_EQ(readFile(path).substr(0, 2), "\x1f\x8b");
            // Compressed bytes can differ between zlib builds and settings while the content is
            // the same, so only the inflated content has to match.
            EXPECT_EQ(inflatedFile(path), inflatedFile(expected));
        } else {
            EXPECT_EQ(readFile(path), readFile(expected));
        }
    }
}

// Five particles for the rib test. The order in which attributes are added matters: the expected
// text lists them in that order, so moving an addAttribute call changes the output. The caller
// must release the result.
Partio::ParticlesDataMutable* ribSample(bool motion, bool width)
{
    Partio::ParticlesDataMutable* p = Partio::create();
    Partio::ParticleAttribute position = p->addAttribute("position", Partio::VECTOR, 3);
    Partio::ParticleAttribute life = p->addAttribute("life", Partio::FLOAT, 2);
    Partio::ParticleAttribute id = p->addAttribute("id", Partio::INT, 1);
    Partio::ParticleAttribute velocity = p->addAttribute("velocity", Partio::VECTOR, 3);
    // No string is registered and no value is set; the expected text shows an empty list, "str" [
    // ], for it.
    p->addAttribute("str", Partio::INDEXEDSTR, 1);
    // Both handles stay unset unless their flag is on, so the loop uses them only under the same
    // flags.
    Partio::ParticleAttribute p2, radius;
    if (motion) p2 = p->addAttribute("P2", Partio::VECTOR, 3);
    if (width) radius = p->addAttribute("radius", Partio::FLOAT, 1);
    p->addParticles(5);
    for (int i = 0; i < 5; ++i) {
        float* x = p->dataWrite<float>(position, i);
        // Particle 3 gets 3.1 3.2 3.3, the fourth triple of `p0` in the test.
        x[0] = float(i) + 0.1f, x[1] = float(i) + 0.2f, x[2] = float(i) + 0.3f;
        float* l = p->dataWrite<float>(life, i);
        // The first component runs 1.5, 11.5, 21.5, 31.5, 41.5 and the second is constant, which
        // shows that the values are written interleaved by particle.
        l[0] = 1.5f + 10.0f * float(i), l[1] = -1.25f;
        *p->dataWrite<int>(id, i) = 100 + i;
        float* v = p->dataWrite<float>(velocity, i);
        v[0] = 1, v[1] = 2, v[2] = 3;
        if (motion) {
            float* y = p->dataWrite<float>(p2, i);
            y[0] = float(i), y[1] = 0, y[2] = 0;
        }
        if (width) *p->dataWrite<float>(radius, i) = 0.5f;
    }
    return p;
}

TEST(PartioWriters, RibPassesNamesAndWidth)
{
    struct Case {
        bool motion, width;
        const char* text;
        const char* message;
    };
    const std::string head = "version 3.04\n";
    const std::string open = "AttributeBegin\n  ResourceBegin\n    Attribute \"identifier\" \"name\" "
                             "[\"|partioParticle1|partioParticleShape1\"]\n";
    const std::string close = "  ResourceEnd\nAttributeEnd\n";
    // The parameters that both Points calls of the motion case and the single call of the still
    // case share. The line break before the closing bracket appears only after the 3-component
    // values.
    const std::string common = "\"life\" [ 1.5 -1.25 11.5 -1.25 21.5 -1.25 31.5 -1.25 41.5 -1.25 ]\n"
                               "    \"id\" [ 100 101 102 103 104 ]\n"
                               "    \"velocity\" [ 1 2 3 1 2 3 1 2 3 1 2 3 1 2 3 \n    ]\n"
                               "    \"str\" [ ]\n    ";
    const std::string p0 = "\"P\" [ 0.1 0.2 0.3 1.1 1.2 1.3 2.1 2.2 2.3 3.1 3.2 3.3 4.1 4.2 4.3 \n    ]\n    ";
    // Comes from the attribute P2, whose x is the particle number, but is written under the name
    // "P" like the first sample.
    const std::string p1 = "\"P\" [ 0 0 0 1 0 0 2 0 0 3 0 0 4 0 0 \n    ]\n    ";
    const std::string widthValues = "\"width\" [ 0.5 0.5 0.5 0.5 0.5 ]\n    ";
    const std::string plain = head + open + "    Points " + p0 + common + "\"constantwidth\" [1.0]\n" + close;
    // The first Points has "P" before the common parameters and the second has it after them,
    // because position is the first attribute of ribSample and P2 follows "str". The radius
    // attribute is written as "width" in both.
    const std::string moving = head + "GeometricApproximation \"motionfactor\" 1.0\n" + open +
                               "    MotionBegin [0.0 1.0]\n" + "      Points " + p0 + common + widthValues + "\n" +
                               "      Points " + common + p1 + widthValues + "\n" + "    MotionEnd\n" + close;
    // The cases keep pointers into `plain` and `moving`, so those strings must outlive the loop.
    const std::vector<Case> cases = {
        {false, false, plain.c_str(),
         "Partio: failed to find attr 'width','radius', or 'radiusPP' for RIB output, using constantwidth = 1\n"},
        {true, true, moving.c_str(), ""},
    };
    for (const Case& c : cases) {
        Partio::ParticlesDataMutable* p = ribSample(c.motion, c.width);
        Released release{p};
        const std::string path = scratchDir() + "/points.rib";
        std::ostringstream errors;
        EXPECT_TRUE(Partio::write(path.c_str(), *p, false, true, errors));
        EXPECT_EQ(readFile(path), c.text);
        EXPECT_EQ(errors.str(), namingFile(path, c.message));
    }

    // Without a position there is nothing to place the points by, so the write must fail, and
    // before any output: not even the version line may be read back.
    Partio::ParticlesDataMutable* noPosition = Partio::create();
    Released release{noPosition};
    noPosition->addAttribute("velocity", Partio::VECTOR, 3);
    const std::string path = scratchDir() + "/noposition.rib";
    std::ostringstream errors;
    EXPECT_FALSE(Partio::write(path.c_str(), *noPosition, false, true, errors));
    EXPECT_EQ(errors.str(), namingFile(path, "Partio: failed to find attr 'position' or 'P' for RIB output\n"));
    EXPECT_EQ(readFile(path), "");
}

TEST(PartioWriters, GeoWithoutPointAttributesReadsPositions)
{
    Partio::ParticlesDataMutable* p = Partio::create();
    Released release{p};
    // A geo file keeps the position in the point line itself and does not count it as a point
    // attribute, so with position alone the attribute list is empty. The reader must still find
    // the coordinates.
    Partio::ParticleAttribute position = p->addAttribute("position", Partio::VECTOR, 3);
    p->addParticles(3);
    for (int i = 0; i < 3; ++i) {
        float* x = p->dataWrite<float>(position, i);
        // These values are exact in binary and short in decimal, so they survive the text form and
        // can be compared with ==. The -0 of particle 0 compares equal to 0.
        x[0] = float(i), x[1] = -float(i), x[2] = 0.25f * float(i);
    }
    const std::string path = scratchDir() + "/positions.geo";
    ASSERT_TRUE(Partio::write(path.c_str(), *p));
    Partio::ParticlesDataMutable* back = Partio::read(path.c_str());
    Released releaseBack{back};
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(back->numParticles(), 3);
    Partio::ParticleAttribute b;
    ASSERT_TRUE(back->attributeInfo("position", b));
    // Three particles of three components are 9 consecutive floats starting at particle 0.
    EXPECT_EQ(std::vector<float>(back->data<float>(b, 0), back->data<float>(b, 0) + 9),
              std::vector<float>(p->data<float>(position, 0), p->data<float>(position, 0) + 9));
}

TEST(PartioWriters, PdaFormatsValuesLikeStreams)
{
    Partio::ParticlesDataMutable* p = Partio::create();
    Released release{p};
    Partio::ParticleAttribute position = p->addAttribute("position", Partio::VECTOR, 3);
    Partio::ParticleAttribute mass = p->addAttribute("mass", Partio::FLOAT, 1);
    Partio::ParticleAttribute id = p->addAttribute("id", Partio::INT, 1);
    p->addParticles(1);
    float* x = p->dataWrite<float>(position, 0);
    // None of these is exact as a float; the default stream precision of six significant digits
    // gives back 0.1 0.2 0.3. The whole mass 2 is printed without a decimal point.
    x[0] = 0.1f, x[1] = 0.2f, x[2] = 0.3f;
    *p->dataWrite<float>(mass, 0) = 2;
    *p->dataWrite<int>(id, 0) = 100;
    const std::string path = scratchDir() + "/one.pda";
    ASSERT_TRUE(Partio::write(path.c_str(), *p));
    EXPECT_EQ(readFile(path), "ATTRIBUTES\n position mass id\nTYPES\n V R I\nNUMBER_OF_PARTICLES: 1\nBEGIN DATA\n"
                              "0.1 0.2 0.3 2 100 \n");
}

TEST(PartioWriters, IndexedStringsInTextFormats)
{
    Partio::ParticlesDataMutable* p = Partio::create();
    Released release{p};
    Partio::ParticleAttribute position = p->addAttribute("position", Partio::VECTOR, 3);
    Partio::ParticleAttribute state = p->addAttribute("state", Partio::INDEXEDSTR, 1);
    Partio::ParticleAttribute pair = p->addAttribute("pair", Partio::FLOAT, 2);
    // Registration order fixes the indices: the quoted text is 0 and the backslash text is 1. The
    // loop stores 1 - i, so particle 0 refers to the second string and the two rows differ.
    p->registerIndexedStr(state, "say \"hi\"");
    p->registerIndexedStr(state, "back\\slash");
    p->addParticles(2);
    for (int i = 0; i < 2; ++i) {
        float* x = p->dataWrite<float>(position, i);
        x[0] = float(i), x[1] = 0.5f, x[2] = -1;
        *p->dataWrite<int>(state, i) = 1 - i;
        // With six significant digits 1e6 switches to exponent form, 1e+06, and one third becomes
        // 0.333333.
        p->dataWrite<float>(pair, i)[0] = 1e6f;
        p->dataWrite<float>(pair, i)[1] = 1.0f / 3;
    }

    // geo: the table quoted and escaped, TAB between attributes, space between components.
    const std::string geo = scratchDir() + "/strings.geo";
    std::ostringstream errors;
    EXPECT_TRUE(Partio::write(geo.c_str(), *p, false, true, errors));
    // NPointAttrib is 2 although three attributes exist, since position is written as the leading
    // x y z followed by a fourth coordinate of 1. In "Part 2 0 1", 2 is the number of particles
    // and 0 1 are their point numbers.
    EXPECT_EQ(readFile(geo), "PGEOMETRY V5\nNPoints 2 NPrims 1\nNPointGroups 0 NPrimGroups 0\n"
                             "NPointAttrib 2 NVertexAttrib 0 NPrimAttrib 1 NAttrib 0\nPointAttrib\n\n"
                             "state 1 index 2 \"say \\\"hi\\\"\" \"back\\\\slash\"\npair 2 float 0 0\n"
                             "0 0.5 -1 1 (1\t1e+06 0.333333)\n1 0.5 -1 1 (0\t1e+06 0.333333)\n"
                             "PrimitiveAttrib\ngenerator 1 index 1 papi\nPart 2 0 1 [0]\nbeginExtra\nendExtra\n");
    Partio::ParticlesDataMutable* back = Partio::read(geo.c_str(), true, errors);
    Released releaseBack{back};
    ASSERT_NE(back, nullptr) << errors.str();
    Partio::ParticleAttribute readState;
    ASSERT_TRUE(back->attributeInfo("state", readState));
    // Equal tables prove that the reader undoes the escaping and keeps the order, so the stored
    // indices still mean the same strings.
    EXPECT_EQ(back->indexedStrs(readState), p->indexedStrs(state));

    // pda: indices as integers under the I letter; a FLOAT of two components is written whole, with a warning.
    const std::string pda = scratchDir() + "/strings.pda";
    std::ostringstream pdaErrors;
    EXPECT_TRUE(Partio::write(pda.c_str(), *p, false, true, pdaErrors));
    // "pair" has one name and one letter but two numbers in each row, so a row holds six values
    // for five declared components.
    EXPECT_EQ(readFile(pda), "ATTRIBUTES\n position state pair\nTYPES\n V I R\nNUMBER_OF_PARTICLES: 2\nBEGIN DATA\n"
                             "0 0.5 -1 1 1e+06 0.333333 \n1 0.5 -1 0 1e+06 0.333333 \n");
    // Only the attribute's name is required, which leaves the wording of the warning free.
    EXPECT_NE(pdaErrors.str().find("'pair'"), std::string::npos) << pdaErrors.str();
}

} // namespace
