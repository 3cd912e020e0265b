// RIB output (rib, write only): one Points call, two inside a motion block when a second
// position (position2 or P2) exists.
#include <string>
#include <vector>

#include "io.h"
#include "readers.h"
#include "text.h"

namespace Partio {

namespace {

// Writes a particle set as RIB text. writeRIB collects the attribute descriptions, noting whether
// a position, a second position and a width exist, then builds the document in one string that it
// writes in a single call. appendPass adds a Points call for each motion sample, using ribName for
// the parameter names. Both positions come out as "P", so with motion each pass has to leave one
// of them out; the other attributes are repeated in both.
bool isPosition(const std::string& name) { return name == "position" || name == "P"; }
bool isPosition2(const std::string& name) { return name == "position2" || name == "P2"; }

std::string ribName(const std::string& name)
{
    if (isPosition(name) || isPosition2(name)) return "P";
    if (name == "radius") return "width";
    return name;
}

// One Points call; pass 0 leaves out the second position, pass 1 the first.
void appendPass(std::string& text, const ParticlesData& p, const std::vector<ParticleAttribute>& attributes, int pass,
                bool motion, bool hasWidth)
{
    text += motion ? "      Points " : "    Points ";
    const int n = p.numParticles();
    for (const ParticleAttribute& a : attributes) {
        if ((pass == 0 && isPosition2(a.name)) || (pass == 1 && isPosition(a.name))) continue;
        text += "\"" + ribName(a.name) + "\" [ ";
        // Attributes of other types still get their name, with an empty list.
        if (a.type == FLOAT || a.type == VECTOR || a.type == INT) {
            // Element 0 is asked for only when a particle exists. From there the values are
            // indexed as one contiguous array, particle by particle.
            const char* values = n > 0 ? p.data<char>(a, 0) : nullptr;
            int sinceBreak = 0;
            for (int i = 0; i < n; ++i) {
                for (int c = 0; c < a.count; ++c) {
                    size_t at = size_t(i) * size_t(a.count) + size_t(c);
                    if (a.type == INT)
                        appendNumber(text, reinterpret_cast<const int*>(values)[at]);
                    else
                        appendNumber(text, reinterpret_cast<const float*>(values)[at]);
                    text += ' ';
                }
                sinceBreak += a.count;
                // Tested after a whole particle, so a particle's values stay on one line. With 3
                // components the count runs 3, 6, 9, 12, 15, and the break comes after the fifth
                // particle.
                if (sinceBreak > 12) {
                    text += "\n    ";
                    sinceBreak = 0;
                }
            }
        }
        text += "]\n    ";
    }
    if (!hasWidth) text += "\"constantwidth\" [1.0]";
    text += "\n";
}

} // namespace

bool writeRIB(const char* filename, const ParticlesData& p, const bool compressed, std::ostream* errors)
{
    auto out = OutputFile::open(filename, compressed, errors);
    if (!out) return false;
    std::vector<ParticleAttribute> attributes;
    bool hasPosition = false, motion = false, hasWidth = false;
    for (int i = 0; i < p.numAttributes(); ++i) {
        ParticleAttribute a;
        p.attributeInfo(i, a);
        attributes.push_back(a);
        hasPosition = hasPosition || isPosition(a.name);
        motion = motion || isPosition2(a.name);
        hasWidth = hasWidth || a.name == "radius" || a.name == "width" || a.name == "radiusPP";
    }
    if (!hasPosition) {
        fail(errors, filename, "failed to find attr 'position' or 'P' for RIB output");
        return false;
    }
    // Only a message: output goes on, and appendPass writes a constant width in place of the
    // attribute.
    if (!hasWidth)
        fail(errors, filename, "failed to find attr 'width','radius', or 'radiusPP' for RIB output, using constantwidth = 1");

    std::string text = "version 3.04\n";
    if (motion) text += "GeometricApproximation \"motionfactor\" 1.0\n";
    text += "AttributeBegin\n  ResourceBegin\n    Attribute \"identifier\" \"name\" "
            "[\"|partioParticle1|partioParticleShape1\"]\n";
    if (motion) text += "    MotionBegin [0.0 1.0]\n";
    appendPass(text, p, attributes, 0, motion, hasWidth);
    if (motion) {
        appendPass(text, p, attributes, 1, motion, hasWidth);
        text += "    MotionEnd\n";
    }
    text += "  ResourceEnd\nAttributeEnd\n";
    out->write(text.data(), text.size());
    return out->finish();
}

} // namespace Partio
