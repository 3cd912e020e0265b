// Encoded RIB tokens, codes 0200-0376 (0377, the end of the input, is met in
// next()). Operands are big-endian and read byte by byte without alignment;
// every length and count is checked against what is left of the input before
// anything is allocated.
#include "rib_lexer.h"

#include <atomic>
#include <cstring>

namespace {

// Decodes the encoded tokens of a RIB stream, steered by the code byte that lexEncoded() takes
// first. The range of the code picks the form of the operand, and readUnsigned() fetches its
// big-endian integers. Request codes and numbered strings live in tables of the lexer, so a
// definition has to come before its first use. A helper that fails turns the token into an Error
// through fail() and returns false, and lexEncoded() then hands that token out by returning true.
std::atomic<RibIntegerSign> defaultSign{RibIntegerSign::Unsigned};

// Spells a code with a leading zero, like the constants here: 128 gives "0200". The lowest three
// bits come off first, so digits are inserted at the front.
std::string octal(unsigned code)
{
    std::string text;
    for (; code; code >>= 3)
        text.insert(text.begin(), char('0' + (code & 7)));
    return "0" + text;
}

// Moves the value's top bit up to bit 31 so that the signed shift back copies it down: with bytes
// = 1, 0xFF becomes 0xFF000000 and then -1, while 0x7F stays 127. bytes must be 1 to 4, since 0
// would shift by the full 32 bits.
int32_t signExtended(uint32_t value, size_t bytes)
{
    unsigned unused = unsigned(32 - 8 * bytes);
    return int32_t(value << unused) >> unused;
}

float floatFromBits(uint32_t bits)
{
    float value;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

} // namespace

void RibSetIntegerSign(RibIntegerSign sign)
{
    defaultSign = sign;
}

RibIntegerSign RibDefaultIntegerSign()
{
    return defaultSign;
}

// Returns true so that lexEncoded() can end with "return fail(...)", where true means that a token
// was produced. Helpers that report failure with false ignore the result.
bool RibLexer::fail(RibToken& token, std::string what)
{
    token.kind = RibToken::Error;
    token.text = std::move(what);
    return true;
}

bool RibLexer::readUnsigned(unsigned code, size_t bytes, uint32_t& value, RibToken& token)
{
    if (text_.size() - pos_ < bytes) {
        fail(token, "code " + octal(code) + " is cut short by the end of the input");
        // Moving to the end keeps the leftover operand bytes from being read as tokens of their
        // own.
        pos_ = text_.size();
        return false;
    }
    value = 0;
    for (size_t i = 0; i < bytes; ++i)
        value = value << 8 | static_cast<unsigned char>(text_[pos_++]);
    return true;
}

bool RibLexer::readEncodedString(unsigned code, std::string& out, RibToken& token)
{
    // Codes 0220 to 0237 carry the length themselves, 0 to 15. From 0240 on this value is replaced
    // by a length read from the next 1 to 4 bytes; 0241 reads two.
    uint32_t length = code - 0220;
    if (code >= 0240 && !readUnsigned(code, code - 0240 + 1, length, token))
        return false;
    if (length > text_.size() - pos_) {
        fail(token, "string of " + std::to_string(length) + " bytes runs past the end of the input (" +
                        std::to_string(text_.size() - pos_) + " bytes left)");
        pos_ = text_.size();
        return false;
    }
    out.assign(text_.substr(pos_, length));
    pos_ += length;
    return true;
}

bool RibLexer::lookUpString(uint32_t number, std::string& out, RibToken& token)
{
    // A gap between defined numbers leaves empty slots in strings_, and a defined string may be
    // empty too, so the flag decides and not the text.
    if (number >= stringDefined_.size() || !stringDefined_[number]) {
        fail(token, "string " + std::to_string(number) + " was never defined");
        return false;
    }
    out = strings_[number];
    return true;
}

bool RibLexer::readStringOperand(unsigned code, std::string& out, RibToken& token)
{
    while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t' || text_[pos_] == '\n' ||
                                   text_[pos_] == '\r')) {
        if (text_[pos_] == '\n')
            ++line_;
        ++pos_;
    }
    // At the end of the input 0 stands in, which matches none of the forms below and leads to the
    // error.
    unsigned next = pos_ < text_.size() ? static_cast<unsigned char>(text_[pos_]) : 0;
    if (next == '"') {
        // lexString() gets a token of its own, so the quoted text and its kind stay out of the
        // token that lexEncoded() is filling.
        RibToken quoted;
        lexString(quoted);
        if (quoted.kind == RibToken::Error) {
            fail(token, quoted.text);
            return false;
        }
        out = std::move(quoted.text);
        return true;
    }
    if (next >= 0220 && next <= 0243) {
        ++pos_;
        return readEncodedString(next, out, token);
    }
    if (next == 0317 || next == 0320) {
        ++pos_;
        uint32_t number = 0;
        return readUnsigned(next, next - 0316, number, token) && lookUpString(number, out, token);
    }
    fail(token, "code " + octal(code) + " is not followed by a string");
    return false;
}

bool RibLexer::lexEncoded(RibToken& token)
{
    unsigned code = static_cast<unsigned char>(text_[pos_++]);
    token.encoded = true;
    uint32_t value = 0;
    if (code <= 0203) {
        size_t bytes = code - 0200 + 1;
        if (!readUnsigned(code, bytes, value, token))
            return true;
        // Shorter values are at most 16777215, so the plain cast below cannot overflow. The byte
        // 0xFF gives 255 when read as unsigned and -1 when signed.
        bool extend = bytes == 4 || sign_ == RibIntegerSign::Signed;
        token.kind = RibToken::Number;
        token.integral = true;
        token.integer = extend ? signExtended(value, bytes) : int32_t(value);
        token.number = float(token.integer);
        return true;
    }
    if (code <= 0217) {
        // Fixed point: (code - 0200) = 4 * fraction bytes + (operand bytes - 1).
        size_t bytes = ((code - 0200) & 3) + 1;
        // For 0205 the difference is 5: two operand bytes, one of them fraction, so 0x0180 is 384
        // / 256 = 1.5.
        unsigned fractionBytes = (code - 0200) >> 2;
        if (!readUnsigned(code, bytes, value, token))
            return true;
        double whole = sign_ == RibIntegerSign::Signed ? double(signExtended(value, bytes)) : double(value);
        token.kind = RibToken::Number;
        token.number = float(whole / double(1u << (8 * fractionBytes)));
        return true;
    }
    if (code <= 0243) {
        if (readEncodedString(code, token.text, token))
            token.kind = RibToken::String;
        return true;
    }
    switch (code) {
    case 0244:
        if (readUnsigned(code, 4, value, token)) {
            token.kind = RibToken::Number;
            token.number = floatFromBits(value);
        }
        return true;
    case 0245: {
        uint32_t low = 0;
        if (readUnsigned(code, 4, value, token) && readUnsigned(code, 4, low, token)) {
            uint64_t bits = uint64_t(value) << 32 | low;
            double wide;
            std::memcpy(&wide, &bits, sizeof(wide));
            token.kind = RibToken::Number;
            token.number = float(wide); // RI floats are 32-bit
        }
        return true;
    }
    case 0246:
        if (readUnsigned(code, 1, value, token)) {
            if (requestNames_[value].empty())
                return fail(token, "request code " + std::to_string(value) + " was never defined");
            token.kind = RibToken::Name;
            token.text = requestNames_[value];
        }
        return true;
    case 0310:
    case 0311:
    case 0312:
    case 0313: {
        if (!readUnsigned(code, code - 0310 + 1, value, token))
            return true;
        // Dividing the bytes left, rather than multiplying the count by 4, keeps a huge count from
        // overflowing the check.
        if (value > (text_.size() - pos_) / 4) {
            fail(token, "array of " + std::to_string(value) + " floats runs past the end of the input (" +
                            std::to_string(text_.size() - pos_) + " bytes left)");
            pos_ = text_.size();
            return true;
        }
        token.kind = RibToken::FloatArray;
        token.floats.resize(value);
        const unsigned char* in = reinterpret_cast<const unsigned char*>(text_.data() + pos_);
        for (float& f : token.floats) {
            f = floatFromBits(uint32_t(in[0]) << 24 | uint32_t(in[1]) << 16 | uint32_t(in[2]) << 8 | in[3]);
            in += 4;
        }
        pos_ += 4 * size_t(value);
        return true;
    }
    case 0314: {
        std::string name;
        if (!readUnsigned(code, 1, value, token) || !readStringOperand(code, name, token))
            return true;
        if (!RibIsRequestName(name))
            return fail(token, "request code " + std::to_string(value) + ": \"" + name + "\" is not a request name");
        requestNames_[value] = std::move(name);
        return false;
    }
    case 0315:
    case 0316: {
        std::string text;
        if (!readUnsigned(code, code - 0314, value, token) || !readStringOperand(code, text, token))
            return true;
        // Numbers may arrive in any order and with gaps, so both tables grow together to reach the
        // new one. The number has at most two bytes, which limits them to 65536 entries.
        if (value >= stringDefined_.size()) {
            strings_.resize(value + 1);
            stringDefined_.resize(value + 1);
        }
        strings_[value] = std::move(text);
        stringDefined_[value] = true;
        return false;
    }
    case 0317:
    case 0320:
        if (readUnsigned(code, code - 0316, value, token) && lookUpString(value, token.text, token))
            token.kind = RibToken::String;
        return true;
    default:
        return fail(token, "reserved code " + octal(code));
    }
}
