// Maya .pdc caches: big-endian header, then per attribute a name, a type and a block of doubles
// (one per particle, or three for vector arrays).
#include <Partio.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "io.h"

namespace Partio {

namespace {

// Converts between big-endian doubles in the file and the 4-byte values of the particle set.
// Reading checks the magic and the counts, then takes the attribute records in order; the type
// code decides whether values are stored or stepped over, and in both cases the position must end
// at the next record. Writing turns a set into double arrays and vector arrays, so integer
// attributes come back as floats. Both directions work through a bounded block of doubles instead
// of a second full-size array.
const char pdcMagic[4] = {'P', 'D', 'C', ' '};
// Four magic bytes and six 4-byte integers. The particle count is the fifth integer, at 4 + 4 * 4
// = 20, and the attribute count the sixth, at 24.
const size_t pdcHeaderSize = 28;

// Maya's data type codes.
enum PdcType { PdcInt = 0, PdcIntArray = 1, PdcDouble = 2, PdcDoubleArray = 3, PdcVector = 4, PdcVectorArray = 5 };

// Doubles are converted in blocks of this many values, so a large attribute needs no second
// array of its full size.
const size_t doublesPerBlock = 32768;

// Reads `values` big-endian doubles and stores them narrowed to float at `target`.
bool readDoubles(InputFile& in, uint64_t values, float* target)
{
    // No larger than needed for a small attribute, and empty for zero values, in which case the
    // loop does not run.
    std::vector<double> block(size_t(std::min<uint64_t>(values, doublesPerBlock)));
    for (uint64_t done = 0; done < values;) {
        // 70000 values are read as 32768, 32768 and 4464. A failed read returns with the earlier
        // blocks already stored, so the caller must discard the set.
        const size_t n = size_t(std::min<uint64_t>(values - done, doublesPerBlock));
        if (!in.readBigEndian(block.data(), n)) return false;
        for (size_t i = 0; i < n; ++i) target[done + i] = float(block[i]);
        done += n;
    }
    return true;
}

int32_t bigEndianAt(const unsigned char* bytes)
{
    return fromBigEndian(loadValue<int32_t>(bytes));
}

} // namespace

ParticlesDataMutable* readPDC(const char* filename, const bool headersOnly, std::ostream* errorStream)
{
    std::unique_ptr<InputFile> in = InputFile::open(filename, errorStream, OpenFailure::UnableToOpen);
    if (!in) return nullptr;

    unsigned char header[pdcHeaderSize];
    // The magic is read on its own so that a short file of another kind is reported as a wrong
    // magic, not as a truncated pdc.
    if (!in->read(header, 4)) return failTruncated(errorStream, *in, "pdc header");
    if (std::memcmp(header, pdcMagic, 4) != 0) {
        int32_t magic;
        // Copied without swapping, in the machine's byte order. The expected number in the message
        // is "PDC " as a little-endian machine sees it.
        std::memcpy(&magic, header, 4);
        report(errorStream, "Magic number '" + std::to_string(magic) + "' of '" + filename +
                                "' doesn't match pdc magic '541279312'");
        return nullptr;
    }
    if (!in->read(header + 4, pdcHeaderSize - 4)) return failTruncated(errorStream, *in, "pdc header");
    const int32_t count = bigEndianAt(header + 20);
    const int32_t attributes = bigEndianAt(header + 24);
    // Negative counts must stop here: the conversions to unsigned 64-bit below would turn them
    // into enormous sizes.
    if (count < 0) return fail(errorStream, filename, "negative particle count " + std::to_string(count));
    if (attributes < 0) return fail(errorStream, filename, "negative attribute count " + std::to_string(attributes));
    // The smallest record is a name length and a type.
    if (!in->holds(uint64_t(attributes), 8))
        return fail(errorStream, filename,
                    "header announces " + std::to_string(attributes) + " attributes, more than the file holds");

    ParticlesPtr particles = newParticles(headersOnly);
    particles->addParticles(count);

    for (int32_t a = 0; a < attributes; ++a) {
        int32_t nameLength;
        if (!in->readBigEndian(&nameLength, 1)) return failTruncated(errorStream, *in, "pdc attribute record");
        // Tested before the string is allocated, so a damaged length cannot request more memory
        // than the file could fill.
        if (nameLength < 0 || !in->holds(uint64_t(nameLength), 1))
            return fail(errorStream, filename,
                        "attribute name length " + std::to_string(nameLength) + " does not fit in the file");
        std::string name(size_t(nameLength), '\0');
        int32_t type;
        if (!in->read(&name[0], name.size()) || !in->readBigEndian(&type, 1))
            return failTruncated(errorStream, *in, "pdc attribute record");

        // Single values and int arrays have no attribute type here; they are stepped over.
        uint64_t skipBytes = 0;
        // Stays 0 for the types that are stepped over; otherwise it is the number of doubles per
        // particle.
        int components = 0;
        switch (type) {
        case PdcInt: skipBytes = 4; break;
        case PdcIntArray: skipBytes = uint64_t(count) * 4; break;
        case PdcDouble: skipBytes = 8; break;
        case PdcVector: skipBytes = 24; break;
        case PdcDoubleArray: components = 1; break;
        case PdcVectorArray: components = 3; break;
        default:
            // An unknown type has no known size, so the next record could not be located and the
            // whole read fails.
            return fail(errorStream, filename, "attribute '" + name + "' has unknown data type " + std::to_string(type));
        }
        if (components == 0) {
            if (!in->skip(skipBytes)) return failTruncated(errorStream, *in, "pdc attribute '" + name + "' values");
            continue;
        }
        // Computed in 64 bits, since three values for up to 2147483647 particles do not fit in an
        // int.
        const uint64_t values = uint64_t(count) * uint64_t(components);
        if (!in->holds(values, 8))
            return fail(errorStream, filename,
                        "attribute '" + name + "' needs " + std::to_string(values * 8) +
                            " bytes of values, more than the file holds");
        const ParticleAttribute attribute =
            particles->addAttribute(name.c_str(), components == 3 ? VECTOR : FLOAT, components);
        // With nothing to store, the values are still skipped, or the next name length would be
        // read from the middle of them.
        if (headersOnly || attribute.attributeIndex < 0 || count == 0) {
            if (!in->skip(values * 8)) return failTruncated(errorStream, *in, "pdc attribute '" + name + "' values");
            continue;
        }
        if (!readDoubles(*in, values, particles->dataWrite<float>(attribute, 0)))
            return failTruncated(errorStream, *in, "pdc attribute '" + name + "' values");
    }
    return particles.release();
}

bool writePDC(const char* filename, const ParticlesData& p, const bool compressed, std::ostream* errorStream)
{
    std::unique_ptr<OutputFile> out = OutputFile::open(filename, compressed, errorStream);
    if (!out) return false;

    const int count = p.numParticles();
    // The order matches the offsets readPDC uses: count and attribute number come last. The four
    // integers before them are not examined when reading.
    const int32_t header[6] = {1, 1, 0, 0, count, p.numAttributes()};
    out->write(pdcMagic, 4);
    out->writeBigEndian(header, 6);

    std::vector<double> block;
    for (int a = 0; a < p.numAttributes(); ++a) {
        ParticleAttribute attribute;
        p.attributeInfo(a, attribute);
        // The format has double arrays and vector arrays only: a vector keeps three components,
        // anything else its first, and integers are converted by value.
        const int components = attribute.type == VECTOR ? 3 : 1;
        // A FLOAT attribute with 4 components, for example, is written with its first alone. The
        // loss is reported and writing goes on.
        if (attribute.count > components)
            report(errorStream, "pdc keeps " + std::to_string(components) + " of the " +
                                    std::to_string(attribute.count) + " components of attribute '" + attribute.name +
                                    "' in " + filename);
        // The length excludes any terminator, and none is written after the name.
        const int32_t record[1] = {int32_t(attribute.name.size())};
        const int32_t type[1] = {components == 3 ? PdcVectorArray : PdcDoubleArray};
        out->writeBigEndian(record, 1);
        out->write(attribute.name.data(), attribute.name.size());
        out->writeBigEndian(type, 1);

        // Selects which of the two pointers below is set. Indexed strings are written as their
        // integer index.
        const bool integers = attribute.type == INT || attribute.type == INDEXEDSTR;
        // A vector with 2 stored components supplies two values, and its third stays at the 0.0
        // the block was filled with.
        const int available = std::min(components, attribute.count);
        // Steps by the stored component count, not by what is written: with 4 components, particle
        // 5 starts at value 20 even if one is kept.
        const int stride = attribute.count;
        const int* ints = count > 0 && integers ? p.data<int>(attribute, 0) : nullptr;
        const float* floats = count > 0 && !integers ? p.data<float>(attribute, 0) : nullptr;
        // Counted in particles: 32768 / 3 = 10922, so three components fill at most 32766 doubles.
        // A set of 25000 goes out as 10922, 10922 and 3156.
        const size_t perBlock = doublesPerBlock / 3;
        for (size_t first = 0; first < size_t(count); first += perBlock) {
            const size_t n = std::min(perBlock, size_t(count) - first);
            // Resized and cleared for each block, so a shorter last block writes no leftovers and
            // missing components are zero.
            block.assign(n * components, 0.0);
            for (size_t i = 0; i < n; ++i) {
                const size_t source = (first + i) * stride;
                for (int c = 0; c < available; ++c)
                    block[i * components + c] = integers ? double(ints[source + c]) : double(floats[source + c]);
            }
            out->writeBigEndian(block.data(), block.size());
        }
    }
    return out->finish();
}

} // namespace Partio
