// RenderMan point clouds (.ptc, .ptf; versions 0 to 2): little-endian header with bounds, matrices
// and one text line per user variable, then per point its position, a packed normal, a radius and
// the variables' floats.
#include <Partio.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "io.h"
#include "records.h"
#include "truncate.h"

namespace Partio {

namespace {

const char ptcMagic[4] = {'p', 'p', 't', 'c'};
const float twoPi = 6.2831855f;

// A normal is stored as two 16-bit fractions: its azimuth and its z component. Both at their
// maximum stand for the zero vector. All arithmetic is single precision, as the files' writer does.
void decodeNormal(uint32_t packed, float* normal)
{
    const uint16_t phi = uint16_t(packed & 0xFFFFu);
    const uint16_t z = uint16_t(packed >> 16);
    if (phi == 65535 && z == 65535) {
        normal[0] = normal[1] = normal[2] = 0.f;
        return;
    }
    // Maps 0 to -1 and 65535 to 1. The result can't leave that range, so the square root below
    // never gets a negative argument.
    const float nz = 2.f * (float(z) / 65535.f) - 1.f;
    const float angle = twoPi * (float(phi) / 65535.f - 0.5f);
    const float r = std::sqrt(1.f - nz * nz);
    // Sine goes to x and cosine to y, which matches encodeNormal's atan2(x, y). The usual order
    // would swap the axes of each normal read.
    normal[0] = r * std::sin(angle);
    normal[1] = r * std::cos(angle);
    normal[2] = nz;
}

// The inverse of decodeNormal, up to rounding. The input needn't have unit length: (1,0,0) and
// (5,0,0) both give phi 49151 and z 32768.
void encodeNormal(const float* normal, uint16_t& phi, uint16_t& z)
{
    const float length = std::sqrt(normal[0] * normal[0] + normal[1] * normal[1] + normal[2] * normal[2]);
    if (length == 0.f) {
        phi = z = 65535;
        return;
    }
    // atan2 depends only on the ratio of x and y, so no division by the length is needed. For
    // (1,0,0) the angle is a quarter turn: (0.25 + 0.5) * 65535 + 0.5 = 49151.75, cut to 49151.
    phi = uint16_t(truncateToInt((std::atan2(normal[0], normal[1]) / twoPi + 0.5f) * 65535.f + 0.5f));
    // The limit keeps a value above 65535 from wrapping round in the 16-bit result, which would
    // turn a normal pointing up into one pointing down.
    z = uint16_t(std::min(truncateToInt((normal[2] / length + 1.f) / 2.f * 65535.f + 0.5f), 65535));
    // This pair is reserved for the zero vector. Azimuths 0 and 65535 are the same direction, half
    // a turn either way, so switching to 0 changes nothing in the decoded normal.
    if (phi == 65535 && z == 65535) phi = 0;
}

struct PtcVariable {
    ParticleAttributeType type;
    int floats;
};

// Maps a type word of the header to attribute type and float count. On an unknown word it returns
// false and leaves `variable` unset, so callers must check the result first.
bool variableOfType(const std::string& word, PtcVariable& variable)
{
    if (word == "point" || word == "vector" || word == "normal") variable = {VECTOR, 3};
    else if (word == "color") variable = {FLOAT, 3};
    else if (word == "matrix") variable = {FLOAT, 16};
    else if (word == "float") variable = {FLOAT, 1};
    else return false;
    return true;
}

// Appends values in file order at the end of the buffer. The swap is done on the copy, so the
// caller's values stay as they were.
template <class T>
void putValues(std::vector<unsigned char>& bytes, const T* values, size_t count)
{
    const size_t at = bytes.size();
    bytes.resize(at + count * sizeof(T));
    std::memcpy(bytes.data() + at, values, count * sizeof(T));
    swapLittleEndian(reinterpret_cast<T*>(bytes.data() + at), count);
}

} // namespace

// The header decides how long a point record is, so all variable lines are parsed and their sizes
// checked before any point is read. The caller owns the returned set; each failure returns null.
ParticlesDataMutable* readPTC(const char* filename, const bool headersOnly, std::ostream* errorStream)
{
    std::unique_ptr<InputFile> in = InputFile::open(filename, errorStream, OpenFailure::UnableToOpen);
    if (!in) return nullptr;

    char magic[4];
    if (!in->read(magic, 4)) return failTruncated(errorStream, *in, "ptc header");
    if (std::memcmp(magic, ptcMagic, 4) != 0) {
        // The message shows the four bytes as a little-endian integer, the form in which "pptc"
        // reads 1668575344.
        int32_t value;
        std::memcpy(&value, magic, 4);
        report(errorStream, "Magic number '" + std::to_string(fromLittleEndian(value)) + "' of '" + filename +
                                "' doesn't match pptc magic '1668575344'");
        return nullptr;
    }
    int32_t version;
    double pointCount;
    if (!in->readLittleEndian(&version, 1) || !in->readLittleEndian(&pointCount, 1))
        return failTruncated(errorStream, *in, "ptc header");
    if (version > 2) {
        fail(errorStream, filename, "ptc reader only supports version 2 or less");
        return nullptr;
    }
    // The count is stored as a double. Phrased as a negated range, the test also rejects NaN, for
    // which both comparisons are false; the conversion to int would be undefined for it.
    if (!(pointCount >= 0 && pointCount <= double(INT_MAX)))
        return fail(errorStream, filename, "point count " + std::to_string(pointCount) + " is not a valid count");
    const int count = int(pointCount);

    // Bounds, the fields of later versions, two matrices and the image size are not used.
    uint64_t unused = 24 + 128 + 12;
    if (version >= 1) unused += 16;
    if (version >= 2) unused += 4 + 128;
    // The number of variable lines, then the number of floats those variables take up in each
    // point.
    int32_t sizes[2];
    if (!in->skip(unused) || !in->readLittleEndian(sizes, 2)) return failTruncated(errorStream, *in, "ptc header");
    const int32_t variables = sizes[0];
    const int32_t dataSize = sizes[1];
    // The shortest variable line is a one-letter type, a space, a name and a newline.
    if (variables < 0 || !in->holds(uint64_t(variables), 4))
        return fail(errorStream, filename,
                    "header announces " + std::to_string(variables) + " variables, more than the file holds");

    ParticlesPtr particles = newParticles(headersOnly);
    const ParticleAttribute position = particles->addAttribute("position", VECTOR, 3);
    const ParticleAttribute normal = particles->addAttribute("normal", VECTOR, 3);
    const ParticleAttribute radius = particles->addAttribute("radius", FLOAT, 1);
    std::vector<ParticleAttribute> userAttributes;
    // The three fixed attributes count as taken from the start, so a user variable called "normal"
    // becomes "normal1" and does not clash with them.
    std::unordered_set<std::string> usedNames = {"position", "normal", "radius"};
    std::unordered_map<std::string, int> lastSuffix;
    int64_t floatsRead = 0;
    for (int32_t v = 0; v < variables; ++v) {
        std::string line;
        // Read one byte at a time so that the position ends up right behind the newline, where the
        // next line or the binary point data begins.
        for (char ch;;) {
            if (!in->read(&ch, 1)) return failTruncated(errorStream, *in, "ptc variable line");
            if (ch == '\n') break;
            line += ch;
        }
        const size_t space = line.find(' ');
        if (space == std::string::npos)
            return fail(errorStream, filename, "ptc variable line '" + line + "' has no name after its type");
        const std::string type = line.substr(0, space);
        // Several spaces between type and name are skipped, and later spaces stay part of the
        // name. If nothing but spaces follows the type, the name is empty.
        const std::string name = line.substr(line.find_first_not_of(' ', space) == std::string::npos
                                                 ? line.size()
                                                 : line.find_first_not_of(' ', space));
        PtcVariable variable;
        // Without a known type the variable's size is unknown too, and with it the length of a
        // point record, so reading can't go on.
        if (!variableOfType(type, variable)) {
            report(errorStream, std::string(filename) + " had unknown attribute spec " + type + " " + name);
            return nullptr;
        }
        // A taken name gets the first free numeric suffix; the suffixes already tried for a name
        // stay taken, so the search resumes where it stopped.
        std::string unique = name;
        // Three variables named "Cs" become "Cs", "Cs1" and "Cs2". A new entry in lastSuffix
        // starts at 0, so the first suffix tried is 1.
        if (usedNames.count(unique)) {
            int& suffix = lastSuffix[name];
            do unique = name + std::to_string(++suffix);
            while (usedNames.count(unique));
        }
        usedNames.insert(unique);
        userAttributes.push_back(particles->addAttribute(unique.c_str(), variable.type, variable.floats));
        floatsRead += variable.floats;
    }
    // The sum of the parsed variables must equal the header's figure. As that sum is never
    // negative, equality also rules out a negative dataSize, which the unsigned arithmetic below
    // relies on.
    if (floatsRead != dataSize) {
        fail(errorStream, filename, "error with PTC, computed dataSize (" + std::to_string(dataSize) +
                                ") different from read one (" + std::to_string(floatsRead) + ")");
        return nullptr;
    }

    if (version >= 1 && !in->skip(8)) return failTruncated(errorStream, *in, "ptc point data");
    // 12 bytes of position, 4 of packed normal and 4 of radius, then the user variables: one color
    // and one float make 20 + 16 = 36 bytes.
    const size_t recordBytes = 20 + 4 * size_t(dataSize);
    // Checked before addParticles so that a false count can't trigger a huge allocation. It
    // applies to header-only reads as well.
    if (!in->holds(uint64_t(count), recordBytes))
        return fail(errorStream, filename,
                    "header announces " + std::to_string(count) + " points of " + std::to_string(recordBytes) +
                        " bytes, more than the file holds");
    particles->addParticles(count);
    if (headersOnly || count == 0) return particles.release();

    // The packed normals are read as one 32-bit word each (azimuth in the low half) and expanded after.
    std::vector<uint32_t> packedNormals(static_cast<size_t>(count));
    // Each entry gives a byte offset in the record, a length and a destination. The pointers are
    // taken only now, after addParticles has created the storage they point to.
    std::vector<RecordField> fields = {{0, 12, particles->dataWrite<char>(position, 0)},
                                       {12, 4, packedNormals.data()},
                                       {16, 4, particles->dataWrite<char>(radius, 0)}};
    size_t offset = 20;
    for (const ParticleAttribute& attribute : userAttributes) {
        // An attribute without a valid index gets a null destination, but the offset still moves
        // past it, or the variables after it would be read from the wrong place.
        fields.push_back({offset, size_t(attribute.count) * 4,
                          attribute.attributeIndex >= 0 ? particles->dataWrite<char>(attribute, 0) : nullptr});
        offset += size_t(attribute.count) * 4;
    }
    if (!readRecords(*in, uint64_t(count), recordBytes, fields, WordOrder::LittleEndian, 4))
        return failTruncated(errorStream, *in, "ptc point data");
    float* normals = particles->dataWrite<float>(normal, 0);
    for (int i = 0; i < count; ++i) decodeNormal(packedNormals[size_t(i)], normals + 3 * size_t(i));
    return particles.release();
}

// Only a usable position is required. Normal and radius have defaults, and attributes the format
// can't express are reported and left out while the rest is written.
bool writePTC(const char* filename, const ParticlesData& p, const bool compressed, std::ostream* errorStream)
{
    ParticleAttribute position, normal, radius;
    // More than three components are accepted, and the first three are written. Integer and string
    // positions are refused because the data is read as floats below.
    if (!p.attributeInfo("position", position) || position.count < 3 || position.type == INT ||
        position.type == INDEXEDSTR) {
        fail(errorStream, filename, "failed to find attr 'position' for PTC output");
        return false;
    }
    bool hasNormal = p.attributeInfo("normal", normal) && normal.count >= 3 && normal.type != INT &&
                     normal.type != INDEXEDSTR;
    // Serves as a warning here: the result of fail is ignored and writing continues with the zero
    // vector.
    if (!hasNormal) fail(errorStream, filename, "failed to find attr 'normal' for PTC output, using 0,0,0");
    bool hasRadius = p.attributeInfo("radius", radius) && radius.count >= 1 && radius.type != INT &&
                     radius.type != INDEXEDSTR;
    if (!hasRadius) fail(errorStream, filename, "failed to find attr 'radius' for PTC output, using 1");

    std::vector<ParticleAttribute> variables;
    std::string lines;
    int32_t dataSize = 0;
    for (int a = 0; a < p.numAttributes(); ++a) {
        ParticleAttribute attribute;
        p.attributeInfo(a, attribute);
        // A normal or radius that didn't qualify is not skipped and can still go out as a user
        // variable. A one-float "normal" is written as "float normal", which readPTC then names
        // "normal1".
        if (attribute.name == "position" || (hasNormal && attribute.name == "normal") ||
            (hasRadius && attribute.name == "radius"))
            continue;
        const char* word = nullptr;
        if (attribute.type == FLOAT || attribute.type == VECTOR) {
            // VECTOR attributes are written as "color" too, so readPTC returns them as FLOAT with
            // three components.
            if (attribute.count == 3) word = "color";
            else if (attribute.count == 1) word = "float";
            else if (attribute.count == 16) word = "matrix";
        }
        if (!word) {
            fail(errorStream, filename, "Unable to write data type " + TypeName(attribute.type) + "[" +
                                    std::to_string(attribute.count) + "] to a ptc file");
            continue;
        }
        // The text lines, the list and the float count grow together. readPTC compares the count
        // with the lines, and the point loop fills the records from the list.
        lines += std::string(word) + " " + attribute.name + "\n";
        variables.push_back(attribute);
        dataSize += attribute.count;
    }

    std::unique_ptr<OutputFile> out = OutputFile::open(filename, compressed, errorStream);
    if (!out) return false;

    const int count = p.numParticles();
    const float* positions = count > 0 ? p.data<float>(position, 0) : nullptr;
    // Starts inside out so that the first point replaces both ends. Without particles the bounds
    // are written in this state.
    float bounds[6] = {FLT_MAX, FLT_MAX, FLT_MAX, -FLT_MAX, -FLT_MAX, -FLT_MAX};
    for (int i = 0; i < count; ++i)
        for (int k = 0; k < 3; ++k) {
            // The step is the attribute's own component count, which may be more than 3.
            const float value = positions[size_t(i) * size_t(position.count) + size_t(k)];
            bounds[k] = std::min(bounds[k], value);
            bounds[3 + k] = std::max(bounds[3 + k], value);
        }
    // Both matrices and the image values are constants that don't depend on the particles.
    const float worldToEye[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const float eyeToScreen[16] = {1.8f, 0, 0, 0, 0, 2.41f, 0, 0, 0, 0, 1, 1, 0, 0, -0.1f, 0};
    const float image[3] = {640, 480, 300};
    // Version 0 has none of the extra header fields, nor the 8 bytes before the point data, that
    // readPTC skips for later versions. A higher number here would need them written as well.
    const int32_t version = 0;
    const double pointCount = count;
    const int32_t sizes[2] = {int32_t(variables.size()), dataSize};

    // The order of these calls is the file layout: 188 bytes up to and including the two sizes,
    // followed by the variable lines.
    std::vector<unsigned char> header(ptcMagic, ptcMagic + 4);
    putValues(header, &version, 1);
    putValues(header, &pointCount, 1);
    putValues(header, bounds, 6);
    putValues(header, worldToEye, 16);
    putValues(header, eyeToScreen, 16);
    putValues(header, image, 3);
    putValues(header, sizes, 2);
    header.insert(header.end(), lines.begin(), lines.end());
    out->write(header.data(), header.size());

    const float* normals = hasNormal && count > 0 ? p.data<float>(normal, 0) : nullptr;
    const float* radii = hasRadius && count > 0 ? p.data<float>(radius, 0) : nullptr;
    std::vector<const float*> sources;
    for (const ParticleAttribute& attribute : variables) sources.push_back(count > 0 ? p.data<float>(attribute, 0) : nullptr);

    // Three floats of position, one word for the packed normal and one float of radius come before
    // the variables.
    const size_t recordFloats = 5 + size_t(dataSize);
    const size_t perBlock = 4096;
    // Held as integers because the normal is a bit pattern and the swap works on words; `record`
    // is a float view of the same memory.
    std::vector<uint32_t> block;
    for (size_t first = 0; first < size_t(count); first += perBlock) {
        const size_t n = std::min(perBlock, size_t(count) - first);
        // The last block is usually shorter, and its size sets how much is swapped and written:
        // 5000 points go out as 4096 and 904.
        block.resize(n * recordFloats);
        for (size_t r = 0; r < n; ++r) {
            const size_t i = first + r;
            float* record = reinterpret_cast<float*>(block.data() + r * recordFloats);
            std::memcpy(record, positions + i * size_t(position.count), 12);
            // These defaults are the mark for the zero vector, kept when there is no usable
            // normal.
            uint16_t phi = 65535, z = 65535;
            if (normals) encodeNormal(normals + i * size_t(normal.count), phi, z);
            // Azimuth in the low half, as decodeNormal expects: (1,0,0) packs to 0x8000BFFF.
            block[r * recordFloats + 3] = uint32_t(phi) | (uint32_t(z) << 16);
            record[4] = radii ? radii[i * size_t(radius.count)] : 1.f;
            float* target = record + 5;
            for (size_t v = 0; v < variables.size(); ++v) {
                const size_t floats = size_t(variables[v].count);
                std::memcpy(target, sources[v] + i * floats, floats * 4);
                target += floats;
            }
        }
        // The packed normal is swapped as one 32-bit word, not as two halves, which keeps the
        // azimuth in the low half for the reader.
        swapLittleEndian(block.data(), block.size());
        out->write(block.data(), block.size() * 4);
    }
    return out->finish();
}

} // namespace Partio
