// Maya legacy .pdb caches: a dump of C structures in host byte order, a file header and per channel
// an I/O header, a channel record, its name, a data record and the values. The structures hold
// pointers, so the layout exists with 4-byte and with 8-byte (aligned) pointers.
#include <Partio.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <vector>

#include "io.h"

namespace Partio {

namespace {

// Reads and writes the dumped structures by byte offset, with one table of sizes and offsets per
// pointer width, so the same two routines serve both layouts. Reading checks the magic, takes the
// layout the caller forces or guesses it from the first channel, then goes through the channels in
// sequence. Values are copied as raw 4-byte units without conversion. Since nothing in the file
// gives the position of the next channel, a channel that is not stored must still be skipped by
// its exact size. The public functions differ just in the layout they pass on.
const int32_t pdbMagic = 670;
const size_t pdbChannelIoHeaderSize = 6;

// Sizes and offsets in bytes. The two offsets count from the start of the channel record, after
// the 6-byte I/O header.
struct PdbLayout {
    size_t headerSize;      // file header
    size_t recordSize;      // channel record after the I/O header
    size_t recordTypeOffset;
    size_t activeEndOffset;
    size_t dataRecordSize;  // channel-data record after the name
};

// The probe positions in detectLayout follow from these numbers: 60 + 6 + 4 = 70 here and 64 + 6 +
// 8 = 78 below. Change them together.
const PdbLayout pdbLayout32 = {60, 36, 4, 16, 20};
const PdbLayout pdbLayout64 = {64, 56, 8, 20, 24};

// Codes 4 and 5 also count as known when the layout is guessed, but they map to no attribute type
// and their channels are skipped.
enum PdbChannelType { PdbVector = 1, PdbReal = 2, PdbLong = 3 };

// Leaves the position after the bytes read, so whoever reads on in sequence must seek first.
bool readValueAt(InputFile& in, uint64_t offset, void* target, size_t bytes)
{
    return in.seek(offset) && in.read(target, bytes);
}

// The first channel's type field sits at byte 70 with 4-byte pointers and at 78 with 8-byte ones.
// When exactly one of them holds a known type code that layout is taken; otherwise the I/O header
// as the 8-byte layout would place it decides (its swap field and type byte look wrong when the
// bytes really are a 32-bit name pointer).
const PdbLayout& detectLayout(InputFile& in)
{
    int32_t type32 = 0, type64 = 0;
    const bool has32 = readValueAt(in, 70, &type32, 4);
    const bool has64 = readValueAt(in, 78, &type64, 4);
    const bool known32 = has32 && type32 >= 1 && type32 <= 5;
    const bool known64 = has64 && type64 >= 1 && type64 <= 5;
    // One plausible code settles it. If both or neither look valid, the codes say nothing and the
    // I/O header is examined.
    if (known32 != known64) return known32 ? pdbLayout32 : pdbLayout64;

    unsigned char ioHeader[pdbChannelIoHeaderSize];
    // Byte 64 is where the 8-byte layout puts the first channel. A file that ends before these six
    // bytes has no such channel; the 4-byte layout then still finds the counts, which are at bytes
    // 16 and 20 in both layouts.
    if (!readValueAt(in, 64, ioHeader, sizeof ioHeader)) return pdbLayout32;
    const uint16_t swap = loadValue<uint16_t>(ioHeader + 2);
    const signed char type = static_cast<signed char>(ioHeader[5]);
    if (type < 0 || type > 5 || (swap != 0 && swap != 1)) return pdbLayout32;
    return pdbLayout64;
}

ParticlesDataMutable* readPDBWith(const char* filename, const bool headersOnly, std::ostream* errorStream,
                                  const PdbLayout* forcedLayout)
{
    std::unique_ptr<InputFile> in = InputFile::open(filename, errorStream, OpenFailure::UnableToOpen);
    if (!in) return nullptr;

    int32_t magic = 0;
    if (!in->read(&magic, 4)) return failTruncated(errorStream, *in, "pdb header");
    if (magic != pdbMagic) {
        fail(errorStream, filename, "failed to get PDB magic");
        return nullptr;
    }
    // A forced layout is used without probing. Detection moves the file position, which is why the
    // header is read again from byte 0.
    const PdbLayout& layout = forcedLayout ? *forcedLayout : detectLayout(*in);

    // Holds the larger of the two header sizes; a layout with a longer header would need more room
    // here.
    unsigned char header[64];
    if (!in->seek(0) || !in->read(header, layout.headerSize)) return failTruncated(errorStream, *in, "pdb header");
    const uint32_t count = loadValue<uint32_t>(header + 16);
    const uint32_t channels = loadValue<uint32_t>(header + 20);
    if (count > uint32_t(INT_MAX))
        return fail(errorStream, filename, "pdb particle count " + std::to_string(count) + " is too large");
    // The 1 is the NUL of an empty name. This gives 6 + 36 + 1 + 20 = 63 bytes with 4-byte
    // pointers and 6 + 56 + 1 + 24 = 87 with 8-byte ones.
    const size_t smallestChannel = pdbChannelIoHeaderSize + layout.recordSize + 1 + layout.dataRecordSize;
    if (!in->holds(channels, smallestChannel))
        return fail(errorStream, filename,
                    "header announces " + std::to_string(channels) + " channels, more than the file holds");

    ParticlesPtr particles = newParticles(headersOnly);
    particles->addParticles(int(count));

    std::vector<unsigned char> record(pdbChannelIoHeaderSize + layout.recordSize);
    std::vector<unsigned char> dataRecord(layout.dataRecordSize);
    for (uint32_t c = 0; c < channels; ++c) {
        if (!in->read(record.data(), record.size())) return failTruncated(errorStream, *in, "pdb channel record");
        const int32_t type = loadValue<int32_t>(record.data() + pdbChannelIoHeaderSize + layout.recordTypeOffset);
        std::string name;
        // The name has no stored length, so it is read byte by byte up to its NUL. That leaves the
        // position exactly at the data record.
        for (char ch;;) {
            if (!in->read(&ch, 1)) return failTruncated(errorStream, *in, "pdb channel name");
            if (ch == '\0') break;
            name += ch;
        }
        if (!in->read(dataRecord.data(), dataRecord.size()))
            return failTruncated(errorStream, *in, "pdb channel '" + name + "' data record");
        const uint32_t bytesPerParticle = loadValue<uint32_t>(dataRecord.data() + 4);
        // Checked before the values are touched and also for channels that will be skipped. The
        // product of two 32-bit numbers fits in the 64-bit valueBytes.
        if (!in->holds(count, bytesPerParticle))
            return fail(errorStream, filename,
                        "channel '" + name + "' needs " + std::to_string(uint64_t(count) * bytesPerParticle) +
                            " bytes of values, more than the file holds");
        const uint64_t valueBytes = uint64_t(count) * bytesPerParticle;

        ParticleAttributeType attributeType = NONE;
        if (type == PdbVector) attributeType = VECTOR;
        else if (type == PdbReal) attributeType = FLOAT;
        else if (type == PdbLong) attributeType = INT;
        if (attributeType == NONE) {
            fail(errorStream, filename, "Attribute '" + name + "' cannot map type");
            // The record gives the size even for an unmapped type, so the next channel can still
            // be found.
            if (!in->skip(valueBytes)) return failTruncated(errorStream, *in, "pdb channel '" + name + "' values");
            continue;
        }
        // Comes after the type test, so an unmapped channel may have an odd size. Of the mapped
        // ones, 12 bytes give 3 components, while 6 bytes are refused.
        if (bytesPerParticle % 4 != 0)
            return fail(errorStream, filename,
                        "channel '" + name + "' has " + std::to_string(bytesPerParticle) +
                            " bytes per particle, not a whole number of 4-byte values");
        const ParticleAttribute attribute = particles->addAttribute(name.c_str(), attributeType, int(bytesPerParticle / 4));
        // A headers-only read, a duplicate name (refused by the set) and an empty set store nothing.
        if (headersOnly || attribute.attributeIndex < 0 || count == 0 || bytesPerParticle == 0) {
            if (!in->skip(valueBytes)) return failTruncated(errorStream, *in, "pdb channel '" + name + "' values");
            continue;
        }
        // Fills the storage of the whole attribute in one read, from particle 0 on. This relies on
        // values lying there without gaps, as they do in the file.
        if (!in->read(particles->dataWrite<char>(attribute, 0), size_t(valueBytes)))
            return failTruncated(errorStream, *in, "pdb channel '" + name + "' values");
    }
    return particles.release();
}

bool writePDBWith(const char* filename, const ParticlesData& p, const bool compressed, std::ostream* errorStream,
                  const PdbLayout& layout)
{
    std::vector<ParticleAttribute> attributes;
    for (int a = 0; a < p.numAttributes(); ++a) {
        ParticleAttribute attribute;
        p.attributeInfo(a, attribute);
        // Dropped before the header is written, because the channel count there must match the
        // channels that follow.
        if (attribute.type == NONE) continue;
        attributes.push_back(attribute);
    }
    std::unique_ptr<OutputFile> out = OutputFile::open(filename, compressed, errorStream);
    if (!out) return false;

    const uint32_t count = uint32_t(p.numParticles());
    // Zero-filled, so fields not set below, pointers among them, are written as zeros.
    std::vector<unsigned char> header(layout.headerSize, 0);
    storeValue<int32_t>(header.data(), pdbMagic);
    storeValue<uint16_t>(header.data() + 4, 1);
    storeValue<float>(header.data() + 8, 1.f);
    storeValue<uint32_t>(header.data() + 16, count);
    storeValue<uint32_t>(header.data() + 20, uint32_t(attributes.size()));
    out->write(header.data(), header.size());

    for (const ParticleAttribute& attribute : attributes) {
        // Types other than VECTOR and FLOAT go out as PdbLong, so an indexed string is stored as
        // its integer index.
        const int32_t type = attribute.type == VECTOR ? PdbVector : attribute.type == FLOAT ? PdbReal : PdbLong;
        // The zeros also let detectLayout recognise the file: in the first channel, the probe for
        // the other layout lands on bytes left at zero, which is no known type code.
        std::vector<unsigned char> record(pdbChannelIoHeaderSize + layout.recordSize, 0);
        storeValue<uint16_t>(record.data() + 2, 1);
        unsigned char* channel = record.data() + pdbChannelIoHeaderSize;
        storeValue<int32_t>(channel + layout.recordTypeOffset, type);
        // Index of the last particle: 10 particles give 9.
        storeValue<uint32_t>(channel + layout.activeEndOffset, count - 1);
        out->write(record.data(), record.size());
        // The extra byte is the terminating NUL at which the reader stops.
        out->write(attribute.name.c_str(), attribute.name.size() + 1);

        const uint32_t bytesPerParticle = uint32_t(attribute.count) * 4;
        std::vector<unsigned char> dataRecord(layout.dataRecordSize, 0);
        storeValue<int32_t>(dataRecord.data(), type);
        storeValue<uint32_t>(dataRecord.data() + 4, bytesPerParticle);
        storeValue<uint32_t>(dataRecord.data() + 8, count);
        storeValue<int32_t>(dataRecord.data() + 12, 1);
        out->write(dataRecord.data(), dataRecord.size());
        // An empty set has no particle 0 to take an address from; its channels consist of their
        // records alone.
        if (count > 0 && bytesPerParticle > 0) out->write(p.data<char>(attribute, 0), size_t(count) * bytesPerParticle);
    }
    return out->finish();
}

} // namespace

ParticlesDataMutable* readPDB(const char* filename, const bool headersOnly, std::ostream* errorStream)
{
    return readPDBWith(filename, headersOnly, errorStream, nullptr);
}

ParticlesDataMutable* readPDB32(const char* filename, const bool headersOnly, std::ostream* errorStream)
{
    return readPDBWith(filename, headersOnly, errorStream, &pdbLayout32);
}

ParticlesDataMutable* readPDB64(const char* filename, const bool headersOnly, std::ostream* errorStream)
{
    return readPDBWith(filename, headersOnly, errorStream, &pdbLayout64);
}

bool writePDB(const char* filename, const ParticlesData& p, const bool compressed, std::ostream* errorStream)
{
    // Without an explicit choice, files get the layout with 4-byte pointers.
    return writePDBWith(filename, p, compressed, errorStream, pdbLayout32);
}

bool writePDB32(const char* filename, const ParticlesData& p, const bool compressed, std::ostream* errorStream)
{
    return writePDBWith(filename, p, compressed, errorStream, pdbLayout32);
}

bool writePDB64(const char* filename, const ParticlesData& p, const bool compressed, std::ostream* errorStream)
{
    return writePDBWith(filename, p, compressed, errorStream, pdbLayout64);
}

} // namespace Partio
