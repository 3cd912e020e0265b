// MString: a std::string underneath; numbers are read and written in the C locale.
#include <maya/MString.h>

#include <cctype>
#include <charconv>
#include <cstring>
#include <ostream>

namespace {

// std::from_chars ignores the locale but accepts neither leading spaces nor a plus sign, so both
// are stripped first. " +12 " reads as 12.
template <typename T>
bool parseWhole(const std::string& text, T& value)
{
    const char* begin = text.data();
    const char* end = begin + text.size();
    while (begin < end && std::isspace(static_cast<unsigned char>(*begin)))
        ++begin;
    while (end > begin && std::isspace(static_cast<unsigned char>(end[-1])))
        --end;
    if (begin < end && *begin == '+')
        ++begin;
    if (begin == end)
        return false;
    const std::from_chars_result parsed = std::from_chars(begin, end, value);
    // The number must use up the whole text and fit the type: "12abc" fails on the end pointer, an
    // integer too large for T on the error code.
    return parsed.ec == std::errc() && parsed.ptr == end;
}

}  // namespace

MString::MString(const char* text) : text_(text ? text : "") {}

// A null text or a length of zero or less gives an empty string. Zero bytes within the length are
// kept.
MString::MString(const char* text, int length)
    : text_(text && length > 0 ? std::string(text, static_cast<size_t>(length)) : std::string())
{
}

MString& MString::operator=(const char* text)
{
    text_ = text ? text : "";
    return *this;
}

MString& MString::operator+=(const MString& other)
{
    text_ += other.text_;
    return *this;
}

MString& MString::operator+=(const char* text)
{
    // Adding null changes nothing, whereas std::string must not be given a null pointer.
    if (text)
        text_ += text;
    return *this;
}

MString& MString::operator+=(char c)
{
    text_ += c;
    return *this;
}

MString& MString::operator+=(int value)
{
    text_ += std::to_string(value);
    return *this;
}

MString& MString::operator+=(unsigned int value)
{
    text_ += std::to_string(value);
    return *this;
}

MString& MString::operator+=(double value)
{
    char buffer[64];
    // Without a precision, to_chars writes the shortest text that reads back to the same value:
    // 0.1 gives "0.1" and 1.0 gives "1". That form fits in 64 characters with room to spare.
    const std::to_chars_result written = std::to_chars(buffer, buffer + sizeof buffer, value);
    text_.append(buffer, written.ptr);
    return *this;
}

MString MString::operator+(const MString& other) const
{
    MString sum(*this);
    sum += other;
    return sum;
}

MString MString::operator+(const char* text) const
{
    MString sum(*this);
    sum += text;
    return sum;
}

bool MString::operator==(const MString& other) const { return text_ == other.text_; }
// Null compares equal to the empty string, matching the constructor.
bool MString::operator==(const char* text) const { return text_ == (text ? text : ""); }
bool MString::operator!=(const MString& other) const { return !(*this == other); }
bool MString::operator!=(const char* text) const { return !(*this == text); }

// The pointer belongs to this string and is good only until the string changes or is destroyed.
const char* MString::asChar() const { return text_.c_str(); }
unsigned int MString::length() const { return static_cast<unsigned int>(text_.size()); }

// length() counts bytes, this counts code points: a two-byte letter such as C3 A9 adds 1.
unsigned int MString::numChars() const
{
    unsigned int count = 0;
    for (unsigned char c : text_)
        if ((c & 0xC0) != 0x80)  // not a UTF-8 continuation byte
            ++count;
    return count;
}

bool MString::isDouble() const
{
    double value;
    return parseWhole(text_, value);
}

// Text that is not a number also gives 0, so isDouble() is needed to tell it from a real zero.
double MString::asDouble() const
{
    double value = 0.0;
    return parseWhole(text_, value) ? value : 0.0;
}

bool MString::isInt() const
{
    int value;
    return parseWhole(text_, value);
}

// The whole text must be an integer: "3.7" gives 0, not 3.
int MString::asInt() const
{
    int value = 0;
    return parseWhole(text_, value) ? value : 0;
}

// Positions are bytes and end is included: substring(1, 3) of "hello" is "ell". Positions outside
// the text are pulled in; for an empty string end becomes -1, which the next test turns into an
// empty result.
MString MString::substring(int start, int end) const
{
    if (start < 0)
        start = 0;
    if (end >= static_cast<int>(text_.size()))
        end = static_cast<int>(text_.size()) - 1;
    if (end < start)
        return MString();
    return MString(text_.data() + start, end - start + 1);
}

// Returns the byte position of the first match, or -1 when there is none.
int MString::index(char c) const
{
    const size_t at = text_.find(c);
    return at == std::string::npos ? -1 : static_cast<int>(at);
}

int MString::rindex(char c) const
{
    const size_t at = text_.rfind(c);
    return at == std::string::npos ? -1 : static_cast<int>(at);
}

MString MString::toLowerCase() const
{
    MString lower(*this);
    for (char& c : lower.text_)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return lower;
}

// Needed because a member operator cannot have a plain C string on its left.
MString operator+(const char* text, const MString& other) { return MString(text) + other; }

std::ostream& operator<<(std::ostream& out, const MString& text)
{
    // Writing by length sends zero bytes too and ignores any field width set on the stream.
    return out.write(text.asChar(), text.length());
}
