// Splits RIB into tokens: names, numbers, strings, brackets and comments,
// keeping the line of each. ASCII and encoded (binary) tokens may be mixed
// freely in one stream: a byte 0200-0377 at the start of a token begins an
// encoded token, and the request codes and strings it defines hold for the
// rest of the stream.
#ifndef RIB_LEXER_H
#define RIB_LEXER_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct RibToken {
    enum Kind { End, Name, Number, String, ArrayOpen, ArrayClose, FloatArray, Comment, Error };
    Kind kind = End;
    std::string text;      // name, string contents, comment text or error message
    float number = 0;
    int integer = 0;
    bool integral = false; // written as an integer that fits in 32 bits
    bool structure = false; // a "##" comment
    std::vector<float> floats; // the values of an encoded float array
    int line = 1;
    size_t offset = 0;     // byte offset of the token's first byte
    bool encoded = false;  // an encoded token: placed by its offset, not its line
};

// How 1- to 3-byte encoded integers and all fixed-point numbers are read: as
// unsigned values, as the common writers mean them (the default), or
// sign-extended, as the interface's own text describes them. 4-byte integers
// are always two's complement.
enum class RibIntegerSign { Unsigned, Signed };
// The reading for lexers made from now on (a process-wide setting).
void RibSetIntegerSign(RibIntegerSign sign);
RibIntegerSign RibDefaultIntegerSign();

// True when text is a word the lexer reads as a request name.
bool RibIsRequestName(std::string_view text);

// The text must outlive the lexer.
class RibLexer {
public:
    explicit RibLexer(std::string_view text, RibIntegerSign sign = RibDefaultIntegerSign())
        : text_(text), sign_(sign)
    {
    }
    RibToken next();
    int line() const { return line_; }

private:
    void lexString(RibToken& token);
    void lexWord(RibToken& token);
    // An encoded token at pos_; false when it was a definition, which gives no token.
    bool lexEncoded(RibToken& token);
    bool readUnsigned(unsigned code, size_t bytes, uint32_t& value, RibToken& token);
    bool readEncodedString(unsigned code, std::string& out, RibToken& token);
    bool readStringOperand(unsigned code, std::string& out, RibToken& token);
    bool lookUpString(uint32_t number, std::string& out, RibToken& token);
    bool fail(RibToken& token, std::string what);

    std::string_view text_;
    size_t pos_ = 0;
    int line_ = 1;
    RibIntegerSign sign_;
    bool ended_ = false; // a byte 0377 ends the input
    std::vector<std::string> requestNames_ = std::vector<std::string>(256);
    std::vector<std::string> strings_;  // by string number
    std::vector<bool> stringDefined_;
};

#endif
