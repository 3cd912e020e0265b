// Houdini JSON cursor: ASCII JSON and binary JSON tokens, token tables, uniform arrays.
#include "hjson.h"

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstring>
#include <type_traits>

#include "endian.h"
#include "half.h"

namespace Partio {

namespace {

// Pulls Houdini JSON from a PullSource one value at a time, in text or binary form. start() picks
// the form and byte order and must come before other reads. peek() then names the next value, and
// the caller reads it, skips it, or moves through a container with enter() and leave(). A stack of
// levels tracks open containers, while a small window over the source holds unread bytes. The
// first error is kept and makes later peeks return Bad, so a failed cursor stays failed.
const size_t windowSize = size_t(1) << 16;
// enter() refuses to open another container once this many are open, which bounds the level stack
// whatever the input holds.
const size_t deepestNesting = 512;
// Runs of packed values at least this long are read from the source straight into the caller's array.
const size_t directRead = size_t(1) << 16;

enum : unsigned char {
    tokenNull = 0x00,
    tokenBool = 0x10,
    tokenInt8 = 0x11,
    tokenInt16 = 0x12,
    tokenInt32 = 0x13,
    tokenInt64 = 0x14,
    tokenReal16 = 0x18,
    tokenReal32 = 0x19,
    tokenReal64 = 0x1a,
    tokenUInt8 = 0x21,
    tokenUInt16 = 0x22,
    tokenTokenRef = 0x26,
    tokenString = 0x27,
    tokenTokenDefine = 0x2b,
    tokenTokenUndefine = 0x2d,
    tokenFalse = 0x30,
    tokenTrue = 0x31,
    tokenUniform = 0x40,
    tokenArrayBegin = 0x5b,
    tokenArrayEnd = 0x5d,
    tokenMapBegin = 0x7b,
    tokenMapEnd = 0x7d,
};

// Bytes of one numeric element; 0 for any other token.
size_t numberWidth(unsigned char token)
{
    switch (token) {
    case tokenInt8:
    case tokenUInt8: return 1;
    case tokenInt16:
    case tokenUInt16:
    case tokenReal16: return 2;
    case tokenInt32:
    case tokenReal32: return 4;
    case tokenInt64:
    case tokenReal64: return 8;
    default: return 0;
    }
}

bool isReal(unsigned char token) { return token == tokenReal16 || token == tokenReal32 || token == tokenReal64; }

std::string hexByte(unsigned char b)
{
    const char* digits = "0123456789abcdef";
    return std::string("0x") + digits[b >> 4] + digits[b & 15];
}

// float32 nearest to `d`; values beyond the float range become infinities (round to nearest even:
// only magnitudes below FLT_MAX plus half its last step still round down to FLT_MAX).
float toFloat32(double d)
{
    if (std::isnan(d) || std::fabs(d) <= double(FLT_MAX)) return float(d);
    // The last step below FLT_MAX is 2^104, so half of it is 2^103. A magnitude exactly at this
    // limit is a tie and goes to infinity, hence the strict comparison below.
    const double roundsDown = double(FLT_MAX) + std::ldexp(1.0, 103);
    const float magnitude = std::fabs(d) < roundsDown ? FLT_MAX : INFINITY;
    return d < 0 ? -magnitude : magnitude;
}

// Converters from the stored number to the attribute's element type.
struct ToFloat {
    float operator()(int64_t i) { return float(i); }
    float operator()(double d) { return toFloat32(d); }
    float operator()(float f) { return f; }
    bool bad = false;
};

// Out-of-range integers wrap to their low 32 bits and set outOfRange, so reading can go on:
// 4294967297 becomes 1. Non-finite values set bad, which the array readers turn into an error.
struct ToInt {
    int32_t operator()(int64_t i)
    {
        if (i < INT32_MIN || i > INT32_MAX) outOfRange = true;
        return int32_t(uint32_t(uint64_t(i)));
    }
    int32_t operator()(double d)
    {
        if (!std::isfinite(d)) {
            bad = true;
            return 0;
        }
        double t = std::trunc(d);
        // The limit lies just under 2^63, about 9.223e18, so the cast to int64_t is defined.
        if (std::fabs(t) < 9.2e18) return (*this)(int64_t(t));
        outOfRange = true;
        // Wraps larger values by the same low-32-bits rule without an integer cast that could
        // overflow. For -(2^63 + 2048) fmod gives -2048, adding 2^32 gives 4294965248, and the
        // final conversion yields -2048.
        double low = std::fmod(t, 4294967296.0);
        if (low < 0) low += 4294967296.0;
        return int32_t(uint32_t(low));
    }
    int32_t operator()(float f) { return (*this)(double(f)); }
    bool bad = false;
    bool outOfRange = false;
};

template <class T>
T load(const unsigned char* p, bool swap)
{
    // Copied rather than dereferenced, since elements may sit at any alignment in the window.
    T value;
    std::memcpy(&value, p, sizeof value);
    if (swap) swapBytes(&value, 1, int(sizeof value));
    return value;
}

// One numeric element at `p`, handed to `convert` in its natural type.
template <class Convert>
auto convertElement(unsigned char token, const unsigned char* p, bool swap, Convert& convert)
{
    // Callers pass numeric tokens only: whatever is not listed is loaded as an 8-byte real.
    switch (token) {
    case tokenInt8: return convert(int64_t(int8_t(p[0])));
    case tokenUInt8: return convert(int64_t(p[0]));
    case tokenInt16: return convert(int64_t(load<int16_t>(p, swap)));
    case tokenUInt16: return convert(int64_t(load<uint16_t>(p, swap)));
    case tokenInt32: return convert(int64_t(load<int32_t>(p, swap)));
    case tokenInt64: return convert(load<int64_t>(p, swap));
    case tokenReal16: return convert(halfToFloat(load<uint16_t>(p, swap)));
    case tokenReal32: return convert(load<float>(p, swap));
    default: return convert(load<double>(p, swap));
    }
}

} // namespace

JsonCursor::JsonCursor(PullSource& source) : source_(source), buffer_(windowSize) {}

bool JsonCursor::fail(const std::string& what)
{
    // Keeps the first message, so that errors following from it do not hide the cause.
    if (error_.empty()) error_ = what;
    return false;
}

bool JsonCursor::failEnd()
{
    const std::string& why = source_.fault();
    return fail("data ends early at byte " + std::to_string(offset()) + " (" +
                (why.empty() ? std::string("file is truncated") : why) + ")");
}

// Returns how many unread bytes the window holds, which is below `bytes` only when the source ran
// dry. Refilling moves the unread bytes to the front, so pointers into buffer_ do not survive a
// call. `bytes` must not exceed the window size.
size_t JsonCursor::fillUpTo(size_t bytes)
{
    if (end_ - pos_ >= bytes) return end_ - pos_;
    if (pos_ > 0) {
        std::memmove(buffer_.data(), buffer_.data() + pos_, end_ - pos_);
        // consumed_ counts the stream bytes before the start of the window, so it grows by what is
        // dropped from the front.
        consumed_ += pos_;
        end_ -= pos_;
        pos_ = 0;
    }
    while (end_ < bytes) {
        size_t got = source_.read(buffer_.data() + end_, buffer_.size() - end_);
        if (got == 0) break;
        end_ += got;
    }
    return end_ - pos_;
}

bool JsonCursor::ensure(size_t bytes)
{
    if (end_ - pos_ >= bytes) return true;
    return fillUpTo(bytes) >= bytes || failEnd();
}

// Reads past the window into `out`. The window must be used up before the call, because any bytes
// left in it would be dropped. The result may be less than `bytes`, and is a multiple of `width`
// unless the source ends inside an element.
size_t JsonCursor::readDirect(void* out, size_t bytes, size_t width)
{
    consumed_ += pos_;
    pos_ = end_ = 0;
    unsigned char* target = static_cast<unsigned char*>(out);
    size_t got = source_.read(target, bytes);
    // A source may stop inside an element (at a chunk's end): complete it.
    while (got % width != 0) {
        // With 4-byte elements and 10 bytes delivered, this asks for the 2 bytes that complete the
        // third element.
        size_t more = source_.read(target + got, width - got % width);
        if (more == 0) break;
        got += more;
    }
    consumed_ += got;
    return got;
}

// Copies window by window, so `bytes` may be larger than the window.
bool JsonCursor::readRaw(void* out, size_t bytes)
{
    unsigned char* target = static_cast<unsigned char*>(out);
    while (bytes > 0) {
        if (pos_ == end_ && !ensure(1)) return false;
        size_t n = end_ - pos_ < bytes ? end_ - pos_ : bytes;
        std::memcpy(target, buffer_.data() + pos_, n);
        pos_ += n;
        target += n;
        bytes -= n;
    }
    return true;
}

bool JsonCursor::skipRaw(uint64_t bytes)
{
    // Checked before moving, so a length larger than the data fails at once. When it passes, a
    // skip of 1000 bytes with 100 in the window takes those 100 and leaves 900 to the source.
    if (bytes > remaining()) {
        pos_ = end_;
        return failEnd();
    }
    uint64_t n = end_ - pos_ < bytes ? end_ - pos_ : bytes;
    pos_ += size_t(n);
    bytes -= n;
    if (bytes == 0) return true;
    // The window is used up: the source passes over the rest without copying it.
    consumed_ += pos_;
    pos_ = end_ = 0;
    uint64_t skipped = source_.skip(bytes);
    consumed_ += skipped;
    return skipped == bytes || failEnd();
}

template <class T>
bool JsonCursor::readScalar(T& value)
{
    if (!ensure(sizeof(T))) return false;
    value = load<T>(buffer_.data() + pos_, swap_);
    pos_ += sizeof(T);
    return true;
}

// A byte below 0xf1 is the length itself; f2, f4 and f8 announce a 2-, 4- or 8-byte value in the
// file's byte order. So 05 means 5, and f2 2c 01 in a little-endian file means 300. Token ids use
// the same coding.
bool JsonCursor::readLength(uint64_t& value)
{
    unsigned char b;
    if (!readScalar(b)) return false;
    if (b < 0xf1) {
        value = b;
        return true;
    }
    if (b == 0xf2) {
        uint16_t v;
        if (!readScalar(v)) return false;
        value = v;
    } else if (b == 0xf4) {
        uint32_t v;
        if (!readScalar(v)) return false;
        value = v;
    } else if (b == 0xf8) {
        if (!readScalar(value)) return false;
    } else {
        return fail("reserved length byte " + hexByte(b) + " at byte " + std::to_string(offset() - 1));
    }
    return true;
}

bool JsonCursor::start()
{
    size_t have = fillUpTo(5);
    if (have == 0) return failEnd();
    if (buffer_[pos_] == 0x7f) {
        if (have < 5) return failEnd();
        // The order of the four letters tells the writer's byte order: "NSJb" is the little-endian
        // one, "bJSN" the big-endian one. Values are swapped only when it differs from the host's.
        if (std::memcmp(buffer_.data() + pos_ + 1, "NSJb", 4) == 0)
            swap_ = hostIsBigEndian();
        else if (std::memcmp(buffer_.data() + pos_ + 1, "bJSN", 4) == 0)
            swap_ = !hostIsBigEndian();
        else
            return fail("not JSON geometry: 0x7f without the binary JSON magic");
        binary_ = true;
        pos_ += 5;
        return true;
    }
    for (;;) {
        if (pos_ == end_ && fillUpTo(1) == 0)
            return source_.fault().empty() ? fail("not JSON geometry: the data holds only white space") : failEnd();
        if (!isBlank(buffer_[pos_])) break;
        ++pos_;
    }
    // The bracket is only looked at, not consumed: enter() steps over it when the caller opens the
    // outer array.
    if (buffer_[pos_] != '[') return fail("not JSON geometry (no binary JSON magic, no '[')");
    binary_ = false;
    return true;
}

// Must run once after each scalar value is consumed. It drops the cached peek, marks the document
// done after a top-level value, and advances the enclosing level. In a map keys and values both
// count as items, and afterKey flips between them. Containers are counted by enter() instead.
void JsonCursor::valueDone()
{
    peeked_ = false;
    if (levels_.empty()) {
        done_ = true;
        return;
    }
    Level& level = levels_.back();
    ++level.items;
    if (level.kind == '{')
        level.afterKey = !level.afterKey;
    else if (level.kind == 'u')
        --level.left;
}

JsonCursor::Kind JsonCursor::peek()
{
    if (failed()) return Bad;
    // The cache is needed for correctness, not just speed: in binary form peeking consumes the
    // token byte, so looking twice would eat into the value.
    if (peeked_) return next_;
    if (done_) return End;
    next_ = binary_ ? peekBinary() : peekText();
    if (failed()) return Bad;
    peeked_ = true;
    return next_;
}

JsonCursor::Kind JsonCursor::peekBinary()
{
    if (!levels_.empty() && levels_.back().kind == 'u') {
        const Level& level = levels_.back();
        // A uniform array has no end token and no token per element; its end is known only from
        // the count.
        if (level.left == 0) return End;
        token_ = level.element;
        if (token_ == tokenBool) return Bool;
        if (token_ == tokenString || token_ == tokenTokenRef) return String;
        return isReal(token_) ? Real : Integer;
    }
    for (;;) {
        unsigned char t;
        if (!readScalar(t)) return Bad;
        // Token definitions and removals may stand before any value. They update the table and the
        // loop goes on, so callers never see them.
        if (t == tokenTokenDefine) {
            uint64_t id, length;
            if (!readLength(id) || !readLength(length)) return Bad;
            // Checked before the string is allocated, so a bad length cannot ask for more memory
            // than there is data.
            if (length > remaining()) {
                failEnd();
                return Bad;
            }
            std::string text(size_t(length), '\0');
            if (!readRaw(&text[0], text.size())) return Bad;
            tokens_[id] = std::move(text);
            continue;
        }
        if (t == tokenTokenUndefine) {
            uint64_t id;
            if (!readLength(id)) return Bad;
            tokens_.erase(id);
            continue;
        }
        token_ = t;
        switch (t) {
        case tokenNull: return Null;
        case tokenBool:
        case tokenFalse:
        case tokenTrue: return Bool;
        case tokenString:
        case tokenTokenRef: return String;
        case tokenArrayBegin:
        case tokenUniform: return Array;
        case tokenMapBegin: return Map;
        case tokenArrayEnd:
        case tokenMapEnd: {
            // An end token must match the innermost open container. It is consumed here, and
            // leave() then closes the level.
            const unsigned char open = t == tokenArrayEnd ? '[' : '{';
            if (levels_.empty() || levels_.back().kind != open) {
                fail("unexpected " + hexByte(t) + " (end of " + (open == '[' ? "array" : "map") + ") at byte " +
                     std::to_string(offset() - 1));
                return Bad;
            }
            return End;
        }
        default:
            if (numberWidth(t)) return isReal(t) ? Real : Integer;
            fail("unknown binary JSON token " + hexByte(t) + " at byte " + std::to_string(offset() - 1));
            return Bad;
        }
    }
}

// Reads the part of a string after its token: a table id for a reference, otherwise a length and
// the bytes. A null `out` skips the text, though an undefined id still fails.
bool JsonCursor::readBinaryString(unsigned char token, std::string* out)
{
    uint64_t value;
    if (!readLength(value)) return false;
    if (token == tokenTokenRef) {
        auto found = tokens_.find(value);
        if (found == tokens_.end()) return fail("undefined token id " + std::to_string(value) + " at byte " + std::to_string(offset()));
        if (out) *out = found->second;
        return true;
    }
    if (value > remaining()) return failEnd();
    if (!out) return skipRaw(value);
    out->resize(size_t(value));
    return readRaw(&(*out)[0], out->size());
}

bool JsonCursor::readString(std::string& out)
{
    if (peek() != String) return failed() ? false : fail("expected a string at byte " + std::to_string(offset()));
    out.clear();
    if (!(binary_ ? readBinaryString(token_, &out) : readTextString(&out))) return false;
    valueDone();
    return true;
}

bool JsonCursor::readBinaryNumber(unsigned char token, JsonNumber& out)
{
    size_t width = numberWidth(token);
    if (!ensure(width)) return false;
    const unsigned char* p = buffer_.data() + pos_;
    out.integer = !isReal(token);
    if (out.integer) {
        struct Identity {
            int64_t operator()(int64_t i) { return i; }
            // Not reached for integer tokens, but convertElement() compiles every branch and needs
            // one return type from them all.
            int64_t operator()(double) { return 0; }
            int64_t operator()(float) { return 0; }
        } identity;
        out.i = convertElement(token, p, swap_, identity);
    } else {
        struct Widen {
            double operator()(int64_t i) { return double(i); }
            double operator()(double d) { return d; }
            double operator()(float f) { return f; }
        } widen;
        out.d = convertElement(token, p, swap_, widen);
    }
    pos_ += width;
    return true;
}

bool JsonCursor::readNumber(JsonNumber& out)
{
    Kind kind = peek();
    if (kind != Integer && kind != Real) return failed() ? false : fail("expected a number at byte " + std::to_string(offset()));
    if (binary_) {
        if (!readBinaryNumber(token_, out)) return false;
    } else if (!readTextNumber(out)) {
        return false;
    }
    valueDone();
    return true;
}

bool JsonCursor::readBool(bool& out)
{
    if (peek() != Bool) return failed() ? false : fail("expected true or false at byte " + std::to_string(offset()));
    if (binary_) {
        if (!levels_.empty() && levels_.back().kind == 'u') {
            Level& level = levels_.back();
            // Booleans in a uniform array are packed 32 to a word, lowest bit first, and a new
            // word is loaded at every 32nd item. Item 33 is bit 1 of the second word.
            unsigned bit = unsigned(level.items % 32);
            if (bit == 0 && !readScalar(level.word)) return false;
            out = (level.word >> bit) & 1u;
        } else if (token_ == tokenBool) {
            unsigned char b;
            if (!readScalar(b)) return false;
            out = b != 0;
        } else {
            out = token_ == tokenTrue;
        }
    } else {
        out = buffer_[pos_] == 't';
        if (!readTextLiteral(out ? "true" : "false")) return false;
    }
    valueDone();
    return true;
}

// Opens the array or map that comes next. The parent is advanced here rather than in leave(), so a
// container counts as an item as soon as it is entered.
bool JsonCursor::enter()
{
    Kind kind = peek();
    if (kind != Array && kind != Map)
        return failed() ? false : fail("expected an array or a map at byte " + std::to_string(offset()));
    if (levels_.size() >= deepestNesting) return fail("arrays nested deeper than " + std::to_string(deepestNesting));
    Level level;
    level.kind = kind == Array ? '[' : '{';
    if (binary_ && token_ == tokenUniform) {
        unsigned char element;
        uint64_t count;
        if (!readScalar(element) || !readLength(count)) return false;
        uint64_t width = numberWidth(element);
        uint64_t least; // bytes the elements take at least
        if (width) {
            // Dividing keeps the test free of overflow, which count * width could suffer before it
            // is known to fit.
            if (count > remaining() / width) return failEnd();
            least = count * width;
        } else if (element == tokenBool) {
            // Whole 4-byte words: 33 booleans take 2 words, 8 bytes.
            least = (count / 32 + (count % 32 != 0)) * 4;
        } else if (element == tokenString || element == tokenTokenRef) {
            // Each string or reference needs at least its one length byte.
            least = count;
        } else {
            return fail("uniform array of unsupported element " + hexByte(element) + " at byte " + std::to_string(offset()));
        }
        if (least > remaining()) return failEnd();
        level.kind = 'u';
        level.element = element;
        level.left = count;
    } else if (!binary_) {
        ++pos_;
    }
    peeked_ = false;
    if (!levels_.empty()) {
        Level& parent = levels_.back();
        ++parent.items;
        if (parent.kind == '{') parent.afterKey = !parent.afterKey;
    }
    // Pushed last, as growing the vector would invalidate the parent reference used above.
    levels_.push_back(level);
    return true;
}

// Succeeds only when nothing is left in the container, so surplus elements must be read or skipped
// first.
bool JsonCursor::leave()
{
    if (peek() != End || levels_.empty())
        return failed() ? false : fail("expected the end of an array or map at byte " + std::to_string(offset()));
    if (levels_.back().kind == '{' && levels_.back().afterKey) return fail("map key without a value");
    // The text form still has the closing bracket in the window. In binary form peek() already
    // took the end token, or there was none, as in a uniform array.
    if (!binary_) ++pos_;
    levels_.pop_back();
    peeked_ = false;
    if (levels_.empty()) done_ = true;
    return true;
}

// Passes over the elements without opening a level. Only strings and references have to be walked
// one by one, since their sizes vary.
bool JsonCursor::skipUniformPayload(unsigned char element, uint64_t count)
{
    if (uint64_t width = numberWidth(element)) return count <= remaining() / width ? skipRaw(count * width) : failEnd();
    if (element == tokenBool) return skipRaw((count / 32 + (count % 32 != 0)) * 4);
    if (element != tokenString && element != tokenTokenRef)
        return fail("uniform array of unsupported element " + hexByte(element) + " at byte " + std::to_string(offset()));
    if (count > remaining()) return failEnd();
    for (uint64_t i = 0; i < count; ++i)
        if (!readBinaryString(element, nullptr)) return false;
    return true;
}

// Passes over one complete value, however nested. It counts depth in a loop instead of recursing,
// and returns once the container it opened first is closed again. Reaching an end at depth 0 means
// there was no value to skip.
bool JsonCursor::skip()
{
    size_t depth = 0;
    for (;;) {
        Kind kind = peek();
        switch (kind) {
        case Bad: return false;
        case End:
            if (depth == 0) return fail("expected a value at byte " + std::to_string(offset()));
            if (!leave()) return false;
            --depth;
            break;
        case Array:
        case Map:
            // Skipped in one step, so valueDone() has to stand in for the counting that enter()
            // would have done.
            if (binary_ && token_ == tokenUniform) {
                unsigned char element;
                uint64_t count;
                if (!readScalar(element) || !readLength(count) || !skipUniformPayload(element, count)) return false;
                valueDone();
            } else {
                if (!enter()) return false;
                ++depth;
            }
            break;
        case Null:
            if (!binary_ && !readTextLiteral("null")) return false;
            valueDone();
            break;
        case Bool: {
            bool ignored;
            if (!readBool(ignored)) return false;
            break;
        }
        case Integer:
        case Real:
            if (binary_ && (levels_.empty() || levels_.back().kind != 'u')) {
                if (!skipRaw(numberWidth(token_))) return false;
                valueDone();
            } else {
                JsonNumber ignored;
                if (!readNumber(ignored)) return false;
            }
            break;
        case String:
            if (!(binary_ ? readBinaryString(token_, nullptr) : readTextString(nullptr))) return false;
            valueDone();
            break;
        }
        if (depth == 0) return true;
    }
}

// Takes numbers one at a time from the open array, for text and for binary arrays whose elements
// carry their own tokens. It stops after `count` values, and any left over make a following
// leave() fail.
template <class T, class Convert>
bool JsonCursor::readEach(T* out, size_t count, Convert& convert)
{
    for (size_t i = 0; i < count; ++i) {
        Kind kind = peek();
        if (kind == End) return fail("array holds fewer numbers than its shape needs");
        JsonNumber number;
        if (!readNumber(number)) return false;
        out[i] = number.integer ? convert(number.i) : convert(number.d);
        if (convert.bad) return fail("non-finite value where an integer is stored");
    }
    return true;
}

// Bulk path for a uniform array of numbers, which must be the innermost level. It may be called
// repeatedly to take the array in pieces, as left and items are advanced with each block.
template <class T, class Convert>
bool JsonCursor::readUniform(T* out, size_t count, Convert& convert)
{
    Level& level = levels_.back();
    if (level.left < count) return fail("array holds fewer numbers than its shape needs");
    const unsigned char element = level.element;
    const size_t width = numberWidth(element);
    // Bytes can be copied unchanged only when both the element type and the byte order match the
    // destination.
    const bool copies = !swap_ && ((element == tokenReal32 && std::is_same<T, float>::value) ||
                                   (element == tokenInt32 && std::is_same<T, int32_t>::value));
    while (count > 0) {
        // For 4-byte elements the threshold is 16384 values. The window must be empty, as
        // readDirect() requires; bytes still in it are copied out first by the path below.
        if (copies && pos_ == end_ && count * width >= directRead) {
            // Large runs stored as the attribute stores them skip the window: one copy fewer.
            size_t bytes = readDirect(out, count * width, width);
            if (bytes == 0) return failEnd();
            size_t n = bytes / width;
            out += n;
            count -= n;
            level.left -= n;
            level.items += n;
            continue;
        }
        if (!ensure(width)) return false;
        // ensure() guarantees at least one whole element, so each round makes progress. A partial
        // element at the window's end stays there and is completed by the next refill.
        size_t n = (end_ - pos_) / width;
        if (n > count) n = count;
        const unsigned char* p = buffer_.data() + pos_;
        if (copies) {
            std::memcpy(out, p, n * width);
        } else {
            for (size_t i = 0; i < n; ++i) out[i] = convertElement(element, p + i * width, swap_, convert);
            if (convert.bad) return fail("non-finite value where an integer is stored");
        }
        pos_ += n * width;
        out += n;
        count -= n;
        level.left -= n;
        level.items += n;
    }
    // The cached kind may be stale now that left has changed; the next peek must be able to report
    // the end.
    peeked_ = false;
    return true;
}

// Fills `out` from the array the caller has already entered, and does not leave it. Uniform
// numeric arrays go through the bulk path, everything else value by value.
bool JsonCursor::readFloats(float* out, size_t count)
{
    if (peek() == Bad) return false;
    ToFloat convert;
    if (binary_ && !levels_.empty() && levels_.back().kind == 'u' && numberWidth(levels_.back().element))
        return readUniform(out, count, convert);
    return readEach(out, count, convert);
}

bool JsonCursor::readInts(int32_t* out, size_t count, bool& outOfRange)
{
    if (peek() == Bad) return false;
    ToInt convert;
    bool ok;
    if (binary_ && !levels_.empty() && levels_.back().kind == 'u' && numberWidth(levels_.back().element)) {
        ok = readUniform(out, count, convert);
    } else {
        ok = readEach(out, count, convert);
    }
    // Only ever set, never cleared, so a caller can gather the flag over several calls and must
    // initialise it. Wrapped values do not make the read fail.
    if (convert.outOfRange) outOfRange = true;
    return ok;
}

} // namespace Partio
