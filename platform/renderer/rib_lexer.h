// Splits ASCII RIB text into tokens: names, numbers, strings, brackets and
// comments, keeping the line of each.
#ifndef RIB_LEXER_H
#define RIB_LEXER_H

#include <string>
#include <string_view>

struct RibToken {
    enum Kind { End, Name, Number, String, ArrayOpen, ArrayClose, Comment, Error };
    Kind kind = End;
    std::string text;      // name, string contents, comment text or error message
    float number = 0;
    int integer = 0;
    bool integral = false; // written as an integer that fits in 32 bits
    bool structure = false; // a "##" comment
    int line = 1;
};

// The text must outlive the lexer.
class RibLexer {
public:
    explicit RibLexer(std::string_view text) : text_(text) {}
    RibToken next();
    int line() const { return line_; }

private:
    void lexString(RibToken& token);
    void lexWord(RibToken& token);

    std::string_view text_;
    size_t pos_ = 0;
    int line_ = 1;
};

#endif
