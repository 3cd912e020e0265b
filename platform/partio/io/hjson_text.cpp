// Houdini JSON cursor, ASCII side: separators, numbers, strings with escapes, literals.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include "hjson.h"

namespace Partio {

namespace {

// Turns ASCII JSON into the cursor's values, working on the bytes from pos_ to end_ and asking the
// source for more when they run out. peekText comes first: it eats blanks and the separator that
// the innermost entry of levels_ calls for, then tells the kind from the first character and
// leaves pos_ on it. The functions that read a string, number or literal start from that position
// and move past the value. Faults come back as false or Bad.
const size_t longestNumber = 512;

// Order does not matter here, so 1-2 counts as one run; from_chars in readTextNumber judges the
// grammar.
bool isNumberChar(unsigned char c)
{
    return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E';
}

} // namespace

bool JsonCursor::isBlank(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Must run once per value, because the separator is consumed here: a second run on the 2 of [1,2]
// would look for another comma and fail. A closing bracket gives End but stays in place.
JsonCursor::Kind JsonCursor::peekText()
{
    auto skipBlanks = [this] {
        for (;;) {
            if (pos_ == end_ && fillUpTo(1) == 0) return failEnd();
            if (!isBlank(buffer_[pos_])) return true;
            ++pos_;
        }
    };
    if (!skipBlanks()) return Bad;
    if (!levels_.empty()) {
        const Level& level = levels_.back();
        unsigned char c = buffer_[pos_];
        // Tested before the closing brackets, so a '}' straight after a key is reported as a
        // missing ':'.
        if (level.kind == '{' && level.afterKey) {
            if (c != ':') {
                fail("expected ':' after a map key at byte " + std::to_string(offset()));
                return Bad;
            }
            ++pos_;
            if (!skipBlanks()) return Bad;
        } else if (c == ']' || c == '}') {
            if ((c == ']') != (level.kind == '[')) {
                fail(std::string("unexpected '") + char(c) + "' at byte " + std::to_string(offset()));
                return Bad;
            }
            return End;
        } else if (level.items > 0) {
            if (c != ',') {
                fail("expected ',' at byte " + std::to_string(offset()));
                return Bad;
            }
            // A value must follow the comma: in [1,] the ']' no longer counts as End and ends up
            // as an unexpected character below.
            ++pos_;
            if (!skipBlanks()) return Bad;
        }
    }
    const unsigned char c = buffer_[pos_];
    switch (c) {
    case '[': return Array;
    case '{': return Map;
    case '"': return String;
    // The first letter settles the kind; rejecting a misspelt word is left to readTextLiteral.
    case 't':
    case 'f': return Bool;
    case 'n': return Null;
    default: break;
    }
    if (c == '-' || (c >= '0' && c <= '9')) {
        size_t length;
        Kind kind;
        if (!scanTextNumber(length, kind)) return Bad;
        return kind;
    }
    fail(std::string("unexpected character '") + char(c) + "' at byte " + std::to_string(offset()));
    return Bad;
}

// Measures the number at pos_ without consuming it, so that peekText and readTextNumber can both
// scan the same value. A '.' or an exponent makes it Real: 10 is Integer, 1e1 is Real.
bool JsonCursor::scanTextNumber(size_t& length, Kind& kind)
{
    size_t have = fillUpTo(longestNumber);
    length = 0;
    kind = Integer;
    while (length < have && isNumberChar(buffer_[pos_ + length])) {
        unsigned char c = buffer_[pos_ + length];
        if (c == '.' || c == 'e' || c == 'E') kind = Real;
        ++length;
    }
    // A run that fills the whole look-ahead might go on beyond it, so it is refused rather than
    // cut in two.
    if (length == longestNumber) return fail("number longer than " + std::to_string(longestNumber) + " characters");
    return true;
}

bool JsonCursor::readTextLiteral(const char* word)
{
    size_t length = std::strlen(word);
    if (!ensure(length)) return false;
    if (std::memcmp(buffer_.data() + pos_, word, length) != 0)
        return fail("bad literal at byte " + std::to_string(offset()));
    pos_ += length;
    return true;
}

namespace {

// Code 0xe9 takes the two-byte branch: 0xc0 | 3 and 0x80 | 0x29 give c3 a9. The caller replaces
// surrogates beforehand, and a surrogate pair yields at most 0x10ffff, so four bytes are enough.
void appendUtf8(std::string& out, uint32_t code)
{
    if (code < 0x80) {
        out += char(code);
    } else if (code < 0x800) {
        out += char(0xc0 | (code >> 6));
        out += char(0x80 | (code & 0x3f));
    } else if (code < 0x10000) {
        out += char(0xe0 | (code >> 12));
        out += char(0x80 | ((code >> 6) & 0x3f));
        out += char(0x80 | (code & 0x3f));
    } else {
        out += char(0xf0 | (code >> 18));
        out += char(0x80 | ((code >> 12) & 0x3f));
        out += char(0x80 | ((code >> 6) & 0x3f));
        out += char(0x80 | (code & 0x3f));
    }
}

int hexValue(unsigned char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

} // namespace

// Expects pos_ on the opening quote. With a null out the string is checked and consumed in the
// same way, but nothing is stored.
bool JsonCursor::readTextString(std::string* out)
{
    ++pos_; // the opening quote
    auto hex4 = [this](uint32_t& code) {
        if (!ensure(4)) return false;
        code = 0;
        for (int i = 0; i < 4; ++i) {
            int v = hexValue(buffer_[pos_ + size_t(i)]);
            if (v < 0) return fail("bad \\u escape at byte " + std::to_string(offset()));
            code = code * 16 + uint32_t(v);
        }
        pos_ += 4;
        return true;
    };
    for (;;) {
        if (!ensure(1)) return false;
        // Plain characters up to the next quote or backslash go in one piece.
        size_t run = pos_;
        while (run < end_ && buffer_[run] != '"' && buffer_[run] != '\\') ++run;
        if (out) out->append(reinterpret_cast<const char*>(buffer_.data() + pos_), run - pos_);
        pos_ = run;
        // The window ended inside the string. Its part is already appended, and ensure at the top
        // of the loop fetches the next bytes.
        if (pos_ == end_) continue;
        unsigned char c = buffer_[pos_++];
        if (c == '"') return true;
        if (!ensure(1)) return false;
        unsigned char e = buffer_[pos_++];
        uint32_t code = 0;
        switch (e) {
        case '"':
        case '\\':
        case '/': code = e; break;
        case 'b': code = '\b'; break;
        case 'f': code = '\f'; break;
        case 'n': code = '\n'; break;
        case 'r': code = '\r'; break;
        case 't': code = '\t'; break;
        case 'u': {
            if (!hex4(code)) return false;
            if (code >= 0xd800 && code < 0xdc00 && fillUpTo(6) >= 6 && buffer_[pos_] == '\\' && buffer_[pos_ + 1] == 'u') {
                pos_ += 2;
                uint32_t low;
                if (!hex4(low)) return false;
                if (low >= 0xdc00 && low < 0xe000)
                    code = 0x10000 + ((code - 0xd800) << 10) + (low - 0xdc00);
                else
                    return fail("bad surrogate pair at byte " + std::to_string(offset()));
            }
            // A surrogate left on its own has no valid UTF-8 form, so it becomes the replacement
            // character.
            if (code >= 0xd800 && code < 0xe000) code = 0xfffd;
            break;
        }
        default: return fail(std::string("bad escape '\\") + char(e) + "' at byte " + std::to_string(offset()));
        }
        if (out) appendUtf8(*out, code);
    }
}

// On success out.integer says which of i and d holds the value; pos_ moves only then.
bool JsonCursor::readTextNumber(JsonNumber& out)
{
    Kind kind;
    size_t length;
    if (!scanTextNumber(length, kind)) return false;
    const char* first = reinterpret_cast<const char*>(buffer_.data() + pos_);
    const char* last = first + length;
    out.integer = kind == Integer;
    std::from_chars_result r{first, std::errc()};
    if (out.integer) {
        r = std::from_chars(first, last, out.i);
        // An integer beyond 64 bits, such as 9223372036854775808, is parsed again below as a
        // double.
        if (r.ec == std::errc::result_out_of_range) out.integer = false;
        // "-0" keeps its sign for float attributes.
        if (r.ec == std::errc() && out.i == 0 && *first == '-') out.integer = false;
    }
    if (!out.integer) {
        r = std::from_chars(first, last, out.d);
        if (r.ec == std::errc::result_out_of_range) {
            // Too large or too small for a double: infinity or zero with the number's sign.
            const char* exponent = std::find_if(first, last, [](char c) { return c == 'e' || c == 'E'; });
            bool tiny = exponent != last && exponent + 1 != last && exponent[1] == '-';
            out.d = tiny ? 0.0 : INFINITY;
            if (*first == '-') out.d = -out.d;
            r.ec = std::errc();
            r.ptr = last;
        }
    }
    // from_chars must have used the whole run: for 1.2.3 it stops at the second '.', and a lone
    // '-' gives an error code.
    if (r.ec != std::errc() || r.ptr != last) return fail("bad number at byte " + std::to_string(offset()));
    pos_ += length;
    return true;
}

} // namespace Partio
