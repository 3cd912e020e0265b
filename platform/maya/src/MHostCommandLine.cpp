// Splits command-line text into statements of words.
#include "MHostCommandLine.h"

#include <string>

// Walks the text once, collecting characters into a word, words into a statement and statements
// into the output; white space and ";" close what is open, and the end of the text acts as a last
// ";". Nothing is executed here.
MStatus splitCommandLine(const MString& line, std::vector<std::vector<MString>>& statements)
{
    statements.clear();
    std::vector<MString> words;
    std::string word;
    bool inWord = false;
    const std::string text = line.asChar();
    auto endWord = [&]() {
        if (inWord)
            words.emplace_back(word.c_str(), static_cast<int>(word.size()));
        word.clear();
        inWord = false;
    };
    auto endStatement = [&]() {
        endWord();
        if (!words.empty())
            statements.push_back(words);
        words.clear();
    };
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"') {
            // Set before any character is read, so "" gives an empty word. Quotes join their
            // neighbours: ab"c d"e is the one word abc de.
            inWord = true;
            size_t j = i + 1;
            for (; j < text.size() && text[j] != '"'; ++j) {
                if (text[j] == '\\' && j + 1 < text.size()) {
                    const char escaped = text[++j];
                    word += escaped == 'n' ? '\n' : escaped == 't' ? '\t' : escaped;
                } else {
                    word += text[j];
                }
            }
            // statements may already hold earlier ones here; MHostCommands::runLine runs none of
            // them when it sees the error.
            if (j >= text.size())
                return MStatus(MStatus::kInvalidParameter,
                               MString("Syntax error: unterminated string in: ") + line);
            i = j;
        } else if (c == ';') {
            endStatement();
        } else if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
            endWord();
        } else {
            inWord = true;
            word += c;
        }
    }
    endStatement();
    return MStatus::kSuccess;
}
