// RenderMan point clouds (.ptc, .ptf): the writer's exact bytes, normal packing, header versions,
// variable lines and the writer's handling of attributes it cannot store.
#include <Partio.h>

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "particle_files.h"

using namespace partio_test;

// The reference file's own data, with the normals it was written from (its stored normals are
// only close to them), gives back its exact bytes.
TEST(PtcWriter, ReproducesReferenceFileExactly)
{
    // Point i takes row i % 5: the zero normal, two along axes and two slanted ones. The nonzero
    // rows have length 1, for example 0.36 + 0.64 = 1.
    const float written[5][3] = {{0, 0, 0}, {0, 0, 1}, {1, 0, 0}, {0.6f, 0.8f, 0}, {0, -0.6f, 0.8f}};
    for (const char* reference : {"small.ptc", "zero.ptc"}) {
        SCOPED_TRACE(reference);
        std::ostringstream errors;
        Particles p = readParticles(referenceFile(reference), errors);
        ASSERT_TRUE(p) << errors.str();
        Partio::ParticleAttribute normal;
        ASSERT_TRUE(p->attributeInfo("normal", normal));
        // The decoded normals are replaced before writing, since packing a rounded normal again
        // could give a neighbouring code and so different bytes.
        for (int i = 0; i < p->numParticles(); ++i)
            for (int k = 0; k < 3; ++k) p->dataWrite<float>(normal, i)[k] = written[i % 5][k];
        const std::string path = scratchFile(std::string("out_") + reference);
        ASSERT_TRUE(Partio::write(path.c_str(), *p, false, true, errors)) << errors.str();
        // Compared as a bool because EXPECT_EQ would print both binary files on a mismatch.
        EXPECT_TRUE(readFile(path) == readFile(referenceFile(reference)));
        EXPECT_EQ(errors.str(), "");
    }
}

// Normals travel as two 16-bit fractions: unit normals come back within 1e-4, the zero normal
// exactly; a normal of any length is stored by its direction.
TEST(PtcWriter, RoundTripsNormalsPlainAndCompressed)
{
    const int count = 2000;
    Particles p = makeParticles(count, {{"position", Partio::VECTOR, 3}, {"radius", Partio::FLOAT, 1}});
    Partio::ParticleAttribute normal = p->addAttribute("normal", Partio::VECTOR, 3);
    std::vector<float> directions;
    for (int i = 0; i < count; ++i) {
        float* n = p->dataWrite<float>(normal, i);
        // z climbs from -1 to 1 in steps of 0.01, so both poles are met while theta keeps turning.
        // For i = 100, z is 0, r is 1 and scale is 1 + 100 % 3 = 2: the normal has length 2 and
        // its expected direction is half of it.
        const float theta = 0.37f * float(i), z = float(i % 201) / 100.f - 1.f;
        // The max keeps rounding near the poles from putting a negative number under the root,
        // which would turn the normal into NaN.
        const float r = std::sqrt(std::max(0.f, 1.f - z * z));
        // Every seventh normal is zero. The others have length 1, 2 or 3, so packing them without
        // normalising first would fail the comparison below.
        const float scale = i % 7 == 0 ? 0.f : 1.f + float(i % 3);
        n[0] = scale * r * std::cos(theta);
        n[1] = scale * r * std::sin(theta);
        n[2] = scale * z;
        // The length is not stored in the file, so the unit direction is what must come back. Zero
        // normals are set apart to avoid dividing 0 by 0.
        for (int k = 0; k < 3; ++k) directions.push_back(scale == 0.f ? 0.f : n[k] / scale);
    }
    // Both writes pass the same arguments, so the .gz suffix alone asks for compression.
    for (const char* name : {"n.ptf", "n.ptc.gz"}) {
        SCOPED_TRACE(name);
        std::ostringstream errors;
        const std::string path = scratchFile(name);
        ASSERT_TRUE(Partio::write(path.c_str(), *p, false, true, errors)) << errors.str();
        Particles back = readParticles(path, errors);
        ASSERT_TRUE(back) << errors.str();
        // normal was added last but comes back second: the reader puts position, normal and radius
        // first, whatever order the attributes were added in.
        EXPECT_EQ(attributeList(*back), "position VECTOR 3, normal VECTOR 3, radius FLOAT 1");
        EXPECT_TRUE(sameBits(valuesOf(*back, "position"), valuesOf(*p, "position")));
        EXPECT_TRUE(sameBits(valuesOf(*back, "radius"), valuesOf(*p, "radius")));
        const std::vector<float> normals = valuesOf(*back, "normal");
        ASSERT_EQ(normals.size(), directions.size());
        for (size_t k = 0; k < normals.size(); ++k) {
            // k - k % 3 is the first component of the normal that k lies in, so k = 7 looks at 6,
            // 7 and 8. All three must be zero before exact zeros are demanded, since a zero
            // component of a unit normal may decode to something merely close to 0.
            if (directions[k - k % 3] == 0.f && directions[k - k % 3 + 1] == 0.f && directions[k - k % 3 + 2] == 0.f)
                EXPECT_EQ(normals[k], 0.f) << k;
            else
                EXPECT_NEAR(normals[k], directions[k], 1e-4) << k;
        }
    }
}

// Missing normals and radii are filled with defaults and unsupported types are left out, each with
// a message, and the write still succeeds. A missing position makes it fail.
TEST(PtcWriter, ReportsWhatItCannotWrite)
{
    Particles p = makeParticles(3, {{"position", Partio::VECTOR, 3},
                                    {"id", Partio::INT, 1},
                                    {"life", Partio::FLOAT, 2},
                                    {"Cs", Partio::VECTOR, 3},
                                    {"xform", Partio::FLOAT, 16}});
    std::ostringstream errors;
    const std::string path = scratchFile("partial.ptc");
    ASSERT_TRUE(Partio::write(path.c_str(), *p, false, true, errors));
    EXPECT_EQ(errors.str(), namingFile(path, "Partio: failed to find attr 'normal' for PTC output, using 0,0,0\n"
                                             "Partio: failed to find attr 'radius' for PTC output, using 1\n"
                                             "Partio: Unable to write data type INT[1] to a ptc file\n"
                                             "Partio: Unable to write data type FLOAT[2] to a ptc file\n"));
    // The messages have to be compared before this call, because the read is given the same
    // stream.
    Particles back = readParticles(path, errors);
    ASSERT_TRUE(back);
    // id and life are gone. Cs went in as VECTOR 3 and comes back as FLOAT 3, the type the reader
    // gives a color line, so the attribute type is not kept in a round trip.
    EXPECT_EQ(attributeList(*back), "position VECTOR 3, normal VECTOR 3, radius FLOAT 1, Cs FLOAT 3, xform FLOAT 16");
    EXPECT_EQ(valuesOf(*back, "radius"), std::vector<float>(3, 1.f));
    EXPECT_EQ(valuesOf(*back, "normal"), std::vector<float>(9, 0.f));
    EXPECT_TRUE(sameBits(valuesOf(*back, "xform"), valuesOf(*p, "xform")));

    // An attribute called P does not stand in for position.
    Particles noPosition = makeParticles(3, {{"P", Partio::VECTOR, 3}});
    std::ostringstream refused;
    const std::string none = scratchFile("none.ptc");
    EXPECT_FALSE(Partio::write(none.c_str(), *noPosition, false, true, refused));
    EXPECT_EQ(refused.str(), namingFile(none, "Partio: failed to find attr 'position' for PTC output\n"));
    // A refused write must not leave an empty or partial file behind.
    EXPECT_FALSE(fileExists(none));
}

namespace {

// small.ptc rewritten as a version 1 or 2 file: the extra header fields after the bounds and, from
// version 1, two floats before the first point.
std::string asVersion(const std::string& version0, int32_t version)
{
    std::string bytes = version0;
    bytes.replace(4, 4, reinterpret_cast<const char*>(&version), 4);
    // opacityPP ends the variable lines, and 10 is the length of that name with its newline, so
    // this is the offset of the first point.
    const size_t variablesEnd = bytes.find("opacityPP\n") + 10;
    // This goes in before the bytes at 40, which would shift variablesEnd. The filler is nonzero
    // so that a reader that fails to skip it gets a wrong first position.
    bytes.insert(variablesEnd, 8, '\x11');
    // The bounds end at 40: 4 bytes of magic, 4 of version, 8 of count and 24 of bounds. Any
    // version but 1 gets the longer block, so a file marked 3 has the version 2 layout.
    bytes.insert(40, version == 1 ? 16 : 16 + 4 + 128, '\x22');
    return bytes;
}

// A version 0 header with the given variable lines and data size, and `points` zero points.
std::string ptcFile(const std::string& lines, int32_t variables, int32_t dataSize, int points)
{
    std::string bytes = "pptc";
    appendValue<int32_t>(bytes, 0);
    // The count is written before it is clamped, so -1 reaches the header while the size of the
    // point data below is still computed from 0.
    appendValue<double>(bytes, points);
    points = std::max(points, 0);
    bytes.append(24 + 128 + 12, '\0');
    appendValue(bytes, variables);
    appendValue(bytes, dataSize);
    bytes += lines;
    // A point takes 12 bytes of position, 4 of packed normal and 4 of radius, then 4 for each
    // variable float: 52 bytes when dataSize is 8.
    bytes.append(size_t(points) * (20 + 4 * size_t(std::max(dataSize, 0))), '\0');
    return bytes;
}

} // namespace

TEST(PtcReader, ReadsVersionsOneAndTwo)
{
    std::ostringstream errors;
    Particles expected = readParticles(referenceFile("small.ptc"), errors);
    ASSERT_TRUE(expected);
    for (int32_t version : {1, 2}) {
        SCOPED_TRACE(version);
        const std::string path = scratchFile("v" + std::to_string(version) + ".ptc");
        writeFile(path, asVersion(readFile(referenceFile("small.ptc")), version));
        Particles p = readParticles(path, errors);
        ASSERT_TRUE(p) << errors.str();
        EXPECT_EQ(attributeList(*p), attributeList(*expected));
        for (const char* name : {"position", "normal", "radius", "velocity", "rgbPP", "opacityPP"})
            EXPECT_TRUE(sameBits(valuesOf(*p, name), valuesOf(*expected, name))) << name;
    }
    const std::string path = scratchFile("v3.ptc");
    writeFile(path, asVersion(readFile(referenceFile("small.ptc")), 3));
    EXPECT_FALSE(readParticles(path, errors));
    // The stream is shared with the reads above, so the message is searched for instead of
    // compared whole.
    EXPECT_NE(errors.str().find(namingFile(path, "Partio: ptc reader only supports version 2 or less\n")), std::string::npos);
}

TEST(PtcReader, VariableNamesAreMadeUnique)
{
    const std::string path = scratchFile("names.ptc");
    // The built-in position, normal and radius take their names first. The first radius line
    // therefore becomes radius1 and the second radius2, normal becomes normal1, and P clashes with
    // nothing. The dataSize of 8 is 1 + 3 + 1 + 3.
    writeFile(path, ptcFile("float radius\nvector   normal\nfloat radius\npoint P\n", 4, 8, 2));
    std::ostringstream errors;
    Particles p = readParticles(path, errors);
    ASSERT_TRUE(p) << errors.str();
    EXPECT_EQ(attributeList(*p), "position VECTOR 3, normal VECTOR 3, radius FLOAT 1, radius1 FLOAT 1, "
                                 "normal1 VECTOR 3, radius2 FLOAT 1, P VECTOR 3");
}

TEST(PtcReader, BadHeadersAreNullWithAMessage)
{
    const std::string noSpace = ptcFile("float\n", 1, 1, 0);
    std::string noNewline = ptcFile("float radius", 1, 1, 0);
    // The name also names the scratch file, so the spec case, whose message spells out spec.ptc,
    // must be renamed in both places. In the points case the header and its line take 188 + 8
    // bytes, leaving 54 of the 250: room for two of the four 24-byte points.
    const struct {
        const char* name;
        std::string bytes;
        std::string message;
    } cases[] = {
        {"magic", "pptx" + ptcFile("", 0, 0, 0).substr(4), "doesn't match pptc magic '1668575344'\n"},
        {"spec", ptcFile("float a\ntexture t\n", 2, 2, 0),
         "Partio: " + scratchFile("spec.ptc") + " had unknown attribute spec texture t\n"},
        {"size", ptcFile("color c\nfloat f\n", 2, 5, 1),
         "error with PTC, computed dataSize (5) different from read one (4)\n"},
        {"space", noSpace, "has no name"},
        {"newline", noNewline, "ptc variable line ends early"},
        {"points", ptcFile("float f\n", 1, 1, 4).substr(0, 250), "more than the file holds"},
        {"variables", ptcFile("", 100000, 0, 0), "100000 variables, more than the file holds"},
        {"count", ptcFile("", 0, 0, -1), "not a valid count"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = scratchFile(std::string(c.name) + ".ptc");
        writeFile(path, c.bytes);
        std::ostringstream errors;
        EXPECT_FALSE(readParticles(path, errors));
        EXPECT_NE(errors.str().find(c.message), std::string::npos) << errors.str();
        EXPECT_NE(errors.str().find(path), std::string::npos) << errors.str();
    }
}

// A hand-made version 2 cloud of two points with every type word: values come back in line order,
// the normals decode from their packed pairs, and the headers say what the full read says.
TEST(PtcReader, ReadsEveryTypeWordOfAHandMadeFile)
{
    const std::string lines = "point P\nvector  dir\nnormal N\ncolor Cs\nmatrix xform\nfloat area\n";
    std::string bytes = "pptc";
    appendValue<int32_t>(bytes, 2);
    appendValue<double>(bytes, 2.0);
    // Bounds, the version 2 block (16 + 4 + 128) and the remaining header bytes are filler, so the
    // values read back must not depend on them.
    bytes.append(24 + 16 + 4 + 128 + 128 + 12, '\x5a');
    appendValue<int32_t>(bytes, 6);
    // One term for each line above, in order: 29 floats per point, which the loop over k below
    // must match.
    appendValue<int32_t>(bytes, 3 + 3 + 3 + 3 + 16 + 1);
    bytes += lines;
    // The two floats that precede the points from version 1 on; if they were not skipped, 9 would
    // turn up in the first position.
    appendValue<float>(bytes, 9.f);
    appendValue<float>(bytes, 9.f);
    std::vector<float> user;
    for (int i = 0; i < 2; ++i) {
        for (float v : {1.f + i, -2.f, 3.5f}) appendValue(bytes, v);
        // Point 0: the zero-normal code; point 1: z at its top, so the normal is +z whatever phi says.
        appendValue<uint16_t>(bytes, i == 0 ? 65535 : 12345);
        appendValue<uint16_t>(bytes, 65535);
        appendValue<float>(bytes, 0.25f * float(i + 1));
        for (int k = 0; k < 29; ++k) {
            // Each value is unique and exact in a float, such as 102.5 for point 1 and k = 2, so a
            // swapped or shifted column cannot go unnoticed.
            user.push_back(float(100 * i + k) + 0.5f);
            appendValue(bytes, user.back());
        }
    }
    const std::string path = scratchFile("words.ptc");
    writeFile(path, bytes);
    std::ostringstream errors;
    Particles p = readParticles(path, errors);
    ASSERT_TRUE(p) << errors.str();
    EXPECT_EQ(errors.str(), "");
    EXPECT_EQ(attributeList(*p), "position VECTOR 3, normal VECTOR 3, radius FLOAT 1, P VECTOR 3, dir VECTOR 3, "
                                 "N VECTOR 3, Cs FLOAT 3, xform FLOAT 16, area FLOAT 1");
    EXPECT_EQ(valuesOf(*p, "position"), (std::vector<float>{1, -2, 3.5f, 2, -2, 3.5f}));
    EXPECT_EQ(valuesOf(*p, "radius"), (std::vector<float>{0.25f, 0.5f}));
    const std::vector<float> normals = valuesOf(*p, "normal");
    ASSERT_EQ(normals.size(), 6u);
    EXPECT_EQ(std::vector<float>(normals.begin(), normals.begin() + 3), (std::vector<float>{0, 0, 0}));
    // x and y may keep a small rounding residue from decoding, while z at its top code must be
    // exactly 1.
    EXPECT_NEAR(normals[3], 0.f, 1e-6f);
    EXPECT_NEAR(normals[4], 0.f, 1e-6f);
    EXPECT_EQ(normals[5], 1.f);
    std::vector<float> read;
    // Gathered point by point in the order of the variable lines, the way user was filled, so one
    // comparison covers all 58 values.
    for (int i = 0; i < 2; ++i)
        for (const char* name : {"P", "dir", "N", "Cs", "xform", "area"}) {
            Partio::ParticleAttribute attribute;
            ASSERT_TRUE(p->attributeInfo(name, attribute));
            const float* values = p->data<float>(attribute, i);
            read.insert(read.end(), values, values + attribute.count);
        }
    EXPECT_EQ(read, user);

    // A headers-only read must arrive at the same count and the same made-up attribute order as
    // the full one.
    Headers headers(Partio::readHeaders(path.c_str(), true, errors));
    ASSERT_TRUE(headers);
    EXPECT_EQ(headers->numParticles(), 2);
    EXPECT_EQ(attributeList(*headers), attributeList(*p));
}
