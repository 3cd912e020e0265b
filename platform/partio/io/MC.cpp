// Maya nCache .mc files (one frame, "FOR4" flavour): big-endian IFF chunks, a CACH header chunk,
// then a MYCH block of channels, each a name (CHNM), an element count (SIZE) and a data chunk of
// doubles (DBLA) or float vectors (FVCA).
#include <Partio.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "io.h"
#include "truncate.h"

namespace Partio {

namespace {

// Reads one Maya cache in two passes. The first walks the block chunk by chunk, checks the sizes
// and notes where a channel's values start without loading them; the particle count comes from the
// channel named id, which may stand anywhere in the block. After that the attributes are created
// and the particles added, and the second pass seeks back to the noted offsets and converts the
// values into the set. A size that does not fit ends the read with an error, while a data tag with
// no mapping is reported and its channel left out.
const int32_t mcMagic = 0x464F5234; // "FOR4"
const uint32_t cacheHeaderSize = 40;
// The group tag is at byte 48 and its size at 52, so the counted bytes begin at 56 with the MYCH
// tag itself. The first channel follows at 60.
const uint64_t blockStart = 56; // where the MYCH block's size counts from

struct McChannel {
    std::string name;       // with the object prefix removed
    std::string tag;        // data chunk tag
    uint32_t elements;
    uint64_t dataOffset;
    uint32_t dataBytes;
};

bool readTag(InputFile& in, char* tag)
{
    return in.read(tag, 4);
}

// A short read and a wrong tag both give false, with size not to be used. The position may already
// be past the tag, so callers give up instead of trying another tag.
bool readChunkHeader(InputFile& in, const char* expected, uint32_t& size)
{
    char tag[4];
    return readTag(in, tag) && std::memcmp(tag, expected, 4) == 0 && in.readBigEndian(&size, 1);
}

// Chunk contents are padded to a multiple of four: 5 gives 8, 8 stays 8 and 0 stays 0. The 64-bit
// type keeps a size near the 32-bit limit from wrapping to a small number.
uint64_t padded(uint64_t bytes) { return (bytes + 3) & ~uint64_t(3); }

// Channel names carry the object they belong to ("nParticleShape1_position").
std::string attributeName(const std::string& channel)
{
    // Cuts at the first underscore, so a later one stays part of the name: "shape_rest_position"
    // becomes "rest_position".
    const size_t underscore = channel.find('_');
    return underscore == std::string::npos ? channel : channel.substr(underscore + 1);
}

} // namespace

ParticlesDataMutable* readMC(const char* filename, const bool headersOnly, std::ostream* errorStream)
{
    std::unique_ptr<InputFile> in = InputFile::open(filename, errorStream, OpenFailure::UnableToOpen);
    if (!in) return nullptr;
    // Refused before any parsing, because the code below compares offsets with the file size and
    // seeks back to data it has passed.
    if (in->compressed()) return fail(errorStream, filename, "gzip-compressed mc caches are not supported");

    int32_t magic;
    if (!in->readBigEndian(&magic, 1)) return failTruncated(errorStream, *in, "mc header");
    if (magic != mcMagic) {
        report(errorStream, "Magic number '" + std::to_string(magic) + "' of '" + filename +
                                "' doesn't match mc magic '1179603508'");
        return nullptr;
    }
    uint32_t headerSize;
    char headerTag[4];
    if (!in->readBigEndian(&headerSize, 1) || !readTag(*in, headerTag))
        return failTruncated(errorStream, *in, "mc header");
    if (headerSize != cacheHeaderSize || std::memcmp(headerTag, "CACH", 4) != 0)
        return fail(errorStream, filename, "unexpected mc header chunk (a one-frame CACH header of 40 bytes expected)");
    uint32_t blockSize;
    char groupTag[4], blockTag[4];
    if (!in->seek(48) || !readTag(*in, groupTag) || !in->readBigEndian(&blockSize, 1) || !readTag(*in, blockTag))
        return failTruncated(errorStream, *in, "mc header");
    if (std::memcmp(groupTag, "FOR4", 4) != 0 || std::memcmp(blockTag, "MYCH", 4) != 0)
        return fail(errorStream, filename, "mc data block is not a FOR4 MYCH group");
    // Summed in 64 bits, so a huge block size cannot wrap below the file size and pass the next
    // test.
    const uint64_t blockEnd = blockStart + blockSize;
    if (blockEnd > in->size()) return failTruncated(errorStream, *in, "mc data block");

    std::vector<McChannel> channels;
    bool hasId = false;
    uint32_t count = 0;
    while (in->tell() < blockEnd) {
        McChannel channel;
        uint32_t nameSize, sizeBytes;
        // The position is taken after the chunk header has been read, so the name is measured from
        // its own first byte. Testing it against the block end also bounds the allocation below.
        if (!readChunkHeader(*in, "CHNM", nameSize) || in->tell() + padded(nameSize) > blockEnd)
            return fail(errorStream, filename, "malformed mc channel name chunk");
        std::string rawName(size_t(padded(nameSize)), '\0');
        if (!in->read(&rawName[0], rawName.size())) return failTruncated(errorStream, *in, "mc channel name");
        // The name ends at its first NUL or at nameSize, whichever comes first. With nameSize 5,
        // "a_id" and a NUL, eight bytes are read and four kept; without a NUL, find gives npos and
        // nameSize wins.
        rawName.resize(std::min(rawName.find('\0'), size_t(nameSize)));
        channel.name = attributeName(rawName);
        if (!readChunkHeader(*in, "SIZE", sizeBytes) || sizeBytes != 4 || !in->readBigEndian(&channel.elements, 1))
            return fail(errorStream, filename, "malformed mc SIZE chunk for channel '" + rawName + "'");
        char tag[4];
        if (!readTag(*in, tag) || !in->readBigEndian(&channel.dataBytes, 1))
            return failTruncated(errorStream, *in, "mc channel '" + rawName + "'");
        channel.tag.assign(tag, 4);
        channel.dataOffset = in->tell();
        if (channel.dataOffset + padded(channel.dataBytes) > blockEnd)
            return fail(errorStream, filename, "mc channel '" + rawName + "' data runs past its block");
        // Ten elements need 80 bytes as DBLA and 120 as FVCA. An unknown tag is compared with its
        // own size, so it passes here and is reported when the attributes are made.
        const uint64_t expectedBytes = channel.tag == "DBLA" ? uint64_t(channel.elements) * 8
                                       : channel.tag == "FVCA" ? uint64_t(channel.elements) * 12
                                                               : channel.dataBytes;
        if (expectedBytes != channel.dataBytes)
            return fail(errorStream, filename,
                        "mc channel '" + rawName + "' holds " + std::to_string(channel.dataBytes) + " bytes, not the " +
                            std::to_string(expectedBytes) + " of its " + std::to_string(channel.elements) + " elements");
        if (!in->skip(padded(channel.dataBytes))) return failTruncated(errorStream, *in, "mc channel '" + rawName + "'");
        // The first id channel fixes the count; a later one cannot change it.
        if (channel.name == "id" && !hasId) {
            hasId = true;
            count = channel.elements;
        }
        channels.push_back(channel);
    }
    if (!hasId) return fail(errorStream, filename, "mc cache has no id channel, so its particle count is unknown");
    if (count > uint32_t(INT32_MAX)) return fail(errorStream, filename, "mc particle count is too large");

    // Channels of another length (per-object values such as the particle count) are not particle data.
    ParticlesPtr particles = newParticles(headersOnly);
    std::vector<ParticleAttribute> attributes;
    std::vector<const McChannel*> kept;
    for (const McChannel& channel : channels) {
        if (channel.elements != count) continue;
        ParticleAttribute attribute;
        // Ids are doubles in the file but become INT attributes; other DBLA channels become FLOAT.
        if (channel.tag == "DBLA")
            attribute = particles->addAttribute(channel.name.c_str(), channel.name == "id" ? INT : FLOAT, 1);
        else if (channel.tag == "FVCA")
            attribute = particles->addAttribute(channel.name.c_str(), VECTOR, 3);
        else {
            // Called just to report: the null result is dropped and the remaining channels are
            // still read.
            fail(errorStream, filename, "Attribute '" + channel.name + " " + channel.tag + "' cannot map type");
            continue;
        }
        attributes.push_back(attribute);
        // Points into channels, which must not grow from here on. The entry has the same index as
        // its attribute in attributes.
        kept.push_back(&channel);
    }
    particles->addParticles(int(count));
    if (headersOnly || count == 0) return particles.release();

    std::vector<double> doubles;
    for (size_t k = 0; k < kept.size(); ++k) {
        const McChannel& channel = *kept[k];
        const ParticleAttribute& attribute = attributes[k];
        // A negative index means the set gave this channel no attribute, so there is no storage to
        // fill.
        if (attribute.attributeIndex < 0) continue;
        if (!in->seek(channel.dataOffset)) return failTruncated(errorStream, *in, "mc channel '" + channel.name + "'");
        if (channel.tag == "FVCA") {
            // The three floats per particle go straight into the attribute's storage. The size
            // check in the first pass ensures the chunk holds count times 12 bytes.
            if (!in->readBigEndian(particles->dataWrite<float>(attribute, 0), size_t(count) * 3))
                return failTruncated(errorStream, *in, "mc channel '" + channel.name + "'");
            continue;
        }
        doubles.resize(count);
        if (!in->readBigEndian(doubles.data(), count)) return failTruncated(errorStream, *in, "mc channel '" + channel.name + "'");
        if (attribute.type == INT) {
            int* ids = particles->dataWrite<int>(attribute, 0);
            for (uint32_t i = 0; i < count; ++i) ids[i] = truncateToInt(doubles[i]);
        } else {
            float* values = particles->dataWrite<float>(attribute, 0);
            for (uint32_t i = 0; i < count; ++i) values[i] = float(doubles[i]);
        }
    }
    return particles.release();
}

} // namespace Partio
