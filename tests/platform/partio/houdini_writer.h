// Houdini JSON geometry made in tests and benchmarks: a streaming writer of ASCII or binary JSON
// (keys as defined tokens, number arrays as ordinary or uniform arrays) and scf1 framing with blosc.
#pragma once

#include <blosc.h>

#include <algorithm>
#include <cstdio>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace houdini_test {

// Builds Houdini JSON, as text or as binary tokens, in one growing string, and can pack a finished
// string into an scf1 container. Each value call writes a separator if the text form needs one,
// then its token and payload, and then counts itself in the enclosing level, so callers only chain
// calls in document order. Nesting is not checked: begin and end calls must pair up, and inside a
// map keys and values must alternate.
enum class Encoding { Ascii, Binary, BinaryBigEndian };

class JsonWriter {
public:
    explicit JsonWriter(Encoding encoding) : encoding_(encoding)
    {
        // The literal is split after \x7f because the b that follows is a hex digit and would join
        // the escape. The order of the four letters tells the byte order.
        if (binary()) out_ = bigEndian() ? std::string("\x7f" "bJSN", 5) : std::string("\x7f" "NSJb", 5);
    }

    bool binary() const { return encoding_ != Encoding::Ascii; }
    const std::string& bytes() const { return out_; }

    JsonWriter& beginArray() { return open('[', 0x5b); }
    JsonWriter& endArray() { return close(']', 0x5d); }
    JsonWriter& beginMap() { return open('{', 0x7b); }
    JsonWriter& endMap() { return close('}', 0x7d); }

    // A string; binary keys (every string written with `key`) go through the token table as
    // Houdini writes them: defined on first use, referenced after.
    JsonWriter& key(const std::string& text)
    {
        if (!binary()) return string(text);
        separate();
        auto found = std::find(tokens_.begin(), tokens_.end(), text);
        // Unknown text gets the table size as id, the index push_back is about to give it; it is
        // computed first because push_back may invalidate `found`.
        uint64_t id = uint64_t(found - tokens_.begin());
        if (found == tokens_.end()) {
            tokens_.push_back(text);
            // A first use of "type" as token 0 gives 2b 00 04, the four letters, then 26 00; a
            // second use gives just 26 00.
            out_ += '\x2b';
            length(id);
            length(text.size());
            out_ += text;
        }
        out_ += '\x26';
        length(id);
        return done();
    }
    JsonWriter& string(const std::string& text)
    {
        separate();
        if (binary()) {
            out_ += '\x27';
            length(text.size());
            out_ += text;
        } else {
            out_ += '"';
            for (char c : text) {
                if (c == '"' || c == '\\') out_ += '\\';
                out_ += c;
            }
            out_ += '"';
        }
        return done();
    }
    JsonWriter& integer(int64_t value)
    {
        separate();
        if (binary()) {
            out_ += '\x14';
            put(value);
        } else {
            out_ += std::to_string(value);
        }
        return done();
    }
    JsonWriter& real(double value)
    {
        separate();
        if (binary()) {
            out_ += '\x1a';
            put(value);
        } else {
            char text[32];
            // 17 significant digits bring back the same double when parsed, and the longest finite
            // result, 24 characters, fits the buffer.
            std::snprintf(text, sizeof text, "%.17g", value);
            out_ += text;
        }
        return done();
    }
    JsonWriter& boolean(bool value)
    {
        separate();
        if (binary())
            out_ += value ? '\x31' : '\x30';
        else
            out_ += value ? "true" : "false";
        return done();
    }
    // Raw bytes, for malformed input.
    JsonWriter& raw(const std::string& bytes)
    {
        out_ += bytes;
        return *this;
    }

    // An array of numbers: binary as one uniform array of `element` (0x11..0x14, 0x19, 0x1a, 0x21,
    // 0x22), ASCII as an ordinary array.
    template <class T>
    JsonWriter& uniform(unsigned char element, const T* values, size_t count)
    {
        if (!binary()) {
            beginArray();
            for (size_t i = 0; i < count; ++i) element == 0x19 || element == 0x1a ? real(double(values[i])) : integer(int64_t(values[i]));
            return endArray();
        }
        separate();
        out_ += '\x40';
        out_ += char(element);
        length(count);
        const size_t start = out_.size();
        out_.resize(start + count * sizeof(T));
        // The memory is copied as it is, so T must have the width `element` stands for: eight
        // bytes with 0x14 or 0x1a, as in integer() and real().
        std::memcpy(&out_[start], values, count * sizeof(T));
        if (bigEndian()) swapEach(&out_[start], count, sizeof(T));
        return done();
    }
    // Flags: binary as a uniform bool array (32 flags per word), ASCII as true/false.
    JsonWriter& flags(const std::vector<bool>& values)
    {
        if (!binary()) {
            beginArray();
            for (bool v : values) boolean(v);
            return endArray();
        }
        separate();
        out_ += '\x40';
        out_ += '\x10';
        length(values.size());
        // The length above counts flags, this loop words: 33 flags take two words, the second with
        // flag 32 in bit 0 and zeros above.
        for (size_t w = 0; w < (values.size() + 31) / 32; ++w) {
            uint32_t word = 0;
            for (size_t b = 0; b < 32 && w * 32 + b < values.size(); ++b)
                if (values[w * 32 + b]) word |= 1u << b;
            put(word);
        }
        return done();
    }

private:
    bool bigEndian() const { return encoding_ == Encoding::BinaryBigEndian; }
    static void swapEach(char* p, size_t count, size_t width)
    {
        for (size_t i = 0; i < count; ++i) std::reverse(p + i * width, p + (i + 1) * width);
    }
    template <class T>
    void put(T value)
    {
        char bytes[sizeof(T)];
        std::memcpy(bytes, &value, sizeof value);
        if (bigEndian()) std::reverse(bytes, bytes + sizeof(T));
        out_.append(bytes, sizeof(T));
    }
    // Values below 0xf1 are their own single byte; larger ones follow a marker byte in 2, 4 or 8
    // bytes. In little-endian form 240 is f0, 241 is f2 f1 00 and 70000 is f4 70 11 01 00.
    void length(uint64_t value)
    {
        if (value < 0xf1) {
            out_ += char(value);
        } else if (value <= 0xffff) {
            out_ += '\xf2';
            put(uint16_t(value));
        } else if (value <= 0xffffffffu) {
            out_ += '\xf4';
            put(uint32_t(value));
        } else {
            out_ += '\xf8';
            put(value);
        }
    }
    JsonWriter& open(char text, char token)
    {
        separate();
        out_ += binary() ? token : text;
        // Pushed after separate(), so that the comma before the bracket is judged by the parent
        // level.
        levels_.push_back({text, 0});
        return *this;
    }
    JsonWriter& close(char text, char token)
    {
        out_ += binary() ? token : text;
        // Popped before done(), so that the whole container counts as one item of its parent.
        levels_.pop_back();
        return done();
    }
    // ASCII separators: ',' between values, ':' after a key of a real map.
    void separate()
    {
        if (binary() || levels_.empty()) return;
        Level& level = levels_.back();
        // In a map keys and values both count: with 0 items nothing is written, with 1 a colon,
        // with 2 a comma, and so on.
        if (level.items > 0) out_ += level.kind == '{' && level.items % 2 == 1 ? ':' : ',';
    }
    JsonWriter& done()
    {
        if (!levels_.empty()) ++levels_.back().items;
        return *this;
    }

    struct Level {
        char kind;
        size_t items;
    };
    Encoding encoding_;
    std::string out_;
    std::vector<Level> levels_;
    std::vector<std::string> tokens_;
};

// `inner` cut into blocks of `block` bytes, each compressed by blosc (LZ4, byte shuffle, type
// size 4), framed as an scf1 container.
inline std::string frameScf(const std::string& inner, size_t block, int level = 9)
{
    auto bigEndian64 = [](std::string& out, uint64_t v) {
        for (int i = 7; i >= 0; --i) out += char((v >> (8 * i)) & 0xff);
    };
    std::string out = "scf1";
    bigEndian64(out, 0);
    std::vector<uint64_t> offsets;
    std::vector<char> chunk;
    size_t last = 0;
    // The second condition lets empty input through once, so that it still yields one block.
    for (size_t at = 0; at < inner.size() || at == 0; at += block) {
        const size_t n = std::min(block, inner.size() - at);
        chunk.resize(n + BLOSC_MAX_OVERHEAD);
        // The _ctx call needs no blosc_init and no global state; 0 leaves the inner block size to
        // blosc and 1 is the thread count.
        int packed = blosc_compress_ctx(level, BLOSC_SHUFFLE, 4, n, inner.data() + at, chunk.data(), chunk.size(), "lz4", 0, 1);
        offsets.push_back(out.size() - 12);
        out.append(chunk.data(), size_t(packed > 0 ? packed : 0));
        last = n;
        if (n == 0) break;
    }
    const size_t indexStart = out.size();
    // The first offset is left out as it is 0. Ten bytes in blocks of 4 give two offsets, then 4,
    // then 2, then the index length 32, which leaves out its own eight bytes.
    for (size_t i = 1; i < offsets.size(); ++i) bigEndian64(out, offsets[i]);
    bigEndian64(out, block);
    bigEndian64(out, last);
    bigEndian64(out, out.size() - indexStart);
    return out + "1fcs";
}

} // namespace houdini_test
