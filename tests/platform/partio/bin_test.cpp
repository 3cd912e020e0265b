// RealFlow .bin caches: the writer's exact bytes and defaults, the record of each version, and
// header checks.
#include <Partio.h>

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>

#include "particle_files.h"

using namespace partio_test;

TEST(BinWriter, ReproducesReferenceFileExactly)
{
    std::ostringstream errors;
    Particles p = readParticles(referenceFile("small.bin"), errors);
    ASSERT_TRUE(p) << errors.str();
    const std::string path = scratchFile("out.bin");
    ASSERT_TRUE(Partio::write(path.c_str(), *p, false, true, errors)) << errors.str();
    EXPECT_TRUE(readFile(path) == readFile(referenceFile("small.bin")));
    EXPECT_EQ(errors.str(), "");
}

// Channels the set lacks get the format's defaults (the particle index for `id`), attributes the
// format has no channel for are reported once each, and a .gz name still gives a plain file.
TEST(BinWriter, RoundTripsWithDefaultsForMissingChannels)
{
    Particles p = makeParticles(5000, {{"position", Partio::VECTOR, 3},
                                       {"mass", Partio::FLOAT, 1},
                                       {"neighbors", Partio::INT, 1},
                                       {"radiusPP", Partio::FLOAT, 1}});
    for (const char* name : {"a.bin", "a.bin.gz"}) {
        SCOPED_TRACE(name);
        std::ostringstream errors;
        const std::string path = scratchFile(name);
        ASSERT_TRUE(Partio::write(path.c_str(), *p, false, true, errors));
        EXPECT_EQ(errors.str(), "Partio: attribute 'radiusPP' has no .bin channel; not written to " + path + "\n");
        EXPECT_EQ(readFile(path).size(), 356u + 110u * 5000u + 6u);

        Particles back = readParticles(path, errors);
        ASSERT_TRUE(back) << errors.str();
        EXPECT_EQ(back->numAttributes(), 15);
        EXPECT_TRUE(sameBits(valuesOf(*back, "position"), valuesOf(*p, "position")));
        EXPECT_TRUE(sameBits(valuesOf(*back, "mass"), valuesOf(*p, "mass")));
        EXPECT_EQ(intsOf(*back, "neighbors"), intsOf(*p, "neighbors"));
        std::vector<int> indices;
        for (int i = 0; i < 5000; ++i) indices.push_back(i);
        EXPECT_EQ(intsOf(*back, "id"), indices);
        EXPECT_EQ(valuesOf(*back, "viscosity"), std::vector<float>(5000, 1.f));
        EXPECT_EQ(valuesOf(*back, "age"), std::vector<float>(5000, 0.f));
        EXPECT_EQ(valuesOf(*back, "velocity"), std::vector<float>(3 * 5000, 0.f));
    }
}

namespace {

std::string binHeader(int16_t version, int32_t count, int32_t magic = 0x00FABADA)
{
    std::string bytes;
    appendValue(bytes, magic);
    bytes += std::string("fluid") + std::string(245, '\0');
    appendValue(bytes, version);
    bytes.append(320 - bytes.size(), '\0');
    bytes.replace(276, 4, reinterpret_cast<const char*>(&count), 4);
    if (version >= 7) bytes.append(36, '\0');
    return bytes;
}

} // namespace

// Each version adds fields; record i of a file holds the bytes 4i, 4i+1, ... so every channel's
// first value shows which record offset it was read from.
TEST(BinReader, RecordLayoutFollowsTheVersion)
{
    const struct {
        int16_t version;
        size_t recordBytes;
        const char* attributes;
    } cases[] = {
        {2, 68, "position velocity force age isolationTime viscosity density pressure mass temperature id"},
        {3, 80, "position velocity force normal age isolationTime viscosity density pressure mass temperature id"},
        {4, 84, "position velocity force normal neighbors age isolationTime viscosity density pressure mass temperature id"},
        {8, 98, "position velocity force normal neighbors uvw age isolationTime viscosity density pressure mass "
                "temperature id"},
        {11, 110, "position velocity force vorticity normal neighbors uvw age isolationTime viscosity density "
                  "pressure mass temperature id"},
        {13, 114, "position velocity force vorticity normal neighbors uvw age isolationTime viscosity density "
                  "pressure mass temperature id"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        std::string bytes = binHeader(c.version, 2);
        std::string records;
        for (size_t i = 0; i < 2 * c.recordBytes; ++i) records.push_back(char(i * 7));
        // The id is the record's last field: a 64-bit value from version 12 on, truncated to 32 bits.
        const size_t idBytes = c.version >= 12 ? 8 : 4;
        const int64_t id = (int64_t(3) << 32) | 0x7EDCBA98;
        for (size_t r = 0; r < 2; ++r)
            records.replace((r + 1) * c.recordBytes - idBytes, idBytes, reinterpret_cast<const char*>(&id), idBytes);
        const std::string path = scratchFile("v" + std::to_string(c.version) + ".bin");
        writeFile(path, bytes + records);

        std::ostringstream errors;
        Particles p = readParticles(path, errors);
        ASSERT_TRUE(p) << errors.str();
        std::string names;
        for (int a = 0; a < p->numAttributes(); ++a) {
            Partio::ParticleAttribute attribute;
            p->attributeInfo(a, attribute);
            names += (a ? " " : "") + attribute.name;
        }
        EXPECT_EQ(names, c.attributes);
        EXPECT_EQ(intsOf(*p, "id"), (std::vector<int>{0x7EDCBA98, 0x7EDCBA98}));
        // temperature sits just before the id.
        float temperature;
        std::memcpy(&temperature, records.data() + 2 * c.recordBytes - idBytes - 4, 4);
        EXPECT_TRUE(sameBits({valuesOf(*p, "temperature")[1]}, {temperature}));
        float force;
        std::memcpy(&force, records.data() + c.recordBytes + 24, 4);
        EXPECT_TRUE(sameBits({valuesOf(*p, "force")[3]}, {force}));
    }
}

TEST(BinReader, BadHeadersAreNullWithAMessage)
{
    const struct {
        const char* name;
        std::string bytes;
        std::string message;
    } cases[] = {
        {"magic", binHeader(11, 0, 0x12ab), "Partio: Magic number '12ab' of '" + scratchFile("magic.bin") +
                                               "' doesn't match BIN magic 'fabada'\n"},
        {"count", binHeader(11, 3) + std::string(2 * 110, '\0'), "more than the file holds"},
        {"negative", binHeader(11, -3), "negative particle count"},
        {"header", binHeader(11, 0).substr(0, 300), "bin header ends early"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = scratchFile(std::string(c.name) + ".bin");
        writeFile(path, c.bytes);
        std::ostringstream errors;
        EXPECT_FALSE(readParticles(path, errors));
        EXPECT_NE(errors.str().find(c.message), std::string::npos) << errors.str();
    }
}

// An unknown version is said on standard error, never on the caller's stream, whether or not the
// caller silences the reader.
TEST(BinReader, UnknownVersionIsToldOnStandardError)
{
    const std::string path = scratchFile("v14.bin");
    writeFile(path, binHeader(14, 0));
    for (bool verbose : {true, false}) {
        SCOPED_TRACE(verbose);
        std::ostringstream errors;
        testing::internal::CaptureStderr();
        Particles p(Partio::read(path.c_str(), verbose, errors));
        const std::string standardError = testing::internal::GetCapturedStderr();
        EXPECT_FALSE(p);
        // The caller's own stream hears of the failure too, unless the read was silenced.
        EXPECT_EQ(errors.str(), verbose ? "Partio: " + path + ": unknown .bin version 14\n" : "");
        EXPECT_EQ(standardError, "Partio: Unknown .bin version : 14\n");
    }
}
