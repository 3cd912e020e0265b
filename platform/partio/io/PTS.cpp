// Text point scans (pts, read only): a count line (ignored), then "x y z [remission] [quality] [r g b]"
// per line; the first point line fixes the columns. Y and Z are swapped on read.
#include <charconv>
#include <cstdint>
#include <string>
#include <vector>

#include "io.h"
#include "readers.h"
#include "text.h"

namespace Partio {

namespace {

// Lines are read through a 1024-byte buffer: a longer line ends the points.
const size_t longestLine = 1023;

// Splits on spaces, TABs and line ends; keeps at most `limit` tokens, counts them all.
size_t splitLine(const std::string& line, std::vector<std::string>* tokens, size_t limit)
{
    size_t count = 0, at = 0;
    while (at < line.size()) {
        while (at < line.size() && (line[at] == ' ' || line[at] == '\t' || line[at] == '\n')) ++at;
        if (at == line.size()) break;
        size_t start = at;
        while (at < line.size() && line[at] != ' ' && line[at] != '\t' && line[at] != '\n') ++at;
        if (tokens && count < limit) tokens->push_back(line.substr(start, at - start));
        ++count;
    }
    return count;
}

// A token's leading number, 0 when it has none (as atof gives).
float leadingNumber(const std::string& token)
{
    const char* begin = token.c_str();
    if (*begin == '+') ++begin;
    float value = 0;
    auto result = std::from_chars(begin, token.c_str() + token.size(), value);
    return result.ec == std::errc() ? value : 0.0f;
}

struct Point {
    float v[8];
};

// Truncation toward zero, held to the int range (a cast of an out-of-range float is undefined).
int truncated(float value)
{
    if (!(value == value)) return 0;
    if (value >= 2147483647.0f) return INT32_MAX;
    if (value <= -2147483648.0f) return INT32_MIN;
    return int(value);
}

} // namespace

ParticlesDataMutable* readPTS(const char* filename, const bool headersOnly, std::ostream* errors)
{
    auto in = InputFile::open(filename, errors, OpenFailure::CantOpen);
    if (!in) return nullptr;
    TextScanner scan(*in);

    std::string line;
    if (!scan.line(line, longestLine + 1) || !scan.line(line, longestLine + 1)) return fail(errors, filename, "no point lines after the count line");
    const size_t columns = splitLine(line.substr(0, longestLine), nullptr, 0);
    if (columns != 3 && columns != 4 && columns != 6 && columns != 7 && columns != 8)
        return fail(errors, filename,
                    "first point line has " + std::to_string(columns) + " values; expected 3, 4, 6, 7 or 8");

    // Two passes over the lines, counting and then filling, so storage never exceeds the set.
    const TextScanner::Mark pointLines = scan.mark();
    const std::string firstLine = line;
    auto forEachPoint = [&](auto&& use) {
        if (!scan.rewind(pointLines)) return false;
        std::string current = firstLine;
        std::vector<std::string> tokens;
        for (bool more = true; more && current.size() <= longestLine; more = scan.line(current, longestLine + 1)) {
            tokens.clear();
            size_t k = splitLine(current, &tokens, 8);
            if (k > 8) k = 8;
            if (k < columns) continue;
            Point point{};
            for (size_t i = 0; i < k; ++i) point.v[i] = leadingNumber(tokens[i]);
            use(point);
        }
        return true;
    };
    size_t accepted = 0;
    if (!forEachPoint([&](const Point&) { ++accepted; })) return failTruncated(errors, *in, "text");
    if (accepted > size_t(INT32_MAX)) return fail(errors, filename, "too many points");

    ParticlesPtr p = newParticles(headersOnly);
    ParticleAttribute id = p->addAttribute("id", INT, 1);
    ParticleAttribute position = p->addAttribute("position", VECTOR, 3);
    ParticleAttribute remission, quality, color;
    if (columns == 4 || columns == 7 || columns == 8) remission = p->addAttribute("remission", FLOAT, 1);
    if (columns == 8) quality = p->addAttribute("quality", INT, 1);
    if (columns >= 6) color = p->addAttribute("pointColor", VECTOR, 3);
    p->addParticles(int(accepted));
    if (headersOnly || accepted == 0) return p.release();

    // The colour is the last three values of the schema.
    const size_t red = columns - 3;
    int* ids = p->dataWrite<int>(id, 0);
    float* xyz = p->dataWrite<float>(position, 0);
    float* remissions = remission.attributeIndex >= 0 ? p->dataWrite<float>(remission, 0) : nullptr;
    int* qualities = quality.attributeIndex >= 0 ? p->dataWrite<int>(quality, 0) : nullptr;
    float* colors = color.attributeIndex >= 0 ? p->dataWrite<float>(color, 0) : nullptr;
    size_t i = 0;
    const bool filled = forEachPoint([&](const Point& point) {
        if (i == accepted) return;
        const float* v = point.v;
        ids[i] = int(i);
        xyz[3 * i] = v[0];
        xyz[3 * i + 1] = v[2];
        xyz[3 * i + 2] = v[1];
        if (remissions) remissions[i] = v[3];
        if (qualities) qualities[i] = truncated(v[4]);
        if (colors)
            for (size_t c = 0; c < 3; ++c) colors[3 * i + c] = v[red + c] / 255.0f;
        ++i;
    });
    // The second pass reads the file again: it must find what the first one counted.
    if (!filled || i != accepted) return fail(errors, filename, "changed while it was read");
    return p.release();
}

} // namespace Partio
