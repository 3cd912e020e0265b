// Text caches: whitespace tokenizer and locale-independent number formatting.
#include "text.h"

#include "io.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <limits>

namespace Partio {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

const size_t scanBlock = size_t(1) << 16;
// No token of a cache comes near this; a longer run of non-blanks is taken as the end of the text.
const size_t longestToken = size_t(1) << 20;

} // namespace

// The scan may begin partway into a file, so dropped_ starts at the file's own offset and marks
// stay absolute. Line numbers count from this place, not from the top of the file.
TextScanner::TextScanner(InputFile& in) : in_(in), dropped_(in.tell()) {}

bool TextScanner::more(size_t& at)
{
    // The limit stops the read before the buffer is touched. It matters to tokenEnd alone, where
    // `at` runs ahead; the other callers pass `at` equal to position_, a distance of zero.
    if (at - position_ > longestToken) return false;
    if (position_ > 0) {
        // Line ends must be counted before the erase, since lineNumber() can no longer see them
        // afterwards. With position_ 10 and `at` 25, the shift below leaves them at 0 and 15, on
        // the same characters.
        droppedLines_ += int(std::count(buffer_.begin(), buffer_.begin() + std::ptrdiff_t(position_), '\n'));
        dropped_ += position_;
        buffer_.erase(0, position_);
        at -= position_;
        position_ = 0;
    }
    const size_t have = buffer_.size();
    buffer_.resize(have + scanBlock);
    const size_t got = in_.readSome(&buffer_[have], scanBlock);
    // Trims the unused tail of the block. At the end of the file got is 0, so the buffer returns
    // to its old size and the unread text stays usable.
    buffer_.resize(have + got);
    return got > 0;
}

bool TextScanner::skipBlanks()
{
    for (;;) {
        while (position_ < buffer_.size() && isBlank(buffer_[position_])) ++position_;
        if (position_ < buffer_.size()) return true;
        size_t at = position_;
        if (!more(at)) return false;
    }
}

size_t TextScanner::tokenEnd()
{
    // A token cut by a block boundary is joined here: with "12" at the end of the buffer and "34"
    // in the next block, more() appends and the scan goes on from the shifted `at`. If more()
    // fails, what is loaded counts as the whole token.
    size_t at = position_;
    for (;;) {
        while (at < buffer_.size() && !isBlank(buffer_[at])) ++at;
        if (at < buffer_.size() || !more(at)) return at;
    }
}

bool TextScanner::token(std::string& out)
{
    if (!skipBlanks()) return false;
    const size_t end = tokenEnd();
    // position_ is read after tokenEnd, because loading a block may have moved the token to the
    // front of the buffer.
    out.assign(buffer_, position_, end - position_);
    position_ = end;
    return true;
}

bool TextScanner::skipPast(const char* word)
{
    const size_t length = std::strlen(word);
    for (;;) {
        if (!skipBlanks()) return false;
        const size_t end = tokenEnd();
        // The length test makes this a whole-token match, so a search for "end" passes over
        // "endings".
        const bool found = end - position_ == length && buffer_.compare(position_, length, word) == 0;
        position_ = end;
        if (found) return true;
    }
}

bool TextScanner::readFloat(float& value)
{
    if (!skipBlanks()) return false;
    const size_t endIndex = tokenEnd(); // may move the buffer: pointers after this
    const char* begin = buffer_.data();
    const char* end = begin + endIndex;
    const char* start = begin + position_;
    if (start < end && *start == '+') ++start;
    // Stream extraction reads no "inf"/"nan" words, so neither does this.
    if (start < end && (*start == 'i' || *start == 'I' || *start == 'n' || *start == 'N')) return false;
    if (start + 1 < end && *start == '-' && (start[1] == 'i' || start[1] == 'I' || start[1] == 'n' || start[1] == 'N'))
        return false;
    // from_chars ignores the locale and stops at the first character that cannot continue the
    // number. "1.5,2" gives 1.5 and leaves ",2" for the next call.
    auto result = std::from_chars(start, end, value, std::chars_format::general);
    if (result.ec == std::errc::result_out_of_range) {
        // Out of float range: the stream gives the signed infinity or zero; keep the text consumed.
        const bool negative = *start == '-';
        // from_chars leaves value unset when out of range, so it is built here from the sign of
        // the exponent: "1e-50" gives 0 and "-1e50" gives minus infinity.
        const char* exponent = std::find_if(start, result.ptr, [](char c) { return c == 'e' || c == 'E'; });
        const bool tiny = exponent + 1 < result.ptr && exponent[1] == '-';
        const float magnitude = tiny ? 0.0f : std::numeric_limits<float>::infinity();
        value = negative ? -magnitude : magnitude;
        position_ = size_t(result.ptr - begin);
        return true;
    }
    // On failure the blanks are passed but the token is not, so a caller can still read it another
    // way.
    if (result.ec != std::errc()) return false;
    position_ = size_t(result.ptr - begin);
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
    // `at` moves on success alone. Failure covers text without digits, a number too large for T,
    // and a minus sign when T is unsigned.
    if (result.ec != std::errc()) return false;
    at = result.ptr;
    return true;
}

} // namespace

template <class T>
bool TextScanner::readInteger(T& value)
{
    if (!skipBlanks()) return false;
    const size_t endIndex = tokenEnd(); // may move the buffer: pointers after this
    const char* end = buffer_.data() + endIndex;
    const char* at = buffer_.data() + position_;
    if (!parseInteger(at, end, value)) return false;
    position_ = size_t(at - buffer_.data());
    return true;
}

bool TextScanner::readInt(int& value) { return readInteger(value); }

bool TextScanner::readUnsigned(unsigned long long& value) { return readInteger(value); }

bool TextScanner::readValueInto(bool integral, void* target, size_t at)
{
    if (integral) {
        // The value is parsed into a local first, so a failed read leaves the target element as it
        // was.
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
    if (!skipBlanks()) return false;
    c = buffer_[position_++];
    return true;
}

bool TextScanner::quotedString(std::string& out)
{
    if (!skipBlanks()) return false;
    if (buffer_[position_] != '"') return token(out);
    out.clear();
    ++position_;
    // This flag lives outside the loop's block loading, so a backslash that ends one block still
    // applies to the first character of the next. The text "a\"b" in quotes yields a"b.
    bool escaped = false;
    for (;;) {
        if (position_ == buffer_.size()) {
            size_t at = position_;
            if (!more(at)) return false; // no closing quote
        }
        const char c = buffer_[position_++];
        if (escaped) {
            out += c;
            escaped = false;
        } else if (c == '\\') {
            escaped = true;
        } else if (c == '"') {
            return true;
        } else {
            out += c;
        }
    }
}

bool TextScanner::line(std::string& out, size_t keep)
{
    out.clear();
    // Tells a last line without a line end, which is returned, from the end of the text. After a
    // final '\n' nothing more can be loaded, so no extra empty line is reported.
    bool any = false;
    for (;;) {
        if (position_ == buffer_.size()) {
            size_t at = position_;
            if (!more(at)) return any;
        }
        any = true;
        const size_t start = position_;
        while (position_ < buffer_.size() && buffer_[position_] != '\n') ++position_;
        // A long line arrives in pieces, one for each block. The size test comes first so that
        // keep - out.size() cannot wrap around; later pieces are scanned but not stored.
        if (out.size() < keep) out.append(buffer_, start, std::min(position_ - start, keep - out.size()));
        if (position_ < buffer_.size()) {
            ++position_;
            return true;
        }
    }
}

uint64_t TextScanner::bytesLeft() const { return (buffer_.size() - position_) + in_.remaining(); }

int TextScanner::lineNumber() const
{
    // Recounts the passed part of the buffer on each call, so it costs more than a plain getter.
    return 1 + droppedLines_ + int(std::count(buffer_.begin(), buffer_.begin() + std::ptrdiff_t(position_), '\n'));
}

// The line count is stored zero-based because rewind() puts it straight into droppedLines_, to
// which lineNumber() adds 1.
TextScanner::Mark TextScanner::mark() const { return {dropped_ + position_, lineNumber() - 1}; }

bool TextScanner::rewind(const Mark& mark)
{
    // A failed seek returns before any state changes, so the scan can go on where it was. After a
    // good one the buffer must be emptied, or old text would be read as if it lay at the new
    // offset.
    if (!in_.seek(mark.offset)) return false;
    buffer_.clear();
    position_ = 0;
    dropped_ = mark.offset;
    droppedLines_ = mark.lines;
    return true;
}

void appendNumber(std::string& out, float value)
{
    // Six digits with sign, point and exponent, as in "-1.17549e-38", fit easily. to_chars writes
    // no terminator, hence the append by range.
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
