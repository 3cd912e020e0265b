// Text caches: whitespace tokenizer and locale-independent number formatting.
#include "text.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <limits>

namespace Partio {

namespace {
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }
} // namespace

void TextScanner::skipBlanks()
{
    while (at_ < end_ && isBlank(*at_)) ++at_;
}

bool TextScanner::token(std::string& out)
{
    skipBlanks();
    if (at_ == end_) return false;
    const char* start = at_;
    while (at_ < end_ && !isBlank(*at_)) ++at_;
    out.assign(start, at_);
    return true;
}

bool TextScanner::skipPast(const char* word)
{
    const size_t length = std::strlen(word);
    for (;;) {
        skipBlanks();
        if (at_ == end_) return false;
        const char* start = at_;
        while (at_ < end_ && !isBlank(*at_)) ++at_;
        if (size_t(at_ - start) == length && std::memcmp(start, word, length) == 0) return true;
    }
}

bool TextScanner::readFloat(float& value)
{
    skipBlanks();
    const char* start = at_;
    if (start < end_ && *start == '+') ++start;
    // Stream extraction reads no "inf"/"nan" words, so neither does this.
    if (start < end_ && (*start == 'i' || *start == 'I' || *start == 'n' || *start == 'N')) return false;
    if (start + 1 < end_ && *start == '-' && (start[1] == 'i' || start[1] == 'I' || start[1] == 'n' || start[1] == 'N'))
        return false;
    auto result = std::from_chars(start, end_, value, std::chars_format::general);
    if (result.ec == std::errc::result_out_of_range) {
        // Out of float range: the stream gives the signed infinity or zero; keep the text consumed.
        const bool negative = *start == '-';
        const char* exponent = std::find_if(start, result.ptr, [](char c) { return c == 'e' || c == 'E'; });
        const bool tiny = exponent + 1 < result.ptr && exponent[1] == '-';
        const float magnitude = tiny ? 0.0f : std::numeric_limits<float>::infinity();
        value = negative ? -magnitude : magnitude;
        at_ = result.ptr;
        return true;
    }
    if (result.ec != std::errc()) return false;
    at_ = result.ptr;
    return true;
}

namespace {

// Reads an integer at `at` (a leading '+' allowed, as stream extraction takes it) and moves past it.
template <class T>
bool parseInteger(const char*& at, const char* end, T& value)
{
    const char* start = at;
    if (start < end && *start == '+') ++start;
    auto result = std::from_chars(start, end, value);
    if (result.ec != std::errc()) return false;
    at = result.ptr;
    return true;
}

} // namespace

bool TextScanner::readInt(int& value)
{
    skipBlanks();
    return parseInteger(at_, end_, value);
}

bool TextScanner::readUnsigned(unsigned long long& value)
{
    skipBlanks();
    return parseInteger(at_, end_, value);
}

bool TextScanner::readValueInto(bool integral, void* target, size_t at)
{
    if (integral) {
        int value;
        if (!readInt(value)) return false;
        if (target) static_cast<int*>(target)[at] = value;
    } else {
        float value;
        if (!readFloat(value)) return false;
        if (target) static_cast<float*>(target)[at] = value;
    }
    return true;
}

bool TextScanner::nonBlank(char& c)
{
    skipBlanks();
    if (at_ == end_) return false;
    c = *at_++;
    return true;
}

bool TextScanner::quotedString(std::string& out)
{
    skipBlanks();
    if (at_ == end_) return false;
    if (*at_ != '"') return token(out);
    out.clear();
    ++at_;
    while (at_ < end_ && *at_ != '"') {
        if (*at_ == '\\') {
            ++at_;
            if (at_ == end_) return false;
        }
        out += *at_++;
    }
    if (at_ == end_) return false; // no closing quote
    ++at_;
    return true;
}

bool TextScanner::line(std::string& out)
{
    if (at_ == end_) return false;
    const char* start = at_;
    while (at_ < end_ && *at_ != '\n') ++at_;
    out.assign(start, at_);
    if (at_ < end_) ++at_;
    return true;
}

int TextScanner::lineNumber() const
{
    return 1 + int(std::count(begin_, at_, '\n'));
}

void appendNumber(std::string& out, float value)
{
    char buffer[32];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 6);
    out.append(buffer, result.ptr);
}

void appendNumber(std::string& out, int value)
{
    char buffer[16];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}

void appendValue(std::string& out, const ParticleAttribute& attribute, const void* values, size_t at)
{
    if (attribute.type == INT || attribute.type == INDEXEDSTR)
        appendNumber(out, static_cast<const int*>(values)[at]);
    else if (attribute.type != NONE)
        appendNumber(out, static_cast<const float*>(values)[at]);
}

} // namespace Partio
