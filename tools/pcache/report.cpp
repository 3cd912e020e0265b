// What pcache prints about a cache file: a JSON report of read and readHeaders, and a text summary.
#include "report.h"

#include <cmath>
#include <cstdio>
#include <iostream>
#include <sstream>

namespace pcache {

namespace {

std::string quoted(const std::string& text)
{
    std::string out = "\"";
    // Unsigned, because a plain char may be negative for bytes from 0x80 up and would then fail
    // the range tests and print wrongly in hex.
    for (unsigned char c : text) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\t': out += "\\t"; break;
        case '\r': out += "\\r"; break;
        default:
            if (c < 0x20 || c >= 0x7f) {
                char buffer[8];
                std::snprintf(buffer, sizeof buffer, "\\u%04x", c);
                out += buffer;
            } else {
                out += char(c);
            }
        }
    }
    return out + "\"";
}

// Floats as %.9g, which gives the float32 value back exactly; non-finite values as strings.
std::string number(float value)
{
    // JSON has no literals for NaN or infinity, hence the quotes, which are part of the returned
    // text. The text summary uses the same function and shows them as well.
    if (std::isnan(value)) return "\"nan\"";
    if (std::isinf(value)) return value > 0 ? "\"inf\"" : "\"-inf\"";
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.9g", double(value));
    return buffer;
}

std::string number(int value) { return std::to_string(value); }

// An indexed string is stored as an int, the index into the attribute's string table, so it is
// read and printed like an INT.
bool isInteger(Partio::ParticleAttributeType type) { return type == Partio::INT || type == Partio::INDEXEDSTR; }

// A template because it serves both ParticleAttribute and FixedAttribute, using the members they
// have in common. It returns fields without braces, so that callers can append more before closing
// the object.
template <class Attribute>
std::string recordFields(const Attribute& a)
{
    return "\"name\": " + quoted(a.name) + ", \"type\": " + quoted(Partio::TypeName(a.type)) +
           ", \"typeCode\": " + std::to_string(int(a.type)) + ", \"count\": " + std::to_string(a.count);
}

std::string stringList(const std::vector<std::string>& strings)
{
    std::string out = "[";
    for (size_t i = 0; i < strings.size(); ++i) out += (i ? ", " : "") + quoted(strings[i]);
    return out + "]";
}

// `i` counts single components from `values`, not particles. The type decides how the memory is
// read, so it must be that of the attribute the pointer came from.
std::string valueText(Partio::ParticleAttributeType type, const void* values, size_t i)
{
    if (isInteger(type)) return number(static_cast<const int*>(values)[i]);
    return number(static_cast<const float*>(values)[i]);
}

std::string attributeEntry(const Partio::ParticlesData& p, const Partio::ParticleAttribute& a, int maxValues)
{
    std::string out = "{" + recordFields(a);
    if (a.type == Partio::INDEXEDSTR) out += ", \"strings\": " + stringList(p.indexedStrs(a));
    out += ", \"values\": [";
    // Negative keeps all particles, and a limit above the particle count is cut to it: with 10
    // particles, -1 gives 10, 3 gives 3 and 20 gives 10.
    const int n = maxValues >= 0 && maxValues < p.numParticles() ? maxValues : p.numParticles();
    if (n > 0 && a.count > 0) {
        // The pointer is fetched once, for particle 0, and the loop indexes on from it, so this
        // counts on the attribute's values lying one after another for all particles. With a count
        // of 3, component 1 of particle 2 is at 2 * 3 + 1 = 7. With no particles or no components
        // nothing is fetched.
        const void* values = p.data<void>(a, 0);
        for (int i = 0; i < n; ++i) {
            out += i ? ",\n      " : "\n      ";
            // The index is computed in size_t, since particles times components can exceed an int.
            for (int c = 0; c < a.count; ++c)
                out += (c ? ", " : "") + valueText(a.type, values, size_t(i) * size_t(a.count) + size_t(c));
        }
        out += "\n    ";
    }
    return out + "]}";
}

// A fixed attribute has one set of values for the whole file, so the list is flat, without a line
// per particle. A null pointer from the library gives an empty list.
std::string fixedEntry(const Partio::ParticlesData& p, const Partio::FixedAttribute& a)
{
    std::string out = "{" + recordFields(a);
    if (a.type == Partio::INDEXEDSTR) out += ", \"strings\": " + stringList(p.fixedIndexedStrs(a));
    out += ", \"values\": [";
    const void* values = p.fixedData<void>(a);
    for (int c = 0; values && c < a.count; ++c) out += (c ? ", " : "") + valueText(a.type, values, size_t(c));
    return out + "]}";
}

// `indent` is that of the line holding the opening bracket: entries go two spaces deeper and the
// closing bracket returns to it. An empty list stays on one line as [].
std::string list(const std::vector<std::string>& entries, const std::string& indent)
{
    if (entries.empty()) return "[]";
    std::string out = "[\n";
    for (size_t i = 0; i < entries.size(); ++i) out += indent + "  " + entries[i] + (i + 1 < entries.size() ? ",\n" : "\n");
    return out + indent + "]";
}

// Runs `action` with std::cout and std::cerr redirected into the two strings.
template <class Action>
void captured(std::string& out, std::string& err, Action action)
{
    // The stream buffers are swapped, not the streams, so that text the library writes to
    // std::cout or std::cerr lands here without its cooperation. The old buffers are put back
    // before the local streams go out of scope.
    std::ostringstream outText, errText;
    std::streambuf* oldOut = std::cout.rdbuf(outText.rdbuf());
    std::streambuf* oldErr = std::cerr.rdbuf(errText.rdbuf());
    action();
    std::cout.rdbuf(oldOut);
    std::cerr.rdbuf(oldErr);
    out = outText.str();
    err = errText.str();
}

// Both separators are accepted on all platforms: "shots/a.bgeo" and "shots\a.bgeo" both give
// "a.bgeo". The report thus does not depend on the directory the file was named with.
std::string baseName(const std::string& path)
{
    size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

std::string jsonReport(const std::string& path, bool& ok, int maxValues)
{
    std::string readOut, readErr, headerOut, headerErr;
    Partio::ParticlesDataMutable* data = nullptr;
    Partio::ParticlesInfo* header = nullptr;
    // Read and header read are captured separately and both run whatever the other gives, so the
    // report can show a file for which one works and the other does not. `ok` follows the full
    // read alone.
    captured(readOut, readErr, [&] { data = Partio::read(path.c_str()); });
    captured(headerOut, headerErr, [&] { header = Partio::readHeaders(path.c_str()); });
    ok = data != nullptr;

    std::vector<std::string> attributes, fixed, headerAttributes, headerFixed;
    if (data) {
        for (int i = 0; i < data->numAttributes(); ++i) {
            Partio::ParticleAttribute a;
            data->attributeInfo(i, a);
            attributes.push_back(attributeEntry(*data, a, maxValues));
        }
        for (int i = 0; i < data->numFixedAttributes(); ++i) {
            Partio::FixedAttribute a;
            data->fixedAttributeInfo(i, a);
            fixed.push_back(fixedEntry(*data, a));
        }
    }
    if (header) {
        for (int i = 0; i < header->numAttributes(); ++i) {
            Partio::ParticleAttribute a;
            header->attributeInfo(i, a);
            headerAttributes.push_back("{" + recordFields(a) + "}");
        }
        for (int i = 0; i < header->numFixedAttributes(); ++i) {
            Partio::FixedAttribute a;
            header->fixedAttributeInfo(i, a);
            headerFixed.push_back("{" + recordFields(a) + "}");
        }
    }

    std::string out = "{\n";
    out += "  \"file\": " + quoted(baseName(path)) + ",\n";
    // The std::string is needed here: both arms of the choice are literals, and two pointers
    // cannot be added. Where one arm is std::to_string the whole choice is already a string.
    out += std::string("  \"readOk\": ") + (data ? "true" : "false") + ",\n";
    out += "  \"numParticles\": " + (data ? std::to_string(data->numParticles()) : "null") + ",\n";
    out += "  \"attributes\": " + list(attributes, "  ") + ",\n";
    out += "  \"fixedAttributes\": " + list(fixed, "  ") + ",\n";
    out += "  \"stderr\": " + quoted(readErr) + ",\n";
    out += "  \"stdout\": " + quoted(readOut) + ",\n";
    out += "  \"header\": {\n";
    out += std::string("    \"ok\": ") + (header ? "true" : "false") + ",\n";
    out += "    \"numParticles\": " + (header ? std::to_string(header->numParticles()) : "null") + ",\n";
    out += "    \"attributes\": " + list(headerAttributes, "    ") + ",\n";
    out += "    \"fixedAttributes\": " + list(headerFixed, "    ") + ",\n";
    out += "    \"stderr\": " + quoted(headerErr) + ",\n";
    // Last field of the object, so it has no comma; a field added after it needs one here.
    out += "    \"stdout\": " + quoted(headerOut) + "\n";
    out += "  }\n}\n";
    // Released last, as the counts above are still read from both objects. Either may be null.
    if (data) data->release();
    if (header) header->release();
    return out;
}

std::string oneLine(const std::string& json)
{
    // Strings in the document escape their line breaks, so every raw one is layout.
    std::string out;
    // Drops each newline with the spaces that follow it; spaces elsewhere, such as those after a
    // colon, stay. The document's final newline goes too, and one is put back at the end, so that
    // each report is exactly one line.
    for (size_t i = 0; i < json.size(); ++i) {
        if (json[i] != '\n') {
            out += json[i];
            continue;
        }
        while (i + 1 < json.size() && json[i + 1] == ' ') ++i;
    }
    return out + "\n";
}

std::string textSummary(const std::string& path, const Partio::ParticlesData& p, int shownParticles)
{
    std::ostringstream out;
    out << path << ": " << p.numParticles() << " particles, " << p.numAttributes() << " attributes, "
        << p.numFixedAttributes() << " fixed attributes\n";
    for (int i = 0; i < p.numAttributes(); ++i) {
        Partio::ParticleAttribute a;
        p.attributeInfo(i, a);
        out << "  attribute " << a.name << " " << Partio::TypeName(a.type) << "[" << a.count << "]";
        if (a.type == Partio::INDEXEDSTR) out << " strings " << stringList(p.indexedStrs(a));
        out << "\n";
    }
    for (int i = 0; i < p.numFixedAttributes(); ++i) {
        Partio::FixedAttribute a;
        p.fixedAttributeInfo(i, a);
        out << "  fixed " << a.name << " " << Partio::TypeName(a.type) << "[" << a.count << "] =";
        const void* values = p.fixedData<void>(a);
        // An indexed string shows its index here, and the string table it refers to follows on the
        // same line.
        for (int c = 0; values && c < a.count; ++c) out << " " << valueText(a.type, values, size_t(c));
        if (a.type == Partio::INDEXEDSTR) out << " strings " << stringList(p.fixedIndexedStrs(a));
        out << "\n";
    }
    // The smaller of the two counts; 0 or a negative request prints no particle lines.
    int shown = p.numParticles() < shownParticles ? p.numParticles() : shownParticles;
    for (int n = 0; n < shown; ++n) {
        out << "  particle " << n << ":";
        for (int i = 0; i < p.numAttributes(); ++i) {
            Partio::ParticleAttribute a;
            p.attributeInfo(i, a);
            if (a.count <= 0) continue;
            // Asks for the values of this one particle, so the index below runs over its
            // components alone, unlike in attributeEntry.
            const void* values = p.data<void>(a, Partio::ParticleIndex(n));
            out << " " << a.name << "=(";
            for (int c = 0; c < a.count; ++c) out << (c ? " " : "") << valueText(a.type, values, size_t(c));
            out << ")";
        }
        out << "\n";
    }
    return out.str();
}

} // namespace pcache
