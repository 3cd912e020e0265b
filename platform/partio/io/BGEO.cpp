// Houdini classic binary geometry (bgeo, bhclassic, itbl, atbl): big-endian 41-byte header, point
// dictionary and records, primitive dictionary and records (skipped), detail dictionary and values.
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "houdini.h"
#include "io.h"
#include "readers.h"
#include "records.h"

namespace Partio {

namespace {

// These are the type codes as stored in the file. readDictionary maps them to attribute types and
// houdiniTypeOf maps them back, so a new code has to be added in both places. Code 3 has no entry
// and is refused as unknown.
enum HoudiniType : int32_t { HoudiniFloat = 0, HoudiniInt = 1, HoudiniString = 2, HoudiniIndex = 4, HoudiniVector = 5 };
// The one primitive type whose length the reader can work out; any other type ends reading at that
// point.
const int32_t particlePrimitive = 0x8000;

// One dictionary entry. size counts 4-byte words per element and comes from a 16-bit field, so it
// lies in 0..65535. strings is filled only for INDEXEDSTR entries, and only when the caller asked
// to keep them.
struct Definition {
    std::string name;
    int size = 0;
    ParticleAttributeType type = NONE;
    std::vector<std::string> strings;
};

// The nine counts are filled by a single read of nine integers starting at version, so the members
// must stay 32 bits wide, adjacent and in file order.
struct Header {
    int32_t version, points, primitives, pointGroups, primitiveGroups, pointAttributes, vertexAttributes,
        primitiveAttributes, detailAttributes;
};

// Reads the dictionary layout that the point, primitive and detail sections share. It keeps a
// reference to the input and the caller's error stream, so both must outlive it, and each call
// continues where the stream stands.
class BgeoReader {
public:
    BgeoReader(InputFile& in, std::ostream* errors) : in_(in), errors_(errors) {}

    // Reads `count` dictionary entries; false after a message.
    bool readDictionary(int32_t count, bool keepStrings, std::vector<Definition>& definitions)
    {
        for (int32_t i = 0; i < count; ++i) {
            Definition definition;
            uint16_t nameLength, size;
            int32_t houdiniType;
            if (!in_.readBigEndian(&nameLength, 1)) return truncated("attribute dictionary");
            definition.name.resize(nameLength);
            // An empty name works: element 0 of an empty string is its terminator, and zero bytes
            // are requested.
            if (!in_.read(&definition.name[0], nameLength) || !in_.readBigEndian(&size, 1) ||
                !in_.readBigEndian(&houdiniType, 1))
                return truncated("attribute dictionary");
            definition.size = size;
            switch (houdiniType) {
            case HoudiniFloat: definition.type = FLOAT; break;
            case HoudiniInt: definition.type = INT; break;
            case HoudiniVector: definition.type = VECTOR; break;
            case HoudiniIndex: definition.type = INDEXEDSTR; break;
            case HoudiniString:
                fail(errors_, in_.filename(), "found attr of type 'string', aborting");
                return false;
            default:
                fail(errors_, in_.filename(), "unknown attribute " + std::to_string(houdiniType) + " type... aborting");
                return false;
            }
            // The tail of an entry depends on its type: an index attribute has a string table, the
            // others have one default word per component. The defaults are not kept, so a VECTOR
            // of size 3 skips 12 bytes.
            if (definition.type == INDEXEDSTR) {
                int32_t strings;
                if (!in_.readBigEndian(&strings, 1)) return truncated("string table");
                // The sign is tested before the cast, which would turn -1 into a huge count. Each
                // string takes at least its 2-byte length, so a table of 1,000,000 strings needs
                // 2,000,000 bytes; an impossible count is refused before the loop starts.
                if (strings < 0 || !in_.holds(uint64_t(strings), 2)) return truncated("string table");
                for (int32_t s = 0; s < strings; ++s) {
                    uint16_t length;
                    std::string text;
                    if (!in_.readBigEndian(&length, 1)) return truncated("string table");
                    text.resize(length);
                    if (!in_.read(&text[0], length)) return truncated("string table");
                    // The text is read even when it is dropped, because the next entry starts
                    // right after it.
                    if (keepStrings) definition.strings.push_back(std::move(text));
                }
            } else if (!in_.skip(uint64_t(size) * 4)) {
                return truncated("attribute dictionary");
            }
            definitions.push_back(std::move(definition));
        }
        return true;
    }

    // The constant false lets readDictionary report and leave in one return statement.
    bool truncated(const std::string& what)
    {
        failTruncated(errors_, in_, what);
        return false;
    }

private:
    InputFile& in_;
    std::ostream* errors_;
};

// The sum is 64-bit because a 31-bit count of 16-bit sizes can reach about 2^47 words.
uint64_t wordsOf(const std::vector<Definition>& definitions)
{
    uint64_t words = 0;
    for (const Definition& d : definitions) words += d.size;
    return words;
}

// Bytes as text: printable ASCII as it is, anything else (and the backslash) as \xNN.
std::string printable(const char* bytes, size_t size)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (size_t i = 0; i < size; ++i) {
        // Where char is signed, bytes from 0x80 up would be negative and index before the digits
        // table. As unsigned, 0x0a gives digits 0 and 10, hence \x0a.
        const unsigned char c = static_cast<unsigned char>(bytes[i]);
        if (c >= 0x20 && c < 0x7f && c != '\\') {
            text += char(c);
        } else {
            text += "\\x";
            text += digits[c >> 4];
            text += digits[c & 15];
        }
    }
    return text;
}

// A string table with a repeated entry registers shorter than the file's; say so, as Partio does.
void checkRegistered(int registered, int expected, const std::string& text, std::ostream* errors,
                     const char* filename)
{
    // Registering returns the existing index for a known string. With the table a, a, b the second
    // entry returns 0 where 1 is expected, and b then returns 1 where 2 is expected, so new
    // entries after a repeat are reported too. Reading continues.
    if (registered == expected) return;
    std::ostringstream line;
    line << "error on read, expected registerIndexStr to return index " << expected << " but got " << registered
         << " for string " << text;
    fail(errors, filename, line.str());
}

} // namespace

// The sections are consumed strictly in file order, each one starting where the last ended. Most
// failures return null, but once the point data is in, vertex attributes or an unknown primitive
// type return the set as it stands, without fixed attributes.
ParticlesDataMutable* readBGEO(const char* filename, const bool headersOnly, std::ostream* errors)
{
    auto in = InputFile::open(filename, errors, OpenFailure::UnableToOpen);
    if (!in) return nullptr;
    // The magic test below reads the first four bytes, so it relies on this check leaving the
    // stream at the start.
    if (isHoudiniJSON(*in)) return readHoudiniJSON(*in, headersOnly, errors, false);

    char magic[4];
    if (!in->read(magic, 4)) return failTruncated(errors, *in, "header");
    // The magic has no terminator, hence memcmp with a length rather than a string comparison.
    if (std::memcmp(magic, "\x7fNSJ", 4) == 0) {
        fail(errors, filename, "Attempting to read new BGEO format, we only support old BGEO format. Try writing .bhclassic "
                                 "from Houdini.");
        return nullptr;
    }
    if (std::memcmp(magic, "Bgeo", 4) != 0) {
        report(errors, "Magic number '" + printable(magic, 4) + "' of '" + filename + "' doesn't match bgeo magic 'Bgeo");
        return nullptr;
    }
    char versionLetter;
    Header h;
    if (!in->read(&versionLetter, 1) || !in->readBigEndian(&h.version, 9)) return failTruncated(errors, *in, "header");
    if (h.version != 5) {
        fail(errors, filename, "BGEO must be version 5");
        return nullptr;
    }
    // These counts are later cast to unsigned 64-bit or used as loop limits; a negative one would
    // become enormous or silently skip a section.
    if (h.points < 0 || h.primitives < 0 || h.pointAttributes < 0 || h.vertexAttributes < 0 ||
        h.primitiveAttributes < 0 || h.detailAttributes < 0)
        return fail(errors, filename, "negative count in header");

    BgeoReader reader(*in, errors);
    std::vector<Definition> pointDefinitions;
    if (!reader.readDictionary(h.pointAttributes, !headersOnly, pointDefinitions)) return nullptr;
    // Each record starts with x, y, z and w, which the dictionary does not list. With a VECTOR 3
    // and a FLOAT 1 it is 4 + 3 + 1 = 8 words, or 32 bytes.
    const uint64_t recordWords = 4 + wordsOf(pointDefinitions);
    // Tested before addParticles, so a wrong point count cannot cause a large allocation.
    if (!in->holds(uint64_t(h.points), recordWords * 4)) return failTruncated(errors, *in, "point data");

    ParticlesPtr p = newParticles(headersOnly);
    std::vector<ParticleAttribute> attributes;
    // position goes in first, so attributes[i + 1] belongs to pointDefinitions[i]. A repeated
    // name, including a second position, still pushes its default record (index -1) to keep the
    // two lists aligned.
    attributes.push_back(p->addAttribute("position", VECTOR, 3));
    for (const Definition& d : pointDefinitions) attributes.push_back(p->addAttribute(d.name.c_str(), d.type, d.size));
    // Particles must be added before any dataWrite pointer is taken, since adding them may move
    // the arrays.
    p->addParticles(h.points);

    if (headersOnly) {
        // The values are passed over rather than ignored, because the fixed attributes are defined
        // further on in the file.
        if (!in->skip(uint64_t(h.points) * recordWords * 4)) return failTruncated(errors, *in, "point data");
    } else {
        std::vector<RecordField> fields;
        // With no points, particle 0 is out of range and dataWrite would print a message and give
        // null, so the field list stays empty.
        if (h.points > 0) {
            fields.push_back({0, 12, p->dataWrite<float>(attributes[0], 0)});
            // Position takes bytes 0 to 11 and w, bytes 12 to 15, is not kept. A VECTOR 3 then
            // starts at 16 and a following FLOAT at 28. The offset also advances over skipped
            // fields.
            size_t offset = 16;
            for (size_t i = 0; i < pointDefinitions.size(); ++i) {
                size_t bytes = size_t(pointDefinitions[i].size) * 4;
                // A name given twice keeps the first attribute; the second one's words are skipped.
                if (attributes[i + 1].attributeIndex >= 0 && bytes > 0)
                    fields.push_back({offset, bytes, p->dataWrite<void>(attributes[i + 1], 0)});
                offset += bytes;
            }
        }
        if (!readRecords(*in, uint64_t(h.points), size_t(recordWords) * 4, fields, WordOrder::BigEndian, 4))
            return failTruncated(errors, *in, "point data");
        for (size_t i = 0; i < pointDefinitions.size(); ++i) {
            if (attributes[i + 1].attributeIndex < 0) continue;
            const auto& strings = pointDefinitions[i].strings;
            // The stored values are indices into this table, so the strings are registered in file
            // order.
            for (size_t s = 0; s < strings.size(); ++s)
                checkRegistered(p->registerIndexedStr(attributes[i + 1], strings[s].c_str()), int(s), strings[s],
                                errors, filename);
        }
    }

    // The primitive skip below counts only a point number per vertex, with no vertex attribute
    // words, so the detail section could not be located.
    if (h.vertexAttributes != 0) {
        fail(errors, filename, "vertex attributes are not supported; primitives and detail attributes skipped");
        return p.release();
    }

    std::vector<Definition> primitiveDefinitions;
    if (!reader.readDictionary(h.primitiveAttributes, false, primitiveDefinitions)) return nullptr;
    const uint64_t primitiveWords = wordsOf(primitiveDefinitions);
    // Point numbers take 2 bytes while they fit in 16 bits. In a file of 100 points, a primitive
    // with 10 vertices and one float attribute skips 10 × 2 + 4 = 24 bytes.
    const uint64_t vertexBytes = h.points < 65536 ? 2 : 4;
    for (int32_t i = 0; i < h.primitives; ++i) {
        int32_t type, vertices;
        if (!in->readBigEndian(&type, 1)) return failTruncated(errors, *in, "primitives");
        // The length of another primitive type is unknown, so nothing after it can be found; the
        // points already read are still returned.
        if (type != particlePrimitive) {
            std::ostringstream line;
            line << "Unrecognized Primitive Type: 0x" << std::hex << type << " - Cannot process detail attributes";
            fail(errors, filename, line.str());
            return p.release();
        }
        if (!in->readBigEndian(&vertices, 1)) return failTruncated(errors, *in, "primitives");
        if (vertices < 0) return fail(errors, filename, "negative vertex count in a primitive");
        if (!in->skip(uint64_t(vertices) * vertexBytes + primitiveWords * 4))
            return failTruncated(errors, *in, "primitives");
    }

    std::vector<Definition> detailDefinitions;
    if (!reader.readDictionary(h.detailAttributes, !headersOnly, detailDefinitions)) return nullptr;
    std::vector<FixedAttribute> fixed;
    for (const Definition& d : detailDefinitions) fixed.push_back(p->addFixedAttribute(d.name.c_str(), d.type, d.size));
    // Index attributes carry no default words, so a short dictionary can declare a large record.
    if (!in->holds(wordsOf(detailDefinitions), 4)) return failTruncated(errors, *in, "detail attributes");
    // All detail values follow the whole dictionary as one run of words. They are read for headers
    // too, so a file cut off here fails in both modes.
    std::vector<uint32_t> detailValues(size_t(wordsOf(detailDefinitions)));
    if (!in->readBigEndian(detailValues.data(), detailValues.size())) return failTruncated(errors, *in, "detail attributes");
    if (!headersOnly) {
        size_t offset = 0;
        for (size_t i = 0; i < detailDefinitions.size(); ++i) {
            const Definition& d = detailDefinitions[i];
            // The size test also keeps the index valid: a last attribute of size 0 would have an
            // offset equal to the vector's length.
            if (fixed[i].attributeIndex >= 0 && d.size > 0)
                std::memcpy(p->fixedDataWrite<void>(fixed[i]), &detailValues[offset], size_t(d.size) * 4);
            offset += size_t(d.size);
            for (size_t s = 0; s < d.strings.size(); ++s)
                checkRegistered(p->registerFixedIndexedStr(fixed[i], d.strings[s].c_str()), int(s), d.strings[s],
                                errors, filename);
        }
    }
    return p.release();
}

namespace {

// The inverse of the switch in readDictionary. NONE gives -1, which writeBGEO never writes because
// it leaves such attributes out.
int32_t houdiniTypeOf(ParticleAttributeType type)
{
    switch (type) {
    case FLOAT: return HoudiniFloat;
    case INT: return HoudiniInt;
    case VECTOR: return HoudiniVector;
    case INDEXEDSTR: return HoudiniIndex;
    case NONE: break;
    }
    return -1;
}

// Lengths and counts are stored in 16 bits: 65535 fits, while 65536 would wrap to 0.
bool fitsU16(size_t value) { return value <= 0xffff; }

// One dictionary entry: name, size, type, then the string table or `size` zero default words.
bool writeDefinition(OutputFile& out, const std::string& name, int count, ParticleAttributeType type,
                     const std::vector<std::string>& strings)
{
    if (!fitsU16(name.size()) || count < 0 || !fitsU16(size_t(count))) return false;
    uint16_t nameLength = uint16_t(name.size()), size = uint16_t(count);
    int32_t houdiniType = houdiniTypeOf(type);
    out.writeBigEndian(&nameLength, 1);
    out.write(name.data(), name.size());
    out.writeBigEndian(&size, 1);
    out.writeBigEndian(&houdiniType, 1);
    if (type == INDEXEDSTR) {
        int32_t n = int32_t(strings.size());
        out.writeBigEndian(&n, 1);
        for (const std::string& s : strings) {
            // An overlong string is found when part of the entry is already written, so on false
            // the callers give up the output without calling finish().
            if (!fitsU16(s.size())) return false;
            uint16_t length = uint16_t(s.size());
            out.writeBigEndian(&length, 1);
            out.write(s.data(), s.size());
        }
    } else {
        // Zero has the same bytes in either order, so the plain write needs no swapping.
        std::vector<uint32_t> defaults(size_t(count), 0);
        out.write(defaults.data(), defaults.size() * 4);
    }
    return true;
}

} // namespace

bool writeBGEO(const char* filename, const ParticlesData& p, const bool compressed, std::ostream* errors)
{
    ParticleAttribute position;
    std::vector<ParticleAttribute> others;
    bool hasPosition = false;
    for (int i = 0; i < p.numAttributes(); ++i) {
        ParticleAttribute a;
        p.attributeInfo(i, a);
        // position is kept apart because it opens every record and has no dictionary entry; the
        // reader adds it by itself.
        if (a.name == "position") {
            position = a;
            hasPosition = true;
        } else if (a.type != NONE) {
            others.push_back(a);
        }
    }
    std::vector<FixedAttribute> fixed;
    for (int i = 0; i < p.numFixedAttributes(); ++i) {
        FixedAttribute a;
        p.fixedAttributeInfo(i, a);
        if (a.type != NONE) fixed.push_back(a);
    }
    // More than three components are accepted, but only the first three are written.
    if (hasPosition && (position.type == INT || position.type == INDEXEDSTR || position.count < 3)) {
        fail(errors, filename, "attribute 'position' must hold 3 floats");
        return false;
    }

    auto out = OutputFile::open(filename, compressed, errors);
    if (!out) return false;
    out->write("BgeoV", 5);
    // Same order as Header. position is not counted: a set with position, velocity and id
    // announces 2 point attributes. No primitives are written.
    int32_t header[9] = {5, p.numParticles(), 0, 0, 0, int32_t(others.size()), 0, 0, int32_t(fixed.size())};
    out->writeBigEndian(header, 9);
    for (const ParticleAttribute& a : others)
        if (!writeDefinition(*out, a.name, a.count, a.type, p.indexedStrs(a))) {
            fail(errors, filename, "attribute '" + a.name + "' has a name, count or string too long for bgeo");
            return false;
        }
    if (!hasPosition) {
        fail(errors, filename, "didn't find attr 'position' while trying to write GEO");
        return false;
    }

    // Records are assembled in blocks of points: position, w = 1, then each attribute's words.
    size_t recordWords = 4;
    for (const ParticleAttribute& a : others) recordWords += size_t(a.count);
    const size_t n = size_t(p.numParticles());
    const size_t perBlock = 4096;
    // The buffer is bounded by the block size, not the particle count: 8-word records need 4096 ×
    // 8 words, or 128 KiB.
    std::vector<uint32_t> block(perBlock * recordWords);
    const uint32_t one = 0x3f800000u;
    for (size_t first = 0; first < n; first += perBlock) {
        // The last block may be shorter: 5000 points give blocks of 4096 and 904.
        size_t count = n - first < perBlock ? n - first : perBlock;
        const float* xyz = p.data<float>(position, first);
        for (size_t r = 0; r < count; ++r) {
            // The source advances by the attribute's own count, which may exceed 3, while 12 bytes
            // are copied. The fourth word is the bit pattern of 1.0f.
            std::memcpy(&block[r * recordWords], xyz + r * size_t(position.count), 12);
            block[r * recordWords + 3] = one;
        }
        size_t offset = 4;
        for (const ParticleAttribute& a : others) {
            size_t words = size_t(a.count);
            // Floats, integers and string indices are all moved as raw 32-bit words in host order;
            // the single big-endian write of the block then swaps them all.
            const uint32_t* values = p.data<uint32_t>(a, first);
            for (size_t r = 0; r < count; ++r)
                std::memcpy(&block[r * recordWords + offset], values + r * words, words * 4);
            offset += words;
        }
        out->writeBigEndian(block.data(), count * recordWords);
    }

    for (const FixedAttribute& a : fixed)
        if (!writeDefinition(*out, a.name, a.count, a.type, p.fixedIndexedStrs(a))) {
            fail(errors, filename, "fixed attribute '" + a.name + "' has a name, count or string too long for bgeo");
            return false;
        }
    // A separate loop, because the reader expects every definition before the first value. Values
    // follow in the same order as the definitions.
    for (const FixedAttribute& a : fixed) {
        const uint32_t* values = p.fixedData<uint32_t>(a);
        if (values) out->writeBigEndian(values, size_t(a.count));
    }
    // readBGEO stops after the detail values and does not read these two bytes.
    const unsigned char trailer[2] = {0x00, 0xff};
    out->write(trailer, 2);
    // The results of the individual writes are not looked at; finish() decides what the caller
    // gets.
    return out->finish();
}

} // namespace Partio
