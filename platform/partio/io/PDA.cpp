// Maya ASCII particle cache (pda): ATTRIBUTES names, TYPES letters (V, R, I), NUMBER_OF_PARTICLES: N,
// BEGIN DATA, then every particle's values in attribute order.
#include <string>
#include <vector>

#include "io.h"
#include "readers.h"
#include "text.h"

namespace Partio {

// Parses the header words in their fixed order, pairs names with type letters by position, then
// reads the values particle by particle into the set. Columns are the link between the two halves:
// they keep file order and component counts even where the set refuses an attribute, because a
// value left unread would shift those after it. The count is tested against the remaining bytes
// before particles are added. The writer produces the same sequence from a particle set,
// collecting text in a buffer that it passes on in pieces.
ParticlesDataMutable* readPDA(const char* filename, const bool headersOnly, std::ostream* errors)
{
    auto in = InputFile::open(filename, errors, OpenFailure::CantOpen);
    if (!in) return nullptr;
    TextScanner scan(*in);

    std::string word;
    if (!scan.token(word) || word != "ATTRIBUTES") return fail(errors, filename, "does not start with ATTRIBUTES");
    std::vector<std::string> names;
    for (;;) {
        if (!scan.token(word)) return fail(errors, filename, "no TYPES line");
        if (word == "TYPES") break;
        names.push_back(word);
    }
    std::vector<std::string> letters;
    for (;;) {
        if (!scan.token(word)) return fail(errors, filename, "no NUMBER_OF_PARTICLES: line");
        if (word == "NUMBER_OF_PARTICLES:") break;
        letters.push_back(word);
    }
    unsigned long long count = 0;
    // Read into a wide type so that an oversized number can be rejected below before it is
    // narrowed to int.
    if (!scan.readUnsigned(count)) return fail(errors, filename, "bad particle count");

    ParticlesPtr p = newParticles(headersOnly);
    // A repeated name has no attribute of its own, but its values are still in the data.
    struct Column {
        // Here count is the number of components per particle, not the particle count outside. The
        // name is kept for error messages, and a negative index in attribute marks a refused
        // column.
        ParticleAttributeType type;
        int count;
        std::string name;
        ParticleAttribute attribute;
    };
    std::vector<Column> attributes;
    int valuesPerParticle = 0;
    // Pairing stops at the end of the shorter list.
    for (size_t i = 0; i < names.size() && i < letters.size(); ++i) {
        Column column;
        if (letters[i] == "V")
            column = {VECTOR, 3, names[i], {}};
        else if (letters[i] == "R")
            column = {FLOAT, 1, names[i], {}};
        else if (letters[i] == "I")
            column = {INT, 1, names[i], {}};
        else
            // Its values could not be told from the next attribute's: refuse rather than shift them.
            return fail(errors, filename, "attribute '" + names[i] + "' has unknown type '" + letters[i] + "'");
        column.attribute = p->addAttribute(names[i].c_str(), column.type, column.count);
        attributes.push_back(column);
        valuesPerParticle += column.count;
    }
    if (count > uint64_t(INT32_MAX)) return fail(errors, filename, "particle count too large");
    // Every value takes at least one character and a separator.
    if (valuesPerParticle > 0 && count > scan.bytesLeft() / (2 * uint64_t(valuesPerParticle)) + 1)
        return fail(errors, filename, std::to_string(count) + " particles declared, more than the file holds");
    p->addParticles(int(count));
    // A headers-only read ends here, so it does not notice a missing BEGIN DATA.
    if (headersOnly) return p.release();

    std::string begin, data;
    if (!scan.token(begin) || !scan.token(data) || begin != "BEGIN" || data != "DATA")
        return fail(errors, filename, "no BEGIN DATA line");
    std::vector<char*> targets;
    // Storage is looked up once, after the particles exist. Refused columns get nullptr but keep
    // their place in the list, so the loop below still visits their values.
    for (const Column& column : attributes)
        targets.push_back(count > 0 && column.attribute.attributeIndex >= 0 ? p->dataWrite<char>(column.attribute, 0)
                                                                              : nullptr);
    for (size_t n = 0; n < count; ++n) {
        for (size_t i = 0; i < attributes.size(); ++i) {
            const Column& a = attributes[i];
            for (int c = 0; c < a.count; ++c) {
                // Index in single values, not bytes: component 1 of particle 2 in a vector column
                // is 2 * 3 + 1 = 7.
                size_t at = n * size_t(a.count) + size_t(c);
                if (!scan.readValueInto(a.type == INT, targets[i], at))
                    return fail(errors, filename, "line " + std::to_string(scan.lineNumber()) + ": particle " +
                                                      std::to_string(n) + " of " + std::to_string(count) +
                                                      ": missing or bad value of '" + a.name + "'");
            }
        }
    }
    return p.release();
}

// Header text is built before the file is opened, so component warnings appear even when opening
// fails. The result is that of finish().
bool writePDA(const char* filename, const ParticlesData& p, const bool compressed, std::ostream* errors)
{
    std::vector<ParticleAttribute> attributes;
    std::string text = "ATTRIBUTES\n";
    for (int i = 0; i < p.numAttributes(); ++i) {
        ParticleAttribute a;
        p.attributeInfo(i, a);
        attributes.push_back(a);
        text += " " + a.name;
    }
    text += "\nTYPES\n";
    for (const ParticleAttribute& a : attributes) {
        // Whatever is neither VECTOR nor FLOAT gets the letter I, indexed strings included.
        const char* letter = a.type == VECTOR ? "V" : a.type == FLOAT ? "R" : "I";
        text += std::string(" ") + letter;
        int expected = a.type == VECTOR ? 3 : 1;
        // This is a warning and nothing more: the loop below still writes a.count values for the
        // attribute.
        if (a.count != expected)
            report(errors, "attribute '" + a.name + "' has " + std::to_string(a.count) + " components but pda stores " +
                               std::to_string(expected) + "; " + filename + " will not read back correctly");
    }
    const int n = p.numParticles();
    text += "\nNUMBER_OF_PARTICLES: " + std::to_string(n) + "\nBEGIN DATA\n";

    auto out = OutputFile::open(filename, compressed, errors);
    if (!out) return false;
    std::vector<const char*> values;
    for (const ParticleAttribute& a : attributes) values.push_back(n > 0 ? p.data<char>(a, 0) : nullptr);
    for (int i = 0; i < n; ++i) {
        for (size_t k = 0; k < attributes.size(); ++k) {
            const ParticleAttribute& a = attributes[k];
            for (int c = 0; c < a.count; ++c) {
                appendValue(text, a, values[k], size_t(i) * size_t(a.count) + size_t(c));
                text += ' ';
            }
        }
        text += '\n';
        // Tested after a whole particle, so the buffer passes 65536 bytes by no more than that
        // particle's text, apart from the header before the first flush.
        if (text.size() > (1 << 16)) {
            out->write(text.data(), text.size());
            text.clear();
        }
    }
    // Writes what is left since the last flush; for a small set that is the whole file, header
    // included.
    out->write(text.data(), text.size());
    return out->finish();
}

} // namespace Partio
