// Text caches: a whitespace tokenizer over the whole (inflated) file, and number formatting in
// the default stream style (6 significant digits), independent of the global locale.
#ifndef PARTIO_IO_TEXT_H
#define PARTIO_IO_TEXT_H

#include <Partio.h>

#include <cstddef>
#include <string>

namespace Partio {

class TextScanner {
public:
    explicit TextScanner(const std::string& text) : begin_(text.data()), at_(text.data()), end_(text.data() + text.size()) {}

    // The next run of non-blank characters; false at the end.
    bool token(std::string& out);
    // Skips tokens until one equals `word`; false when the text ends first.
    bool skipPast(const char* word);
    // A decimal number rounded once, straight to float (as stream extraction does in the classic locale).
    bool readFloat(float& value);
    // An integer; stops before any character that cannot continue it (so "1.5" leaves ".5").
    bool readInt(int& value);
    bool readUnsigned(unsigned long long& value);
    // One value, an int when `integral` else a float, stored at element `at` of `target` unless
    // `target` is null (values of skipped attributes are read and dropped).
    bool readValueInto(bool integral, void* target, size_t at);
    // The next non-blank character; false at the end.
    bool nonBlank(char& c);
    // A string in double quotes (backslash makes the next character literal) or a bare token.
    bool quotedString(std::string& out);
    // The rest of the current line without its end (\n, and a \r before it stays); false at the end.
    bool line(std::string& out);

    size_t bytesLeft() const { return size_t(end_ - at_); }
    // 1-based line number of the position, for messages.
    int lineNumber() const;

private:
    void skipBlanks();

    const char* begin_;
    const char* at_;
    const char* end_;
};

// Appends `value` as the default C++ stream format would print it (%g, 6 significant digits).
void appendNumber(std::string& out, float value);
void appendNumber(std::string& out, int value);
// Appends value `at` of an attribute's array (`count` per particle) in that format: integers for
// INT and INDEXEDSTR, floats for the rest; nothing for NONE.
void appendValue(std::string& out, const ParticleAttribute& attribute, const void* values, size_t at);

} // namespace Partio

#endif
