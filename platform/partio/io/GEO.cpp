// Houdini classic ASCII geometry (geo, hclassic): header counts, a point attribute dictionary,
// one line per point "x y z w (a b<TAB>c ...)", then primitives, which are not read.
#include <string>
#include <vector>

#include "houdini.h"
#include "io.h"
#include "readers.h"
#include "text.h"

namespace Partio {

namespace {

// The null result lets readGEO report a fault and return in one statement; the line number is
// wherever the scanner stands at the time of the call.
std::nullptr_t failAt(std::ostream* errors, const char* filename, const TextScanner& scan, const std::string& what)
{
    return fail(errors, filename, "line " + std::to_string(scan.lineNumber()) + ": " + what);
}

} // namespace

// Reads strictly forward: header counts, dictionary, then points. The set stays owned by `p` until
// release(), so an early return hands out nothing half read.
ParticlesDataMutable* readGEO(const char* filename, const bool headersOnly, std::ostream* errors)
{
    auto in = InputFile::open(filename, errors, OpenFailure::CantOpen);
    if (!in) return nullptr;
    // JSON geometry can come in under this reader too, so the content decides. The last argument
    // accepts plain JSON as well as a container. On a miss isHoudiniJSON has moved back to the
    // start, where the scanner has to begin.
    if (isHoudiniJSON(*in)) return readHoudiniJSON(*in, headersOnly, errors, false);
    TextScanner scan(*in);

    int points = 0, attributeCount = 0;
    if (!scan.skipPast("NPoints")) return fail(errors, filename, "no NPoints header line");
    if (!scan.readInt(points) || points < 0) return failAt(errors, filename, scan, "bad NPoints count");
    if (!scan.skipPast("NPointAttrib")) return fail(errors, filename, "no NPointAttrib header line");
    if (!scan.readInt(attributeCount) || attributeCount < 0)
        return failAt(errors, filename, scan, "bad NPointAttrib count");
    if (attributeCount > 0) {
        if (!scan.skipPast("PointAttrib")) return fail(errors, filename, "no PointAttrib dictionary");
    } else {
        // Without point attributes there is no dictionary: the points follow the NAttrib count.
        std::string value;
        if (!scan.skipPast("NAttrib") || !scan.token(value)) return fail(errors, filename, "no NAttrib header count");
    }

    ParticlesPtr p = newParticles(headersOnly);
    // Definitions as the file gives them; a repeated name keeps its values in the points (they are
    // skipped) although the set has no attribute for it.
    struct Column {
        ParticleAttributeType type;
        int count;
        ParticleAttribute attribute;
    };
    // Entry 0 is the position, which the dictionary does not list; entries from 1 on follow the
    // dictionary's order. The loops over declared attributes therefore start at 1.
    std::vector<Column> attributes;
    attributes.push_back({VECTOR, 3, p->addAttribute("position", VECTOR, 3)});
    for (int i = 0; i < attributeCount; ++i) {
        std::string name, type;
        int count = 0;
        if (!scan.token(name) || !scan.readInt(count) || count < 0 || !scan.token(type))
            return failAt(errors, filename, scan, "incomplete point attribute definition");
        // An index type is followed by the number of strings and then the quoted strings. Each
        // point later holds one integer for it, so the column count is 1.
        if (type == "index") {
            // Only the message is wanted here: the result is dropped and reading goes on.
            fail(errors, filename, "attr '" + name + "' of type index (string) found, treating as integer");
            int strings = 0;
            if (!scan.readInt(strings) || strings < 0)
                return failAt(errors, filename, scan, "bad string count of attribute '" + name + "'");
            ParticleAttribute a = p->addAttribute(name.c_str(), INDEXEDSTR, 1);
            attributes.push_back({INDEXEDSTR, 1, a});
            for (int s = 0; s < strings; ++s) {
                std::string value;
                if (!scan.quotedString(value))
                    return failAt(errors, filename, scan, "string table of attribute '" + name + "' ends early");
                // The string has to be scanned even when it is not registered, or the next
                // definition would start in the middle of this table.
                if (headersOnly || a.attributeIndex < 0) continue;
                // Point values are stored as the file gives them, so they name the right strings
                // only if the set numbers the table from 0 in file order. Any other number is
                // reported and reading goes on.
                int index = p->registerIndexedStr(a, value.c_str());
                if (index != s)
                    fail(errors, filename, "error on read, expected registerIndexStr to return index " + std::to_string(s) +
                                               " but got " + std::to_string(index) + " for string " + value);
            }
            continue;
        }
        ParticleAttributeType partioType = NONE;
        if (type == "float")
            partioType = FLOAT;
        else if (type == "vector")
            partioType = VECTOR;
        else if (type == "int")
            partioType = INT;
        else {
            // The values of an unknown type cannot be told apart from the next ones: stop here.
            return fail(errors, filename, "unknown attribute " + type + " type... aborting");
        }
        // Defaults are read only to reach the next name: after "3 float" three numbers are
        // consumed. Reading them as floats does for integers too, since they are dropped.
        for (int c = 0; c < count; ++c) {
            float ignored;
            if (!scan.readFloat(ignored))
                return failAt(errors, filename, scan, "bad default value of attribute '" + name + "'");
        }
        attributes.push_back({partioType, count, p->addAttribute(name.c_str(), partioType, count)});
    }

    // Every value of a point (x y z w and each component) takes at least a character and a separator.
    uint64_t valuesPerPoint = 4;
    for (size_t i = 1; i < attributes.size(); ++i) valuesPerPoint += uint64_t(attributes[i].count);
    // This test comes before addParticles so that a huge count is refused before memory is asked
    // for. The last value needs no separator, hence the + 1: "1 2 3 1" is 7 bytes, and (7 + 1) /
    // (2 * 4) allows one point. Dividing avoids the overflow a product could have.
    if (uint64_t(points) > (scan.bytesLeft() + 1) / (2 * valuesPerPoint))
        return fail(errors, filename, std::to_string(points) + " points declared, more than the file holds");
    p->addParticles(points);
    if (headersOnly) return p.release();

    // The pointers are taken after the last addAttribute and addParticles, so nothing below
    // changes the set's layout under them.
    std::vector<char*> targets;
    for (const Column& column : attributes)
        targets.push_back(points > 0 && column.attribute.attributeIndex >= 0 ? p->dataWrite<char>(column.attribute, 0)
                                                                               : nullptr);
    std::vector<float> scratch;
    for (int n = 0; n < points; ++n) {
        // Positions are packed three floats to a point: point 2 starts at float 6. The w after
        // them is read but not kept.
        float* position = reinterpret_cast<float*>(targets[0]) + size_t(n) * 3;
        float w;
        if (!scan.readFloat(position[0]) || !scan.readFloat(position[1]) || !scan.readFloat(position[2]) ||
            !scan.readFloat(w))
            return failAt(errors, filename, scan, "point " + std::to_string(n) + " of " + std::to_string(points) +
                                                      " is missing or incomplete");
        // Without declared attributes a point line ends after w and has no parentheses.
        if (attributes.size() == 1) continue;
        char c;
        if (!scan.nonBlank(c) || c != '(')
            return failAt(errors, filename, scan, "point " + std::to_string(n) + ": expected '('");
        for (size_t i = 1; i < attributes.size(); ++i) {
            const Column& a = attributes[i];
            for (int k = 0; k < a.count; ++k) {
                // Counted in components, not bytes: with 3 components, component 1 of point 2 is
                // value 2 * 3 + 1 = 7.
                size_t at = size_t(n) * size_t(a.count) + size_t(k);
                if (!scan.readValueInto(a.type == INT || a.type == INDEXEDSTR, targets[i], at))
                    return failAt(errors, filename, scan,
                                  "point " + std::to_string(n) + ": bad value of attribute " + std::to_string(i));
            }
        }
        if (!scan.nonBlank(c) || c != ')')
            return failAt(errors, filename, scan, "point " + std::to_string(n) + ": expected ')'");
    }
    return p.release();
}

// Text is gathered in memory and handed to the output in blocks; the value returned is what
// finish() reports at the end.
bool writeGEO(const char* filename, const ParticlesData& p, const bool compressed, std::ostream* errors)
{
    auto out = OutputFile::open(filename, compressed, errors);
    if (!out) return false;
    const int n = p.numParticles();
    std::string text = "PGEOMETRY V5\nNPoints " + std::to_string(n) + " NPrims 1\nNPointGroups 0 NPrimGroups 0\n";
    // Position is left out of the count because its values are the bare x y z at the start of each
    // point line.
    text += "NPointAttrib " + std::to_string(p.numAttributes() - 1) + " NVertexAttrib 0 NPrimAttrib 1 NAttrib 0\n";
    if (p.numAttributes() - 1 > 0) text += "PointAttrib\n";

    ParticleAttribute position;
    bool hasPosition = false;
    std::vector<ParticleAttribute> others;
    for (int i = 0; i < p.numAttributes(); ++i) {
        ParticleAttribute a;
        p.attributeInfo(i, a);
        if (a.name == "position") {
            position = a;
            hasPosition = true;
            text += "\n";
            continue;
        }
        others.push_back(a);
        text += a.name + " " + std::to_string(a.count) + " ";
        if (a.type == INDEXEDSTR) {
            const auto& strings = p.indexedStrs(a);
            text += "index " + std::to_string(strings.size());
            for (const std::string& s : strings) {
                text += " \"";
                for (char c : s) {
                    // A backslash or quote inside a string gets a backslash in front, so that it
                    // does not end the quoted string early: a"b is written as a\"b.
                    if (c == '\\' || c == '"') text += '\\';
                    text += c;
                }
                text += "\"";
            }
        } else {
            text += a.type == FLOAT ? "float" : a.type == VECTOR ? "vector" : a.type == INT ? "int" : "none";
            // One default per component, as readGEO consumes exactly that many: a float attribute
            // with 3 components ends in "float 0 0 0".
            for (int c = 0; c < a.count; ++c) text += " 0";
        }
        text += "\n";
    }
    // The point loop reads v[0] to v[2] as floats, so an integer position or one with fewer than 3
    // components cannot be written.
    if (!hasPosition || position.type == INT || position.type == INDEXEDSTR || position.count < 3) {
        fail(errors, filename, "didn't find attr 'position' while trying to write GEO");
        return false;
    }

    std::vector<const char*> values;
    // An empty set has no particle 0 to point at; the null pointers are not used because the point
    // loop does not run.
    for (const ParticleAttribute& a : others) values.push_back(n > 0 ? p.data<char>(a, 0) : nullptr);
    const float* xyz = n > 0 ? p.data<float>(position, 0) : nullptr;
    for (int i = 0; i < n; ++i) {
        // The stride is the attribute's own count: with 4 components point 2 starts at float 8,
        // and the fourth component is not written.
        const float* v = xyz + size_t(i) * size_t(position.count);
        appendNumber(text, v[0]);
        text += ' ';
        appendNumber(text, v[1]);
        text += ' ';
        appendNumber(text, v[2]);
        text += " 1";
        if (!others.empty()) {
            text += " (";
            for (size_t k = 0; k < others.size(); ++k) {
                const ParticleAttribute& a = others[k];
                if (k) text += '\t';
                for (int c = 0; c < a.count; ++c) {
                    if (c) text += ' ';
                    appendValue(text, a, values[k], size_t(i) * size_t(a.count) + size_t(c));
                }
            }
            text += ")";
        }
        text += '\n';
        // Past 65536 bytes the text is handed over and cleared, which keeps memory use bounded for
        // large sets. The first block also carries the header.
        if (text.size() > (1 << 16)) {
            out->write(text.data(), text.size());
            text.clear();
        }
    }
    // This is the single primitive promised by "NPrims 1": it lists every point by index, so three
    // points give "Part 3 0 1 2 [0]".
    text += "PrimitiveAttrib\ngenerator 1 index 1 papi\nPart " + std::to_string(n);
    for (int i = 0; i < n; ++i) text += " " + std::to_string(i);
    text += " [0]\nbeginExtra\nendExtra\n";
    out->write(text.data(), text.size());
    return out->finish();
}

} // namespace Partio
