// Text caches: a streaming whitespace tokenizer, and number formatting in the default stream style
// (6 significant digits), independent of the global locale.
#ifndef PARTIO_IO_TEXT_H
#define PARTIO_IO_TEXT_H

#include <Partio.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace Partio {

class InputFile;

// Scans a file from its position, reading it in blocks as the scan moves on: memory holds a block
// and the token being read, never the whole text.
class TextScanner {
public:
    explicit TextScanner(InputFile& in);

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
    // The rest of the current line without its end (\n, and a \r before it stays), of which at most
    // `keep` characters are kept (the rest is passed over); false at the end.
    bool line(std::string& out, size_t keep = std::string::npos);

    // No more than this many bytes are left (exact for plain files).
    uint64_t bytesLeft() const;
    // 1-based line number of the position, for messages.
    int lineNumber() const;

    // A position to come back to for a second pass over the text.
    struct Mark {
        uint64_t offset;
        int lines;
    };
    Mark mark() const;
    bool rewind(const Mark& mark);

private:
    // Reads another block after the buffer, first dropping what the scan has passed; `at` (an
    // index at or after the position) is moved along. False at the end of the file, or when a
    // single token outgrows any sensible length.
    bool more(size_t& at);
    // Moves past blanks; false at the end.
    bool skipBlanks();
    // The index just past the token that starts at the position (loading all of it).
    size_t tokenEnd();
    template <class T>
    bool readInteger(T& value);

    InputFile& in_;
    std::string buffer_;
    size_t position_ = 0;   // scan position in buffer_
    uint64_t dropped_ = 0;  // file offset of buffer_[0]
    int droppedLines_ = 0;  // line ends in the dropped bytes
};

// Appends `value` as the default C++ stream format would print it (%g, 6 significant digits).
void appendNumber(std::string& out, float value);
void appendNumber(std::string& out, int value);
// Appends value `at` of an attribute's array (`count` per particle) in that format: integers for
// INT and INDEXEDSTR, floats for the rest; nothing for NONE.
void appendValue(std::string& out, const ParticleAttribute& attribute, const void* values, size_t at);

} // namespace Partio

#endif
