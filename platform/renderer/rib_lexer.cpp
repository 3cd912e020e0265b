// ASCII RIB tokens, and the dispatch to encoded tokens. Numbers are read with
// std::from_chars, so the text a writer produced with std::to_chars reads back
// to the same bits.
#include "rib_lexer.h"

#include <cfloat>
#include <charconv>
#include <cmath>

namespace {

// Splits RIB text into tokens, one for each call of next(). It skips white space, then chooses by
// the first character: brackets, strings, comments and words are read here, while bytes from 0x80
// up go to lexEncoded. The position and line number carry over from call to call, and each helper
// leaves the position just after what it consumed. Malformed input does not throw: it comes back
// as an Error token whose text is the message.
bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

bool isEncodedStart(char c)
{
    // The cast matters where char is signed, as such bytes would then compare as negative.
    return static_cast<unsigned char>(c) >= 0x80;
}

// Encoded bytes end a word too, so a name or number can be followed directly by an encoded token.
bool isDelimiter(char c)
{
    return isSpace(c) || c == '[' || c == ']' || c == '"' || c == '#' || isEncodedStart(c);
}

bool isNameChar(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

// Non-finite floats are written by std::to_chars in these forms.
bool isNonFinite(std::string_view word)
{
    // Takes off one sign only, and the match is case-sensitive: "-inf" is a number, "Inf" a name.
    if (!word.empty() && (word[0] == '-' || word[0] == '+'))
        word.remove_prefix(1);
    return word == "nan" || word == "inf" || word == "infinity";
}

// The word must not be empty, as its first character is read unchecked. On success number is set
// for integers too, so callers may use either field of an integral token.
bool parseNumber(std::string_view word, RibToken& token)
{
    // std::from_chars does not accept a leading plus. "+-5" keeps its plus and so fails, rather
    // than reading as -5.
    if (word.size() > 1 && word[0] == '+' && word[1] != '-' && word[1] != '+')
        word.remove_prefix(1);
    const char* begin = word.data();
    const char* end = begin + word.size();

    size_t digits = word[0] == '-' ? 1 : 0;
    // False for a lone "-", which has no digits.
    bool integral = digits < word.size();
    for (size_t i = digits; i < word.size(); ++i)
        integral = integral && word[i] >= '0' && word[i] <= '9';
    token.integral = false;
    if (integral) {
        int value = 0;
        // An integer too large for int, such as 3000000000, fails here and is kept as a float
        // only.
        auto r = std::from_chars(begin, end, value);
        // "-0" stays a float: as an integer it would lose its sign.
        token.integral = r.ec == std::errc() && r.ptr == end && !(value == 0 && word[0] == '-');
        token.integer = value;
    }

    // The float may be rounded where the integer is exact: 16777217 gives 16777216 here.
    float value = 0;
    auto r = std::from_chars(begin, end, value, std::chars_format::general);
    if (r.ec == std::errc::result_out_of_range && r.ptr == end) {
        // Tiny values round towards zero; values beyond the float range are faults.
        double wide = 0;
        auto rd = std::from_chars(begin, end, wide, std::chars_format::general);
        if (rd.ptr != end || !(std::fabs(wide) <= double(FLT_MAX)))
            return false;
        value = float(wide);
    } else if (r.ec != std::errc() || r.ptr != end) {
        return false;
    }
    token.number = value;
    return true;
}

} // namespace

// A text accepted here is one that lexWord, given it as a word, returns as a Name token.
bool RibIsRequestName(std::string_view text)
{
    // Words that read as numbers are not names.
    if (text.empty() || (text[0] >= '0' && text[0] <= '9') || isNonFinite(text))
        return false;
    for (char c : text)
        if (!isNameChar(c))
            return false;
    return true;
}

RibToken RibLexer::next()
{
    RibToken token;
    for (;;) {
        while (pos_ < text_.size() && isSpace(text_[pos_])) {
            if (text_[pos_] == '\n')
                ++line_;
            ++pos_;
        }
        // Recorded after the white space, so both refer to the token's first character.
        // RibEncoder::appendText relies on the offset to copy the remaining text.
        token.line = line_;
        token.offset = pos_;
        if (ended_ || pos_ >= text_.size())
            return token;
        if (!isEncodedStart(text_[pos_]))
            break;
        // This byte ends the stream even when more bytes follow. ended_ makes later calls stop
        // here as well.
        if (static_cast<unsigned char>(text_[pos_]) == 0xff) {
            ended_ = true;
            return token;
        }
        if (lexEncoded(token))
            return token;
        // The encoded bytes gave no token to return, so scanning goes on with a fresh one.
        token = RibToken();
    }

    char c = text_[pos_];
    if (c == '[') {
        ++pos_;
        token.kind = RibToken::ArrayOpen;
    } else if (c == ']') {
        ++pos_;
        token.kind = RibToken::ArrayClose;
    } else if (c == '"') {
        lexString(token);
    } else if (c == '#') {
        ++pos_;
        token.kind = RibToken::Comment;
        if (pos_ < text_.size() && text_[pos_] == '#') {
            token.structure = true;
            ++pos_;
        }
        size_t end = text_.find('\n', pos_);
        if (end == std::string_view::npos)
            end = text_.size();
        size_t stop = end;
        // Drops the carriage return of a CRLF line end. The first test keeps an empty comment from
        // looking back before its own start.
        if (stop > pos_ && text_[stop - 1] == '\r')
            --stop;
        token.text.assign(text_.substr(pos_, stop - pos_));
        // The newline is left in place for the white space loop of the next call, which counts the
        // line.
        pos_ = end;
    } else {
        lexWord(token);
    }
    return token;
}

void RibLexer::lexString(RibToken& token)
{
    ++pos_;
    token.kind = RibToken::String;
    std::string& out = token.text;
    while (pos_ < text_.size()) {
        char c = text_[pos_++];
        if (c == '"')
            return;
        // A string may run over several lines, so its newlines are counted here.
        if (c == '\n')
            ++line_;
        if (c != '\\') {
            out.push_back(c);
            continue;
        }
        // A backslash as the very last character leaves the loop and is reported as an
        // unterminated string.
        if (pos_ >= text_.size())
            break;
        char e = text_[pos_++];
        switch (e) {
        case 'n': out.push_back('\n'); break;
        case 'r': out.push_back('\r'); break;
        case 't': out.push_back('\t'); break;
        case 'b': out.push_back('\b'); break;
        case 'f': out.push_back('\f'); break;
        case '\n': ++line_; break; // a line continuation
        case '\r':
            // A CRLF after the backslash counts as one line end and adds nothing to the string.
            if (pos_ < text_.size() && text_[pos_] == '\n') {
                ++pos_;
                ++line_;
            }
            break;
        default:
            if (e >= '0' && e <= '7') {
                int value = e - '0';
                // At most two more digits are taken, so \0019 is byte 1 followed by the character
                // 9.
                for (int k = 0; k < 2 && pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '7'; ++k)
                    value = value * 8 + (text_[pos_++] - '0');
                // Three digits can exceed a byte: \777 is 511 and becomes 255.
                out.push_back(char(value & 0xff));
            } else {
                out.push_back(e);
            }
        }
    }
    // Reached only when the text ran out before the closing quote. The message replaces the part
    // read so far.
    token.kind = RibToken::Error;
    token.text = "string not terminated";
}

void RibLexer::lexWord(RibToken& token)
{
    size_t start = pos_;
    while (pos_ < text_.size() && !isDelimiter(text_[pos_]))
        ++pos_;
    std::string_view word = text_.substr(start, pos_ - start);
    // The word has at least one character, because next() has already dealt with each delimiter
    // that could stand here.
    char c = word[0];
    // The first character decides, so "3x" is reported as a bad number and not as a bad name.
    bool numeric = (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || isNonFinite(word);
    if (numeric) {
        token.kind = RibToken::Number;
        if (!parseNumber(word, token)) {
            token.kind = RibToken::Error;
            token.text = "bad number \"" + std::string(word) + "\"";
        }
        return;
    }
    for (char ch : word) {
        if (!isNameChar(ch)) {
            token.kind = RibToken::Error;
            unsigned char u = static_cast<unsigned char>(ch);
            // A control character is reported by its value, as it would not show in the message.
            if (u < 0x20 || u == 0x7f)
                token.text = "unexpected byte " + std::to_string(unsigned(u));
            else
                token.text = "unexpected word \"" + std::string(word) + "\"";
            return;
        }
    }
    token.kind = RibToken::Name;
    token.text.assign(word);
}
