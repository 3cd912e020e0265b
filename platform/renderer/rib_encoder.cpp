// Encoded RIB tokens, big-endian, each with the shortest operand the codes
// allow (integers excepted: see appendInteger).
#include "rib_encoder.h"

#include "rib_lexer.h"

#include <cstdint>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Strings longer than this are always written in full rather than remembered.
constexpr size_t longestDefinedString = 1024;
// Once strings_ holds this many entries, a new string is not recorded and is written in full at
// each use. Those already recorded can still be defined and referenced.
constexpr size_t mostRememberedStrings = 1 << 16;
// Numbers 0 to 65535, the range of the two-byte operand in appendStringNumber.
constexpr int stringNumbers = 1 << 16;
// Codes 0 to 255, since appendName writes a code as a single byte.
constexpr int requestCodes = 256;

// Bits above the chosen width are dropped, so the caller must pick a width that holds the value:
// 0x1234 in 2 bytes gives 12 34.
void appendBigEndian(std::string& out, uint32_t value, int bytes)
{
    for (int shift = 8 * (bytes - 1); shift >= 0; shift -= 8)
        out.push_back(char((value >> shift) & 0xff));
}

// The fewest bytes (1-4) that hold value unsigned.
int bytesFor(uint64_t value)
{
    return value <= 0xff ? 1 : value <= 0xffff ? 2 : value <= 0xffffff ? 3 : 4;
}

// A length below 16 is part of the code byte itself, so "abc" is 0223 and its three bytes. A
// longer text has its length as an operand: 300 characters need two bytes, giving 0241 01 2C and
// then the text.
void appendLiteralString(std::string& out, std::string_view text)
{
    if (text.size() < 16) {
        out.push_back(char(0220 + text.size()));
    } else {
        int bytes = bytesFor(text.size());
        out.push_back(char(0240 + bytes - 1));
        appendBigEndian(out, uint32_t(text.size()), bytes);
    }
    out.append(text);
}

// With code 0317, number 5 gives 0317 05 and number 300 gives 0320 01 2C.
void appendStringNumber(std::string& out, unsigned oneByteCode, int number)
{
    // The two-byte form's code follows the one-byte form's.
    bool small = number < 256;
    out.push_back(char(small ? oneByteCode : oneByteCode + 1));
    appendBigEndian(out, uint32_t(number), small ? 1 : 2);
}

} // namespace

// 200 does not fit below 0x80, so it takes two bytes: 0201 00 C8. In one byte, C8 would turn
// negative for a reader that extends the sign.
void RibEncoder::appendInteger(std::string& out, int value)
{
    // Values that read the same with and without sign extension of 1- to
    // 3-byte operands: every negative value takes 4 bytes.
    int bytes = value < 0 ? 4 : value <= 0x7f ? 1 : value <= 0x7fff ? 2 : value <= 0x7fffff ? 3 : 4;
    out.push_back(char(0200 + bytes - 1));
    appendBigEndian(out, uint32_t(value), bytes);
}

void RibEncoder::appendFloat(std::string& out, float value)
{
    uint32_t bits;
    // Copies the bit pattern, not the numeric value: 1.0f is 3F800000 and goes out as 0244 3F 80
    // 00 00.
    std::memcpy(&bits, &value, sizeof(bits));
    out.push_back(char(0244));
    appendBigEndian(out, bits, 4);
}

// The operand counts values, not bytes: 300 floats give 0311 01 2C. A count of zero still takes
// one operand byte, 0310 00.
void RibEncoder::appendFloatArrayHeader(std::string& out, size_t count)
{
    int bytes = bytesFor(count);
    out.push_back(char(0310 + bytes - 1));
    appendBigEndian(out, uint32_t(count), bytes);
}

void RibEncoder::appendFloatValues(std::string& out, const float* values, size_t count)
{
    size_t at = out.size();
    // Grows the string once, then fills it in place. The address of out[at] must be taken after
    // this, because resizing can move the storage.
    out.resize(at + 4 * count);
    encodeFloatValues(reinterpret_cast<unsigned char*>(&out[at]), values, count);
}

void RibEncoder::encodeFloatValues(unsigned char* to, const float* values, size_t count)
{
    size_t i = 0;
#if defined(__SSE2__)
    // Four at a time: bytes swapped within 16-bit halves, then the halves.
    for (; i + 4 <= count; i += 4) {
        // Unaligned load and store, as neither the caller's floats nor a position inside a string
        // need be on a 16-byte boundary.
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(values + i));
        // For 1.0f, the bytes 00 00 80 3F become 00 00 3F 80 here and 3F 80 00 00 after the
        // shuffles.
        v = _mm_or_si128(_mm_slli_epi16(v, 8), _mm_srli_epi16(v, 8));
        v = _mm_shufflehi_epi16(_mm_shufflelo_epi16(v, 0xb1), 0xb1);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 4 * i), v);
    }
#endif
    // Takes the up to three values left over by the SSE2 loop, or the whole array where that loop
    // is not compiled in. Both must give the same bytes.
    for (; i < count; ++i) {
        uint32_t bits;
        std::memcpy(&bits, values + i, sizeof(bits));
        bits = __builtin_bswap32(bits);
        std::memcpy(to + 4 * i, &bits, sizeof(bits));
    }
}

void RibEncoder::appendIntArray(std::string& out, const int* values, size_t count)
{
    if (count == 0) {
        appendFloatArrayHeader(out, 0);
        return;
    }
    // Brackets stay ASCII and each integer carries its own code and width, so no count is needed:
    // 1 and 200 give "[", 0200 01, 0201 00 C8, "]".
    out.push_back('[');
    for (size_t i = 0; i < count; ++i)
        appendInteger(out, values[i]);
    out.push_back(']');
}

// The lexer reads a comment up to the next newline. A line break inside the text would therefore
// cut it short, and without the final newline the encoded bytes that follow would be taken for
// comment text.
void RibEncoder::appendComment(std::string& out, bool structure, std::string_view text)
{
    out += structure ? "##" : "#";
    for (char c : text)
        out.push_back(c == '\n' || c == '\r' ? ' ' : c);
    out.push_back('\n');
}

// The first use of a name writes a definition and then the request itself: 0314 00, the name as a
// string, 0246 00. Later uses write only 0246 00. Since later output relies on earlier
// definitions, one encoder must serve one stream, and its output must be kept in the order it was
// made.
void RibEncoder::appendName(std::string& out, const std::string& name)
{
    auto known = requestCodes_.find(name);
    if (known == requestCodes_.end()) {
        if (requestCodes_.size() >= size_t(requestCodes)) {
            // Every code is taken: the name is written as ASCII, ended by a space.
            out += name;
            out.push_back(' ');
            return;
        }
        // The map's size before insertion is the next free code. This holds because entries are
        // not removed.
        int code = int(requestCodes_.size());
        known = requestCodes_.emplace(name, code).first;
        out.push_back(char(0314));
        out.push_back(char(code));
        appendLiteralString(out, name);
    }
    out.push_back(char(0246));
    out.push_back(char(known->second));
}

// For "abc" used three times in a new stream, the first use gives 0223 abc, the second 0315 00
// 0223 abc 0317 00, and the third just 0317 00.
void RibEncoder::appendString(std::string& out, std::string_view text)
{
    // Checked before the key is built, so long texts are neither copied nor kept in the map.
    if (text.size() > longestDefinedString) {
        appendLiteralString(out, text);
        return;
    }
    // Defined on its second use, so that strings used once cost nothing more.
    std::string key(text);
    auto seen = strings_.find(key);
    if (seen == strings_.end()) {
        if (strings_.size() < mostRememberedStrings)
            strings_.emplace(std::move(key), -1);
        appendLiteralString(out, text);
        return;
    }
    if (seen->second < 0) {
        // With all numbers given out, the entry stays at -1 and the string keeps being written in
        // full.
        if (nextString_ >= stringNumbers) {
            appendLiteralString(out, text);
            return;
        }
        seen->second = nextString_++;
        appendStringNumber(out, 0315, seen->second);
        appendLiteralString(out, text);
    }
    // Reached from the definition above as well, so the second use both defines the string and
    // refers to it.
    appendStringNumber(out, 0317, seen->second);
}

// A number or string value with nothing stored writes no bytes at all.
void RibEncoder::appendValue(std::string& out, const RibValue& value)
{
    switch (value.kind) {
    case RibValue::Number:
        if (value.integral && !value.ints.empty())
            appendInteger(out, value.ints[0]);
        else if (!value.floats.empty())
            appendFloat(out, value.floats[0]);
        break;
    case RibValue::String:
        if (!value.strings.empty())
            appendString(out, value.strings[0]);
        break;
    case RibValue::NumberArray:
        // Integers are used only when there is one for each float. An empty array goes to the
        // other branch and becomes a float array of count 0.
        if (value.integral && !value.ints.empty() && value.ints.size() == value.floats.size()) {
            appendIntArray(out, value.ints.data(), value.ints.size());
        } else {
            appendFloatArrayHeader(out, value.floats.size());
            appendFloatValues(out, value.floats.data(), value.floats.size());
        }
        break;
    case RibValue::StringArray:
        out.push_back('[');
        // Goes through appendString, so a string definition can fall between the brackets.
        for (const std::string& s : value.strings)
            appendString(out, s);
        out.push_back(']');
        break;
    }
}

void RibEncoder::appendRequest(std::string& out, const RibRequest& request)
{
    if (request.isComment()) {
        appendComment(out, request.name == "##", request.text);
        return;
    }
    appendName(out, request.name);
    for (const RibValue& arg : request.args)
        appendValue(out, arg);
    for (const RibParameter& param : request.params) {
        // Parameter tokens are treated like other strings, so a token that recurs across requests
        // shrinks to a reference.
        appendString(out, param.token);
        appendValue(out, param.value);
    }
}

// Tokens outside arrays are encoded as they come. Array elements are held back until the closing
// bracket, because the form of the array depends on all of them.
void RibEncoder::appendText(std::string& out, std::string_view text)
{
    RibLexer lexer(text);
    std::vector<RibToken> array;
    size_t arrayStart = 0;
    bool inArray = false;
    for (RibToken token = lexer.next(); token.kind != RibToken::End; token = lexer.next()) {
        bool element = token.kind == RibToken::Number || token.kind == RibToken::String;
        if (inArray && element) {
            array.push_back(std::move(token));
            continue;
        }
        // Inside an array, a name, a comment or a second "[" is turned into an error and ends the
        // encoding in the default case.
        if (inArray && token.kind != RibToken::ArrayClose)
            token.kind = RibToken::Error;
        switch (token.kind) {
        case RibToken::Name:
            appendName(out, token.text);
            break;
        case RibToken::Number:
            if (token.integral)
                appendInteger(out, token.integer);
            else
                appendFloat(out, token.number);
            break;
        case RibToken::String:
            appendString(out, token.text);
            break;
        case RibToken::Comment:
            appendComment(out, token.structure, token.text);
            break;
        case RibToken::ArrayOpen:
            inArray = true;
            // Kept so that an array which cannot be finished can be copied as text from its "["
            // on. None of its elements have been written by then.
            arrayStart = token.offset;
            array.clear();
            break;
        case RibToken::ArrayClose: {
            // Numbers with a float among them, or none, make a float array, as
            // the reader makes of them; others keep their brackets.
            bool numbers = true, integral = !array.empty();
            for (const RibToken& e : array) {
                numbers = numbers && e.kind == RibToken::Number;
                integral = integral && e.integral;
            }
            if (numbers && !integral) {
                appendFloatArrayHeader(out, array.size());
                // The lexer fills number for integers too, so [1 2.5] becomes 0310 02 followed by
                // 1.0 and 2.5 as floats.
                for (const RibToken& e : array)
                    appendFloatValues(out, &e.number, 1);
            } else {
                // Integers only, or any array with a string in it: each element is written with
                // its own code.
                out.push_back('[');
                for (const RibToken& e : array) {
                    if (e.kind == RibToken::String)
                        appendString(out, e.text);
                    else if (e.integral)
                        appendInteger(out, e.integer);
                    else
                        appendFloat(out, e.number);
                }
                out.push_back(']');
            }
            inArray = false;
            break;
        }
        default:
            // Not text the writer makes (a fault in a verbatim record is not
            // encoded): the rest goes out as it is, for a reader to report.
            out.append(text.substr(inArray ? arrayStart : token.offset));
            out.push_back('\n');
            return;
        }
    }
    // The text stopped inside an array, so the array goes out as ASCII from its opening bracket.
    if (inArray)
        out.append(text.substr(arrayStart));
}
