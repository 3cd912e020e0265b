// Reads RIB (ASCII, encoded or both mixed) into requests (name, positional arguments, parameter list).
// Used by the scene runner and by tests that read back what was written.
//
//   std::vector<RibRequest> requests;
//   std::vector<std::string> errors;
//   if (RibParseFile("out.rib", requests, errors)) ...
//   const RibParameter* p = requests[i].find("P");   // p->value.floats
#ifndef RIB_PARSER_H
#define RIB_PARSER_H

#include "rib_lexer.h"
#include "rib_request.h"

#include <deque>
#include <string>
#include <string_view>
#include <vector>

// Pulls one request at a time. A syntax error is recorded as one line
// "<file>:<line>: <request>: <what>" ("<file>: byte <offset>: ..." where the
// fault is in an encoded token or request) and parsing resumes at the next
// request; the faulty request is not returned. The text must outlive the parser.
class RibParser {
public:
    RibParser(std::string_view text, std::string fileName);
    // False at the end of the text.
    bool next(RibRequest& request);
    const std::vector<std::string>& errors() const { return errors_; }

private:
    bool readRequest(const RibToken& nameToken, RibRequest& request);
    // Where a token or request starts, for error lines.
    struct Place {
        int line = 0;
        size_t offset = 0;
        bool encoded = false;
    };
    static Place placeOf(const RibToken& token) { return {token.line, token.offset, token.encoded}; }

    bool readArray(const Place& open, RibValue& value, std::string& error, Place& errorAt);
    bool splitParameters(RibRequest& request, std::vector<RibValue>& items, std::string& error);
    void fail(const Place& at, const std::string& request, const std::string& what);
    RibToken take();

    RibLexer lexer_;
    std::string fileName_;
    std::vector<std::string> errors_;
    std::deque<RibRequest> pendingComments_; // comments met inside a request
    RibToken lookahead_;
    bool haveLookahead_ = false;
};

// "<file>:<line>" for a place in ASCII text, "<file>: byte <offset>" in encoded data.
std::string RibPlace(const std::string& file, int line, size_t offset, bool encoded);

// Parses a whole text; errors (if given) receives the syntax error lines.
std::vector<RibRequest> RibParseText(std::string_view text, const std::string& fileName,
                                     std::vector<std::string>* errors = nullptr);
// Reads a file whole, inflating it when gzip-compressed. On failure error holds
// "<path>: <reason>".
bool RibReadFile(const std::string& path, std::string& text, std::string& error);
// Reads and parses a file. False when it cannot be read or has syntax errors;
// errors then holds the lines.
bool RibParseFile(const std::string& path, std::vector<RibRequest>& requests,
                  std::vector<std::string>& errors);

#endif
