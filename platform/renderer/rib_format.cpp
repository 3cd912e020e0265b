// ASCII RIB formatting into text buffers: floats as std::to_chars writes them
// (through its faster equivalent), integers with std::to_chars.
#include "rib_format.h"

#include "rib_float_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>

// Turns numbers, strings, values and whole requests into ASCII RIB at the end of a caller's
// string, leaving what is already there. A request writes its name, then passes each argument and
// parameter value to RibAppendValue, which chooses a bare or bracketed form by kind and hands the
// elements to the number and string writers. Those writers add no space around a single item; the
// list and request code places the separators. Nothing is shared between calls but the output
// string. A finished request has no newline, so the caller must end the line, above all after a
// comment.
void RibAppendFloat(std::string& out, float value)
{
    // More than the 24 bytes RibWriteFloat needs for its fast path.
    char buffer[32];
    out.append(buffer, RibWriteFloat(buffer, buffer + sizeof(buffer), value));
}

void RibAppendInt(std::string& out, int value)
{
    // The longest int, -2147483648, has 11 characters, so the conversion cannot run out of room.
    char buffer[16];
    auto result = std::to_chars(buffer, buffer + sizeof(buffer), value);
    out.append(buffer, result.ptr);
}

void RibAppendString(std::string& out, const char* text, size_t length)
{
    out.push_back('"');
    for (size_t i = 0; i < length; ++i) {
        // Unsigned, because bytes from 0x80 up would be negative in a signed char and be taken for
        // control characters below. They are written unchanged.
        unsigned char c = static_cast<unsigned char>(text[i]);
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        default:
            if (c < 0x20 || c == 0x7f) {
                // Three octal digits always, so a following digit is not absorbed.
                char escape[5] = {'\\', char('0' + (c >> 6)), char('0' + ((c >> 3) & 7)),
                                  char('0' + (c & 7)), 0};
                // The array ends in a zero because this appends it as a C string. Byte 0x7f gives
                // \177.
                out += escape;
            } else {
                out.push_back(char(c));
            }
        }
    }
    out.push_back('"');
}

void RibAppendFloats(std::string& out, const float* values, size_t count, bool continuing)
{
    // Format straight into the string's storage: a value takes at most 16
    // characters ("-1.17549435e-38") plus its separator, and the float writer
    // takes its fast path with 24 bytes of room.
    constexpr size_t widest = 17, spare = 8;
    // Limits the temporary growth of the string to 4096 * 17 + 8 = 69640 bytes at a time, however
    // long the list.
    constexpr size_t chunk = 4096;
    for (size_t start = 0; start < count; start += chunk) {
        size_t n = std::min(chunk, count - start);
        size_t used = out.size();
        out.resize(used + n * widest + spare);
        // Taken anew for each chunk, since the resize may have moved the storage.
        char* at = &out[used];
        char* end = at + n * widest + spare;
        // Later chunks also start with a space, otherwise the last number of one and the first of
        // the next would run together.
        at = RibWriteFloatList(at, end, values + start, n, continuing || start > 0);
        // Cuts off the room that was not used, so the next chunk starts right after the text.
        out.resize(size_t(at - out.data()));
    }
}

void RibAppendFloatArray(std::string& out, const float* values, size_t count)
{
    out.push_back('[');
    RibAppendFloats(out, values, count, false);
    out.push_back(']');
}

void RibAppendIntArray(std::string& out, const int* values, size_t count)
{
    out.push_back('[');
    for (size_t i = 0; i < count; ++i) {
        if (i)
            out.push_back(' ');
        RibAppendInt(out, values[i]);
    }
    out.push_back(']');
}

void RibAppendStringArray(std::string& out, const char* const* values, size_t count)
{
    out.push_back('[');
    for (size_t i = 0; i < count; ++i) {
        if (i)
            out.push_back(' ');
        // A null entry is written as an empty string, which keeps the element count and positions.
        const char* text = values[i] ? values[i] : "";
        RibAppendString(out, text, std::char_traits<char>::length(text));
    }
    out.push_back(']');
}

void RibAppendValue(std::string& out, const RibValue& value)
{
    switch (value.kind) {
    case RibValue::Number:
        if (value.integral && !value.ints.empty())
            RibAppendInt(out, value.ints[0]);
        else if (!value.floats.empty())
            RibAppendFloat(out, value.floats[0]);
        break;
    case RibValue::String:
        if (!value.strings.empty())
            RibAppendString(out, value.strings[0]);
        break;
    case RibValue::NumberArray:
        // Equal sizes mean that there is an integer for each float. An empty array gives "[]" on
        // either path.
        if (value.integral && value.ints.size() == value.floats.size())
            RibAppendIntArray(out, value.ints.data(), value.ints.size());
        else
            RibAppendFloatArray(out, value.floats.data(), value.floats.size());
        break;
    case RibValue::StringArray:
        out.push_back('[');
        for (size_t i = 0; i < value.strings.size(); ++i) {
            if (i)
                out.push_back(' ');
            RibAppendString(out, value.strings[i]);
        }
        out.push_back(']');
        break;
    }
}

void RibAppendRequest(std::string& out, const RibRequest& request)
{
    out += request.name;
    // The comment text follows the name directly, with no space put in between.
    if (request.isComment()) {
        // A comment runs to the end of the line, so a newline inside would end it.
        for (char c : request.text)
            out.push_back(c == '\n' || c == '\r' ? ' ' : c);
        return;
    }
    for (const RibValue& arg : request.args) {
        out.push_back(' ');
        RibAppendValue(out, arg);
    }
    for (const RibParameter& param : request.params) {
        out.push_back(' ');
        RibAppendString(out, param.token);
        out.push_back(' ');
        RibAppendValue(out, param.value);
    }
}
