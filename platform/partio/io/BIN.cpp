// RealFlow .bin particle caches, in host byte order: a header (320 bytes, 356 from version 7), then one
// fixed record per particle whose fields depend on the version, then a short trailer.
#include <Partio.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iostream>
#include <sstream>
#include <vector>

#include "io.h"
#include "records.h"
#include "truncate.h"

namespace Partio {

namespace {

const int32_t binMagic = 0x00FABADA;
const size_t binBaseHeaderSize = 320;
const size_t binEmitterHeaderSize = 356;
const int binWrittenVersion = 11;

// Offsets of the fields inside the header.
const size_t versionOffset = 254;
const size_t countOffset = 276;

enum class BinField { Vector, Float, Int, Info, Id32, Id64 };

struct BinChannel {
    const char* name;   // attribute name; null for the info bits, which are read but not kept
    BinField field;
    float defaultValue; // written when the set has no such attribute
};

// Every field a record can hold, in file order, with the range of versions whose records have it.
struct BinChannelRow {
    BinChannel channel;
    int minVersion;
    int maxVersion;
};

const BinChannelRow binChannelRows[] = {
    {{"position", BinField::Vector, 0.f}, -32768, 32767},
    {{"velocity", BinField::Vector, 0.f}, -32768, 32767},
    {{"force", BinField::Vector, 0.f}, -32768, 32767},
    {{"vorticity", BinField::Vector, 0.f}, 9, 32767},
    {{"normal", BinField::Vector, 0.f}, 3, 32767},
    {{"neighbors", BinField::Int, 0.f}, 4, 32767},
    {{"uvw", BinField::Vector, 0.f}, 5, 32767},
    {{nullptr, BinField::Info, 7.f}, 5, 32767},
    {{"age", BinField::Float, 0.f}, -32768, 32767},
    {{"isolationTime", BinField::Float, 1.f}, -32768, 32767},
    {{"viscosity", BinField::Float, 1.f}, -32768, 32767},
    {{"density", BinField::Float, 1.f}, -32768, 32767},
    {{"pressure", BinField::Float, 1.f}, -32768, 32767},
    {{"mass", BinField::Float, 1.f}, -32768, 32767},
    {{"temperature", BinField::Float, 1.f}, -32768, 32767},
    {{"id", BinField::Id32, 0.f}, -32768, 11},
    {{"id", BinField::Id64, 0.f}, 12, 32767},
};

size_t fieldBytes(BinField field)
{
    switch (field) {
    case BinField::Vector: return 12;
    case BinField::Float:
    case BinField::Int:
    case BinField::Id32: return 4;
    case BinField::Info: return 2;
    case BinField::Id64: return 8;
    }
    return 0;
}

std::vector<BinChannel> channelsOfVersion(int version)
{
    std::vector<BinChannel> channels;
    for (const BinChannelRow& row : binChannelRows)
        if (version >= row.minVersion && version <= row.maxVersion) channels.push_back(row.channel);
    return channels;
}

// Records are encoded in blocks of this many particles, so one write serves thousands of values.
const size_t recordsPerBlock = 4096;

} // namespace

ParticlesDataMutable* readBIN(const char* filename, const bool headersOnly, std::ostream* errorStream)
{
    std::unique_ptr<InputFile> in = InputFile::open(filename, errorStream, OpenFailure::UnableToOpen, false);
    if (!in) return nullptr;

    unsigned char header[binEmitterHeaderSize];
    if (!in->read(header, binBaseHeaderSize)) return failTruncated(errorStream, *in, "bin header");
    const int version = loadValue<int16_t>(header + versionOffset);
    if (version > 13) {
        // Always said on standard error, whatever stream the caller gave or whether it silenced
        // the reader: callers that watch std::cerr for this line keep seeing it there. A caller
        // that passed a stream of its own also gets the failure there, naming the file.
        std::cerr << "Partio: Unknown .bin version : " + std::to_string(version) + "\n";
        if (errorStream && errorStream != &std::cerr)
            return fail(errorStream, filename, "unknown .bin version " + std::to_string(version));
        return nullptr;
    }
    const int32_t magic = loadValue<int32_t>(header);
    if (magic != binMagic) {
        std::ostringstream message;
        message << "Magic number '" << std::hex << magic << "' of '" << filename
                << "' doesn't match BIN magic 'fabada'";
        report(errorStream, message.str());
        return nullptr;
    }
    if (version >= 7 && !in->read(header + binBaseHeaderSize, binEmitterHeaderSize - binBaseHeaderSize))
        return failTruncated(errorStream, *in, "bin emitter header");
    const int32_t count = loadValue<int32_t>(header + countOffset);
    if (count < 0) return fail(errorStream, filename, "negative particle count " + std::to_string(count));

    const std::vector<BinChannel> channels = channelsOfVersion(version);
    size_t recordBytes = 0;
    for (const BinChannel& channel : channels) recordBytes += fieldBytes(channel.field);
    if (!in->holds(uint64_t(count), recordBytes))
        return fail(errorStream, filename,
                    "header announces " + std::to_string(count) + " particles of " + std::to_string(recordBytes) +
                        " bytes, more than the file holds");

    ParticlesPtr particles = newParticles(headersOnly);
    std::vector<ParticleAttribute> attributes;
    for (const BinChannel& channel : channels) {
        ParticleAttribute attribute;
        if (channel.field == BinField::Vector)
            attribute = particles->addAttribute(channel.name, VECTOR, 3);
        else if (channel.field == BinField::Float)
            attribute = particles->addAttribute(channel.name, FLOAT, 1);
        else if (channel.field != BinField::Info)
            attribute = particles->addAttribute(channel.name, INT, 1);
        attributes.push_back(attribute);
    }
    particles->addParticles(count);
    if (headersOnly) return particles.release();

    std::vector<RecordField> fields;
    size_t offset = 0;
    for (size_t c = 0; c < channels.size(); ++c) {
        const BinField field = channels[c].field;
        const size_t bytes = fieldBytes(field);
        if (field != BinField::Info && count > 0) {
            // A 64-bit id keeps its low 32 bits, the half a host-order copy of 4 bytes finds first.
            const size_t low = field == BinField::Id64 && hostIsBigEndian() ? 4 : 0;
            fields.push_back({offset + low, field == BinField::Id64 ? 4 : bytes,
                              particles->dataWrite<char>(attributes[c], 0)});
        }
        offset += bytes;
    }
    if (!readRecords(*in, uint64_t(count), recordBytes, fields, WordOrder::Host, 4))
        return failTruncated(errorStream, *in, "bin particle data");
    return particles.release();
}

namespace {

// Where a written channel's values come from: an attribute's array read by value as float or int
// (whichever it stores), or nothing, in which case the channel's default is written.
struct BinSource {
    const float* floats = nullptr;
    const int* ints = nullptr;
    size_t stride = 0;
    int components = 0;

    bool has(int component) const { return component < components; }
    float floatAt(size_t particle, int component) const
    {
        const size_t i = particle * stride + size_t(component);
        return ints ? float(ints[i]) : floats[i];
    }
    int32_t intAt(size_t particle, int component) const
    {
        const size_t i = particle * stride + size_t(component);
        return ints ? ints[i] : truncateToInt(floats[i]);
    }
};

BinSource sourceOf(const ParticlesData& p, const char* name)
{
    BinSource source;
    ParticleAttribute attribute;
    if (!name || p.numParticles() == 0 || !p.attributeInfo(name, attribute) || attribute.count <= 0) return source;
    if (attribute.type == INT || attribute.type == INDEXEDSTR) source.ints = p.data<int>(attribute, 0);
    else source.floats = p.data<float>(attribute, 0);
    source.stride = size_t(attribute.count);
    source.components = attribute.count;
    return source;
}

} // namespace

bool writeBIN(const char* filename, const ParticlesData& p, const bool /*compressed*/, std::ostream* errorStream)
{
    // The format has no compressed form: a .bin.gz name still gets a plain file.
    const std::vector<BinChannel> channels = channelsOfVersion(binWrittenVersion);
    std::vector<BinSource> sources;
    for (const BinChannel& channel : channels) sources.push_back(sourceOf(p, channel.name));
    for (int a = 0; a < p.numAttributes(); ++a) {
        ParticleAttribute attribute;
        p.attributeInfo(a, attribute);
        bool known = false;
        for (const BinChannel& channel : channels)
            if (channel.name && attribute.name == channel.name) known = true;
        if (!known) report(errorStream, "attribute '" + attribute.name + "' has no .bin channel; not written to " + filename);
    }

    std::unique_ptr<OutputFile> out = OutputFile::open(filename, false, errorStream);
    if (!out) return false;

    const int count = p.numParticles();
    unsigned char header[binEmitterHeaderSize] = {};
    storeValue<int32_t>(header, binMagic);
    std::memcpy(header + 4, "partioExport", 12);
    storeValue<int16_t>(header + versionOffset, binWrittenVersion);
    storeValue<float>(header + 256, 1.f);          // scene scale
    storeValue<int32_t>(header + 260, 9);          // fluid type
    storeValue<float>(header + 264, 0.0416666f);   // elapsed time
    storeValue<int32_t>(header + 268, 1);          // frame
    storeValue<int32_t>(header + 272, 24);         // frames per second
    storeValue<int32_t>(header + countOffset, count);
    storeValue<float>(header + 280, 0.1f);         // radius
    for (size_t offset = 284; offset < 320; offset += 4) storeValue<float>(header + offset, 1.f); // pressure, speed, temperature
    for (size_t offset = 344; offset < 356; offset += 4) storeValue<float>(header + offset, 1.f); // emitter scale
    out->write(header, sizeof header);

    size_t recordBytes = 0;
    for (const BinChannel& channel : channels) recordBytes += fieldBytes(channel.field);
    std::vector<unsigned char> block(recordBytes * recordsPerBlock);
    for (int first = 0; first < count; first += int(recordsPerBlock)) {
        const int n = std::min(int(recordsPerBlock), count - first);
        for (int i = 0; i < n; ++i) {
            const size_t index = size_t(first + i);
            unsigned char* record = block.data() + size_t(i) * recordBytes;
            for (size_t c = 0; c < channels.size(); ++c) {
                const BinChannel& channel = channels[c];
                const BinSource& source = sources[c];
                switch (channel.field) {
                case BinField::Vector:
                    for (int k = 0; k < 3; ++k)
                        storeValue<float>(record + 4 * k, source.has(k) ? source.floatAt(index, k) : channel.defaultValue);
                    break;
                case BinField::Float:
                    storeValue<float>(record, source.has(0) ? source.floatAt(index, 0) : channel.defaultValue);
                    break;
                case BinField::Int: storeValue<int32_t>(record, source.has(0) ? source.intAt(index, 0) : 0); break;
                case BinField::Info: storeValue<int16_t>(record, 7); break;
                case BinField::Id32: storeValue<int32_t>(record, source.has(0) ? source.intAt(index, 0) : int32_t(index)); break;
                case BinField::Id64: break;
                }
                record += fieldBytes(channel.field);
            }
        }
        out->write(block.data(), size_t(n) * recordBytes);
    }
    const unsigned char trailer[6] = {0, 0, 0, 0, 0, 0};
    out->write(trailer, sizeof trailer);
    return out->finish();
}

} // namespace Partio
