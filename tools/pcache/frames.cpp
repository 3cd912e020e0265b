// Frame ranges and frame patterns in file names.
#include "frames.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>

namespace pcache {

namespace {

// Reads an optionally negative decimal integer at `at`; false when there is none or it overflows.
bool readInteger(const std::string& text, size_t& at, long& value)
{
    // The digits are scanned by hand first, because strtol alone would also take leading blanks
    // and a '+'.
    size_t start = at;
    if (at < text.size() && text[at] == '-') ++at;
    size_t digits = at;
    while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at]))) ++at;
    if (at == digits) return false;
    // strtol reports overflow through errno alone, so it is cleared first; the int limits then
    // catch what a wider long still holds.
    errno = 0;
    value = std::strtol(text.c_str() + start, nullptr, 10);
    return errno == 0 && value >= INT_MIN && value <= INT_MAX;
}

// The width is a minimum and counts the sign: width 4 gives "0012" for 12, "-005" for -5 and
// "12345" for 12345. Width 0 pads nothing.
std::string padded(int frame, int width)
{
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%0*d", width, frame);
    return buffer;
}

// Length of the pattern starting at `at` and its width; 0 when none starts there.
size_t patternAt(const std::string& name, size_t at, int& width)
{
    if (name[at] == '#') {
        size_t end = name.find_first_not_of('#', at);
        if (end == std::string::npos) end = name.size();
        width = int(end - at);
        return end - at;
    }
    if (name.compare(at, 2, "$F") == 0) {
        size_t end = at + 2;
        while (end < name.size() && end - at < 4 && std::isdigit(static_cast<unsigned char>(name[end]))) ++end;
        width = end > at + 2 ? std::atoi(name.c_str() + at + 2) : 0;
        return end - at;
    }
    return 0;
}

} // namespace

bool parseFrameRange(const std::string& text, std::vector<int>& frames, std::string& reason)
{
    // Set in advance for the plain syntax failures below; the checks on order and step replace it,
    // and success clears it. `frames` stays untouched until all checks have passed.
    reason = "'" + text + "' is not a frame range (A, A-B or A-BxSTEP)";
    size_t at = 0;
    long first = 0, last = 0, step = 1;
    if (!readInteger(text, at, first)) return false;
    last = first;
    // The first '-' after a number separates, a second one is a sign: "-5--2" gives -5 and -2.
    if (at < text.size() && text[at] == '-' && !readInteger(text, ++at, last)) return false;
    if (at < text.size() && text[at] == 'x') {
        ++at;
        if (at >= text.size() || text[at] == '-' || !readInteger(text, at, step)) return false;
    }
    if (at != text.size()) return false;
    if (last < first) {
        reason = "frame range '" + text + "' ends before it starts";
        return false;
    }
    if (step < 1) {
        reason = "frame step in '" + text + "' must be at least 1";
        return false;
    }
    frames.clear();
    // B is included when the step lands on it: "1-10x4" gives 1, 5, 9.
    for (long frame = first; frame <= last; frame += step) frames.push_back(int(frame));
    reason.clear();
    return true;
}

bool hasFramePattern(const std::string& name)
{
    int width = 0;
    for (size_t at = 0; at < name.size(); ++at)
        if (patternAt(name, at, width)) return true;
    return false;
}

// Inserted digits are not scanned again. With frame 7, "a.##.$F" becomes "a.07.7".
std::string frameFileName(const std::string& name, int frame)
{
    std::string out;
    for (size_t at = 0; at < name.size();) {
        int width = 0;
        size_t length = patternAt(name, at, width);
        if (length) {
            out += padded(frame, width);
            at += length;
        } else {
            out += name[at++];
        }
    }
    return out;
}

} // namespace pcache
