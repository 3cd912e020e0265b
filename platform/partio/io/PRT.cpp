// Krakatoa .prt caches (version 1): little-endian header and channel table, then every particle
// record, channels side by side, as one zlib stream.
#include <Partio.h>

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <vector>

#include "half.h"
#include "io.h"
#include "records.h"

namespace Partio {

namespace {

// Compared and written as raw bytes, so byte order plays no part. Its size of 8 also fixes where
// the length field starts, in the reader and in the writer.
const unsigned char prtMagic[8] = {0xC0, 'P', 'R', 'T', '\r', '\n', 0x1A, '\n'};
// 8 bytes of magic, a 4-byte length at 8, a 32-byte signature field at 12, a 4-byte version at 44
// and the 8-byte particle count at 48.
const size_t prtHeaderSize = 56;
// A 32-byte name followed by three 4-byte integers: type at 32, arity at 36 and byte offset at 40.
const size_t prtEntrySize = 44;
const size_t prtNameSize = 32;
const char prtSignature[] = "Extensible Particle Format";

// The enumerators' values are the type numbers stored in the channel table, so their order is part
// of the format. A reordering would make the reader misread existing files.
enum PrtType {
    PrtInt16, PrtInt32, PrtInt64, PrtFloat16, PrtFloat32, PrtFloat64,
    PrtUInt16, PrtUInt32, PrtUInt64, PrtInt8, PrtUInt8, PrtTypeCount
};

// Bytes per component, indexed by PrtType; both lists must keep the same order.
const int prtTypeBytes[PrtTypeCount] = {2, 4, 8, 2, 4, 8, 2, 4, 8, 1, 1};

bool isFloatType(int type) { return type == PrtFloat16 || type == PrtFloat32 || type == PrtFloat64; }

template <class T>
T valueAt(const unsigned char* bytes)
{
    return fromLittleEndian(loadValue<T>(bytes));
}

// The inverse of valueAt. A byte swap undoes itself, so fromLittleEndian also converts from host
// order to file order.
template <class T>
void putValue(unsigned char* bytes, T value)
{
    storeValue(bytes, fromLittleEndian(value));
}

// Ties a field of the file's records to an attribute of the set. `offset` counts bytes from the
// start of a record, and `type` is in range by the time a channel is built, so it can index
// prtTypeBytes directly.
struct PrtChannel {
    int type;
    int arity;
    uint64_t offset;
    ParticleAttribute attribute;
};

// Converts `n` records' values of one channel to the set's 4-byte storage.
void decodeChannel(const PrtChannel& channel, const unsigned char* records, size_t recordBytes, size_t n,
                   char* target)
{
    const size_t arity = size_t(channel.arity);
    const size_t width = size_t(prtTypeBytes[channel.type]);
    const unsigned char* base = records + channel.offset;
    // These types are already 4 bytes wide, so whole tuples are copied and only byte order may
    // need fixing. An unsigned value keeps its bit pattern: 4294967295 arrives in an INT attribute
    // as -1.
    if (channel.type == PrtFloat32 || channel.type == PrtInt32 || channel.type == PrtUInt32) {
        copyField(base, recordBytes, n, arity * 4, reinterpret_cast<unsigned char*>(target), hostIsBigEndian(), 4);
        return;
    }
    // Two views of the same storage. The cases below write through the one that matches the
    // attribute type readPRT chose with isFloatType.
    float* floats = reinterpret_cast<float*>(target);
    int32_t* ints = reinterpret_cast<int32_t*>(target);
    for (size_t r = 0; r < n; ++r) {
        const unsigned char* record = base + r * recordBytes;
        for (size_t k = 0; k < arity; ++k) {
            const unsigned char* value = record + k * width;
            // The target is packed without gaps, while the source steps by whole records: with
            // arity 3, component 1 of record 2 lands at index 7.
            const size_t i = r * arity + k;
            switch (channel.type) {
            case PrtInt16: ints[i] = valueAt<int16_t>(value); break;
            // Only the low 32 bits survive, so 4294967301 (2^32 + 5) becomes 5. Going through the
            // unsigned type keeps the narrowing a plain cut of the upper half.
            case PrtInt64: ints[i] = int32_t(valueAt<uint64_t>(value)); break;
            case PrtFloat16: floats[i] = halfToFloat(valueAt<uint16_t>(value)); break;
            case PrtFloat64: floats[i] = float(valueAt<double>(value)); break;
            case PrtUInt16: ints[i] = valueAt<uint16_t>(value); break;
            case PrtUInt64: ints[i] = int32_t(valueAt<uint64_t>(value)); break;
            // The bytes are unsigned, so the sign has to be restored: 0xFF becomes -1 here but 255
            // in the PrtUInt8 case.
            case PrtInt8: ints[i] = static_cast<signed char>(*value); break;
            case PrtUInt8: ints[i] = *value; break;
            default: break;
            }
        }
    }
}

// Inflates the zlib body into records and hands them to the channels block by block.
ParticlesDataMutable* readBody(InputFile& in, std::ostream* errorStream, ParticlesPtr particles,
                               std::vector<PrtChannel>& channels, uint64_t count, size_t recordBytes)
{
    const char* filename = in.filename().c_str();
    // There is nothing to inflate, so the body isn't even checked. The set already has its
    // particles, because readPRT adds them before calling.
    if (count == 0 || recordBytes == 0) return particles.release();

    // One entry per channel, in the same order. A null marks a channel without storage or
    // components: its bytes are still inflated as part of the record, but not decoded.
    std::vector<char*> targets;
    for (const PrtChannel& channel : channels)
        targets.push_back(channel.attribute.attributeIndex >= 0 && channel.arity > 0
                              ? particles->dataWrite<char>(channel.attribute, 0)
                              : nullptr);

    // The zlib wrapper: two bytes (method, window, check bits), then raw deflate data. Its
    // trailing checksum is never reached: reading stops after the last record.
    unsigned char wrapper[2];
    if (!in.read(wrapper, 2))
        return fail(errorStream, filename, "prt particle data ends after 0 of " + std::to_string(count) + " particles");
    // For example 0x78 0x9C passes: the low nibble is 8 (deflate), the high nibble 7 is the
    // largest window, 0x789C = 30876 is 31 * 996, and bit 0x20, which would ask for a preset
    // dictionary, is clear.
    const char* wrapperFault = (wrapper[0] & 0x0f) != 8                      ? "unknown compression method"
                               : (wrapper[0] >> 4) > 7                       ? "invalid window size"
                               : ((unsigned(wrapper[0]) << 8) | wrapper[1]) % 31 ? "incorrect header check"
                               : (wrapper[1] & 0x20)                         ? "need dictionary"
                                                                             : nullptr;
    if (wrapperFault) return fail(errorStream, filename, std::string("zlib error in prt particle data: ") + wrapperFault);
    InflatingSource body(in.rest(), "zlib");

    // Blocks aim at 256 KiB: records of 24 bytes go 10922 at a time. A record larger than that
    // still gets a block of its own, since a count of 0 would stall the loop.
    const size_t perBlock = std::max<size_t>(1, (size_t(1) << 18) / recordBytes);
    std::vector<unsigned char> block(perBlock * recordBytes);
    uint64_t done = 0;
    while (done < count) {
        const size_t n = size_t(std::min<uint64_t>(count - done, perBlock));
        const size_t filled = body.read(block.data(), n * recordBytes);
        // A short read means either damaged data or an early end, and only the source can tell
        // which. The count reported includes whole records only, as the division drops a partly
        // filled one.
        if (filled < n * recordBytes) {
            if (body.end() == InflatingSource::End::Corrupt)
                return fail(errorStream, filename, "zlib error in prt particle data: " + body.fault());
            return fail(errorStream, filename,
                        "prt particle data ends after " + std::to_string(done + filled / recordBytes) + " of " +
                            std::to_string(count) + " particles");
        }
        // Each component takes 4 bytes in the set whatever its width in the file, so `done`
        // particles of arity 3 move the target on by 12 * done bytes.
        for (size_t c = 0; c < channels.size(); ++c)
            if (targets[c])
                decodeChannel(channels[c], block.data(), recordBytes, n,
                              targets[c] + size_t(done) * size_t(channels[c].arity) * 4);
        done += n;
    }
    return particles.release();
}

} // namespace

// Works through header, channel table and body in file order and checks each announced size before
// relying on it. The caller owns the returned set; on failure the ParticlesPtr frees what was
// built so far.
ParticlesDataMutable* readPRT(const char* filename, const bool headersOnly, std::ostream* errorStream)
{
    std::unique_ptr<InputFile> in = InputFile::open(filename, errorStream, OpenFailure::UnableToOpen, false);
    if (!in) return nullptr;

    unsigned char header[prtHeaderSize];
    // The magic is read on its own, so a foreign file of at least 8 bytes is reported as having
    // the wrong magic, even when it is shorter than a full header.
    if (!in->read(header, sizeof prtMagic)) return failTruncated(errorStream, *in, "prt header");
    if (std::memcmp(header, prtMagic, sizeof prtMagic) != 0) {
        fail(errorStream, filename, "failed to get PRT magic");
        return nullptr;
    }
    if (!in->read(header + sizeof prtMagic, prtHeaderSize - sizeof prtMagic))
        return failTruncated(errorStream, *in, "prt header");
    const uint32_t headerLength = valueAt<uint32_t>(header + 8);
    const int64_t count = valueAt<int64_t>(header + 48);
    if (count < 0) return fail(errorStream, filename, "negative particle count " + std::to_string(count));
    // addParticles is given an int, so a larger count would be cut by the casts below.
    if (count > INT_MAX) return fail(errorStream, filename, "particle count " + std::to_string(count) + " is too large");
    // A longer declared header is stepped over by seeking to its end. With a length of 56 or less,
    // reading simply goes on after the 56 bytes already taken.
    if (headerLength > prtHeaderSize && !in->seek(headerLength))
        return failTruncated(errorStream, *in, "prt header");

    // Three integers precede the entries; the second is the number of channels and the third the
    // length of an entry. The first is not used.
    int32_t table[3];
    if (!in->readLittleEndian(table, 3)) return failTruncated(errorStream, *in, "prt channel table");
    const int32_t channelCount = table[1];
    const int32_t entryLength = table[2];
    if (channelCount < 0) return fail(errorStream, filename, "negative channel count " + std::to_string(channelCount));
    // Every entry holds its 44 bytes whatever length is declared; only a longer one has more to step over.
    const uint64_t entryBytes = std::max<uint64_t>(prtEntrySize, entryLength > 0 ? uint64_t(entryLength) : 0);
    if (!in->holds(uint64_t(channelCount), entryBytes))
        return fail(errorStream, filename,
                    "header announces " + std::to_string(channelCount) + " channels, more than the file holds");

    ParticlesPtr particles = newParticles(headersOnly);
    std::vector<PrtChannel> channels;
    uint64_t recordBytes = 0;
    for (int32_t c = 0; c < channelCount; ++c) {
        unsigned char entry[prtEntrySize];
        if (!in->read(entry, sizeof entry) || !in->skip(entryBytes - prtEntrySize))
            return failTruncated(errorStream, *in, "prt channel table");
        // A name may fill all 32 bytes without a terminating zero, so the search for its end is
        // bounded.
        std::string name(reinterpret_cast<const char*>(entry), strnlen(reinterpret_cast<const char*>(entry), prtNameSize));
        const int32_t type = valueAt<int32_t>(entry + 32);
        const int32_t arity = valueAt<int32_t>(entry + 36);
        const int32_t offset = valueAt<int32_t>(entry + 40);
        if (type < 0 || type >= PrtTypeCount) continue;
        // Must come before the conversions to unsigned below, where a negative value would turn
        // into a huge one.
        if (arity < 0 || offset < 0)
            return fail(errorStream, filename,
                        "channel '" + name + "' has arity " + std::to_string(arity) + " at offset " +
                            std::to_string(offset));
        // Channel names start with a capital in the file and with a small letter in the set:
        // "Position" becomes "position". writePRT does the reverse.
        if (!name.empty() && name[0] >= 'A' && name[0] <= 'Z') name[0] = char(name[0] - 'A' + 'a');
        ParticleAttributeType attributeType = INT;
        // Three floating-point components make a VECTOR and other arities a FLOAT. Integer
        // channels stay INT even with three components.
        if (isFloatType(type)) attributeType = arity == 3 ? VECTOR : FLOAT;
        PrtChannel channel{type, arity, uint64_t(offset), particles->addAttribute(name.c_str(), attributeType, arity)};
        // The record ends where its furthest channel ends, so table order doesn't matter and gaps
        // are covered: 12 bytes at offset 0 and 8 bytes at offset 16 give 24. The 64-bit sum can't
        // overflow with both inputs below 2^31.
        recordBytes = std::max(recordBytes, channel.offset + uint64_t(arity) * uint64_t(prtTypeBytes[type]));
        channels.push_back(channel);
    }
    // zlib counts output in 32-bit units; no real record comes near that.
    if (recordBytes > (uint64_t(1) << 31))
        return fail(errorStream, filename, "particle records of " + std::to_string(recordBytes) + " bytes are too large");
    if (headersOnly) {
        particles->addParticles(int(count));
        return particles.release();
    }
    // Bounds the count by the most the remaining bytes could inflate to, before memory for the
    // particles is requested. The test for a nonzero recordBytes also guards the division.
    if (count > 0 && recordBytes > 0 && (uint64_t(count) > in->remaining() * maxInflateRatio / recordBytes))
        return fail(errorStream, filename,
                    "header announces " + std::to_string(count) + " particles of " + std::to_string(recordBytes) +
                        " bytes, more than the compressed data can hold");
    // Has to precede readBody, which takes pointers into the attribute storage at its start.
    particles->addParticles(int(count));
    return readBody(*in, errorStream, std::move(particles), channels, uint64_t(count), size_t(recordBytes));
}

// The channel table and the body both walk `attributes` in the same order and add up the same
// sizes. That is what makes the offsets in the table match the packed records, so the two loops
// must change together.
bool writePRT(const char* filename, const ParticlesData& p, const bool /*compressed*/, std::ostream* errorStream)
{
    // The body is always zlib-compressed and the file itself stays plain, also for a .prt.gz name.
    const int count = p.numParticles();
    if (count == 0) return true; // no particles, no file, as the format's other writers expect

    std::vector<ParticleAttribute> attributes;
    size_t recordBytes = 0;
    for (int a = 0; a < p.numAttributes(); ++a) {
        ParticleAttribute attribute;
        p.attributeInfo(a, attribute);
        // Attributes of other types are left out without a message, and the rest are still
        // written.
        if (attribute.type != FLOAT && attribute.type != VECTOR && attribute.type != INT) continue;
        // A name of 32 characters would fill the field and leave no terminating zero. The test
        // runs before the file is opened.
        if (attribute.name.size() >= prtNameSize) {
            fail(errorStream, filename, "attribute name '" + attribute.name + "' is longer than the 31 characters prt allows");
            return false;
        }
        attributes.push_back(attribute);
        recordBytes += size_t(attribute.count) * 4;
    }

    std::unique_ptr<OutputFile> out = OutputFile::open(filename, false, errorStream);
    if (!out) return false;

    // The 56-byte header and the three integers of the channel table go out in one write. Zero
    // filling pads the signature field, as only the text itself is copied in.
    unsigned char header[prtHeaderSize + 12] = {};
    std::memcpy(header, prtMagic, sizeof prtMagic);
    putValue<uint32_t>(header + 8, uint32_t(prtHeaderSize));
    std::memcpy(header + 12, prtSignature, sizeof prtSignature - 1);
    putValue<int32_t>(header + 44, 1);
    putValue<int64_t>(header + 48, count);
    putValue<int32_t>(header + 56, 4);
    putValue<int32_t>(header + 60, int32_t(attributes.size()));
    putValue<int32_t>(header + 64, int32_t(prtEntrySize));
    out->write(header, sizeof header);

    std::vector<const char*> sources;
    size_t offset = 0;
    for (const ParticleAttribute& attribute : attributes) {
        unsigned char entry[prtEntrySize] = {};
        std::memcpy(entry, attribute.name.data(), attribute.name.size());
        if (entry[0] >= 'a' && entry[0] <= 'z') entry[0] = static_cast<unsigned char>(entry[0] - 'a' + 'A');
        // FLOAT and VECTOR share one file type, and readPRT tells them apart by arity, so a FLOAT
        // attribute of three components comes back as a VECTOR.
        putValue<int32_t>(entry + 32, attribute.type == INT ? PrtInt32 : PrtFloat32);
        putValue<int32_t>(entry + 36, attribute.count);
        putValue<int32_t>(entry + 40, int32_t(offset));
        out->write(entry, sizeof entry);
        offset += size_t(attribute.count) * 4;
        sources.push_back(p.data<char>(attribute, 0));
    }

    // Zeroed allocator fields make zlib use its own default allocation functions.
    z_stream stream;
    std::memset(&stream, 0, sizeof stream);
    if (deflateInit(&stream, Z_DEFAULT_COMPRESSION) != Z_OK) {
        fail(errorStream, filename, "cannot start zlib");
        return false;
    }
    // With no attributes to write, recordBytes is 0 and the inner max avoids dividing by it. The
    // loop then runs on empty blocks and still ends the stream properly.
    const size_t perBlock = std::max<size_t>(1, (size_t(1) << 18) / std::max<size_t>(recordBytes, 1));
    std::vector<unsigned char> block(perBlock * recordBytes);
    std::vector<unsigned char> compressedBlock(size_t(1) << 16);
    bool ok = true;
    for (size_t first = 0; ok && first < size_t(count);) {
        const size_t n = std::min(perBlock, size_t(count) - first);
        size_t fieldOffset = 0;
        for (size_t a = 0; a < attributes.size(); ++a) {
            const size_t bytes = size_t(attributes[a].count) * 4;
            if (bytes == 0) continue;
            const char* source = sources[a] + first * bytes;
            // Turns the set's one array per attribute into interleaved records: particle r's
            // values go to its own record, at this attribute's offset.
            for (size_t r = 0; r < n; ++r) std::memcpy(block.data() + r * recordBytes + fieldOffset, source + r * bytes, bytes);
            fieldOffset += bytes;
        }
        // Every field consists of 4-byte words, so the block can be swapped as plain integers
        // without regard to type.
        swapLittleEndian(reinterpret_cast<uint32_t*>(block.data()), n * recordBytes / 4);
        // Advanced before the flush mode is chosen, so that the last block is the one passed with
        // Z_FINISH.
        first += n;
        stream.next_in = block.data();
        stream.avail_in = uInt(n * recordBytes);
        const int flush = first == size_t(count) ? Z_FINISH : Z_NO_FLUSH;
        int status;
        do {
            stream.next_out = compressedBlock.data();
            stream.avail_out = uInt(compressedBlock.size());
            status = deflate(&stream, flush);
            if (status == Z_STREAM_ERROR) {
                ok = false;
                break;
            }
            // A completely filled output buffer may mean more is pending, so deflate is called
            // again. Once space is left over, the input is used up and the block can be refilled;
            // the last block goes on until Z_STREAM_END.
            out->write(compressedBlock.data(), compressedBlock.size() - stream.avail_out);
        } while (stream.avail_out == 0 || (flush == Z_FINISH && status != Z_STREAM_END));
    }
    deflateEnd(&stream);
    if (!ok) fail(errorStream, filename, "zlib could not compress the particle data");
    // finish() comes first so that it also runs after a compression error, which `ok` then turns
    // into a false result.
    return out->finish() && ok;
}

} // namespace Partio
