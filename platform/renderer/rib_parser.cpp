// RIB requests from tokens: arguments are gathered up to the next request name,
// then split into positional arguments and a token/value parameter list.
#include "rib_parser.h"

#include "motefall_system.h"

#include <zlib.h>

#include <cerrno>
#include <cstring>
#include <unordered_map>

namespace {

// For requests with a parameter list: how many leading arguments may be
// strings of their own (names, handles, wrap modes). The parameter list starts
// at the first bare string after those.
const std::unordered_map<std::string, int>& parameterListStart()
{
    // The number counts leading arguments of any kind, not only strings. In Patch "bilinear" "P"
    // [...] the count of 1 skips the patch type, so "P" starts the list. A count that is too low
    // turns a name into a parameter token; one that is too high can leave a token among the
    // positional arguments.
    static const std::unordered_map<std::string, int> table = {
        {"Projection", 1}, {"Imager", 1}, {"Display", 3}, {"DisplayChannel", 1},
        {"Hider", 1}, {"Option", 1}, {"Attribute", 1}, {"LightSource", 2},
        {"AreaLightSource", 2}, {"Surface", 1}, {"Atmosphere", 1}, {"Interior", 1},
        {"Exterior", 1}, {"Displacement", 1}, {"Deformation", 1}, {"Shader", 2},
        {"Polygon", 0}, {"GeneralPolygon", 0}, {"PointsPolygons", 0},
        {"PointsGeneralPolygons", 0}, {"Patch", 1}, {"PatchMesh", 5}, {"NuPatch", 0},
        {"Sphere", 0}, {"Cone", 0}, {"Cylinder", 0}, {"Hyperboloid", 0},
        {"Paraboloid", 0}, {"Disk", 0}, {"Torus", 0}, {"Points", 0}, {"Curves", 3},
        {"SubdivisionMesh", 1}, {"HierarchicalSubdivisionMesh", 1}, {"Blobby", 0},
        {"Geometry", 1}, {"Volume", 1}, {"ReadArchive", 1}, {"Camera", 1},
        {"MakeTexture", 5}, {"MakeBump", 5}, {"MakeLatLongEnvironment", 3},
        {"MakeCubeFaceEnvironment", 9}, {"MakeShadow", 2}, {"Resource", 2},
        {"ArchiveBegin", 1}, {"IfBegin", 1}, {"ElseIf", 1}, {"Bxdf", 2},
        {"Pattern", 2}, {"Integrator", 2}, {"Light", 2}, {"DisplayFilter", 2},
        {"SampleFilter", 2},
    };
    return table;
}

// Requests whose arguments are all positional even where they look like pairs.
bool hasNoParameterList(const std::string& name)
{
    // None of these names is in the table above, so without this check a "token" [values] pair at
    // the end of Procedural2 would be split off by the rule for unknown requests.
    return name == "Procedural" || name == "Declare" || name == "Procedural2";
}

RibRequest commentFrom(RibToken& token)
{
    RibRequest comment;
    comment.name = token.structure ? "##" : "#";
    comment.text = std::move(token.text);
    comment.line = token.line;
    return comment;
}

} // namespace

RibParser::RibParser(std::string_view text, std::string fileName)
    : lexer_(text), fileName_(std::move(fileName))
{
}

RibToken RibParser::take()
{
    // The slot holds one token, put back by a reader that met the start of something it does not
    // own. It is filled only with a token just taken, so it is empty at that moment and nothing is
    // overwritten.
    if (haveLookahead_) {
        haveLookahead_ = false;
        return std::move(lookahead_);
    }
    return lexer_.next();
}

std::string RibPlace(const std::string& file, int line, size_t offset, bool encoded)
{
    return encoded ? file + ": byte " + std::to_string(offset) : file + ":" + std::to_string(line);
}

void RibParser::fail(const Place& at, const std::string& request, const std::string& what)
{
    std::string message = RibPlace(fileName_, at.line, at.offset, at.encoded) + ": ";
    if (!request.empty())
        message += request + ": ";
    errors_.push_back(message + what);
}

bool RibParser::next(RibRequest& request)
{
    for (;;) {
        // Comments found while a request was gathered wait here and are returned after it, in
        // their order. They go out before another token is taken, so they are not lost when the
        // text ends.
        if (!pendingComments_.empty()) {
            request = std::move(pendingComments_.front());
            pendingComments_.pop_front();
            return true;
        }
        RibToken token = take();
        switch (token.kind) {
        case RibToken::End:
            return false;
        case RibToken::Comment:
            request = commentFrom(token);
            return true;
        case RibToken::Name:
            if (readRequest(token, request))
                return true;
            break;
        case RibToken::Error:
            fail(placeOf(token), "", token.text);
            break;
        default: {
            // Skip the stray values up to the next request, reporting them once.
            fail(placeOf(token), "", "value outside a request");
            for (;;) {
                // Error tokens within the run are dropped along with the values. The token that
                // ends it is put back for the outer loop.
                RibToken skipped = take();
                if (skipped.kind == RibToken::End || skipped.kind == RibToken::Name ||
                    skipped.kind == RibToken::Comment) {
                    lookahead_ = std::move(skipped);
                    haveLookahead_ = true;
                    break;
                }
            }
        }
        }
    }
}

bool RibParser::readRequest(const RibToken& nameToken, RibRequest& request)
{
    // Clears what the caller's reused object may still hold from an earlier request.
    request = RibRequest();
    request.name = nameToken.text;
    request.line = nameToken.line;
    request.offset = nameToken.offset;
    request.encoded = nameToken.encoded;
    std::vector<RibValue> items;
    std::string error;
    Place errorAt;
    for (;;) {
        RibToken token = take();
        // A request has no end mark of its own, so only the next name or the end of the text
        // closes it.
        if (token.kind == RibToken::End || token.kind == RibToken::Name) {
            lookahead_ = std::move(token);
            haveLookahead_ = true;
            break;
        }
        // Only the first fault of a request is kept; later tokens, comments among them, are
        // dropped until the next name.
        if (!error.empty())
            continue; // skip to the next request after a fault
        switch (token.kind) {
        case RibToken::Comment:
            pendingComments_.push_back(commentFrom(token));
            break;
        case RibToken::Number:
            items.push_back(token.integral ? RibValue::integer(token.integer)
                                           : RibValue::number(token.number));
            break;
        case RibToken::String:
            items.push_back(RibValue::string(std::move(token.text)));
            break;
        case RibToken::FloatArray:
            items.push_back(RibValue::floatArray(std::move(token.floats)));
            break;
        case RibToken::ArrayOpen: {
            RibValue value;
            // After an unclosed array readArray() has put the next name back, so the take() above
            // gets it again and ends this request.
            if (readArray(placeOf(token), value, error, errorAt))
                items.push_back(std::move(value));
            break;
        }
        case RibToken::ArrayClose:
            error = "\"]\" without \"[\"";
            errorAt = placeOf(token);
            break;
        case RibToken::Error:
            error = token.text;
            errorAt = placeOf(token);
            break;
        default:
            break;
        }
    }
    // Splitting needs the complete arguments, so it is skipped after a fault. Its own errors
    // concern the list as a whole and are placed at the request name.
    if (error.empty() && !splitParameters(request, items, error))
        errorAt = placeOf(nameToken);
    if (!error.empty()) {
        fail(errorAt, request.name, error);
        return false;
    }
    return true;
}

bool RibParser::readArray(const Place& open, RibValue& value, std::string& error, Place& errorAt)
{
    bool numbers = false, strings = false;
    // An empty number array is the starting point, so "[ ]" yields one, and its integral flag
    // starts out true.
    value = RibValue::floatArray({});
    for (;;) {
        RibToken token = take();
        switch (token.kind) {
        case RibToken::ArrayClose:
            if (strings)
                value.kind = RibValue::StringArray;
            return true;
        case RibToken::Number:
            numbers = true;
            value.floats.push_back(token.number);
            // The flag can only fall. [1 2.5 3] leaves three values in floats but just the 1 in
            // ints, so ints matches the array only while integral is true.
            value.integral = value.integral && token.integral;
            if (value.integral)
                value.ints.push_back(token.integer);
            break;
        case RibToken::String:
            strings = true;
            value.strings.push_back(std::move(token.text));
            break;
        case RibToken::Comment:
            pendingComments_.push_back(commentFrom(token));
            break;
        case RibToken::Error:
            error = token.text;
            errorAt = placeOf(token);
            return false;
        // An encoded float array is a whole array already, so between brackets it counts as
        // nested.
        case RibToken::ArrayOpen:
        case RibToken::FloatArray:
            error = "nested \"[\"";
            errorAt = placeOf(token);
            return false;
        default:
            // A request name or the end of the text: the array was never closed.
            lookahead_ = std::move(token);
            haveLookahead_ = true;
            error = "array not closed by \"]\"";
            // The opening bracket is reported because the token that reveals the missing "]" may
            // be many lines further on.
            errorAt = open;
            return false;
        }
        // Checked after each element, so the fault is placed at the first one of the other kind.
        if (numbers && strings) {
            error = "array mixes numbers and strings";
            errorAt = placeOf(token);
            return false;
        }
    }
    return true;
}

// Finds the index where the parameter list starts, checks its pairs and moves the items into args
// and params. For Sphere 1 -1 1 360 "Cs" [1 0 0] the search begins at 0 and start becomes 4,
// giving four arguments and one parameter. When no list is found start stays at items.size() and
// everything is positional.
bool RibParser::splitParameters(RibRequest& request, std::vector<RibValue>& items, std::string& error)
{
    size_t start = items.size();
    if (!hasNoParameterList(request.name)) {
        auto known = parameterListStart().find(request.name);
        // A name outside the table is handled backwards from its last item. Only an array is
        // accepted as the value there, since a bare string could be an argument of its own: "a"
        // "b" [1] gives one argument and one parameter.
        if (known != parameterListStart().end()) {
            start = items.size();
            // Only a bare string stops the search; a string array is passed over and stays
            // positional.
            for (size_t i = size_t(known->second); i < items.size(); ++i) {
                if (items[i].kind == RibValue::String) {
                    start = i;
                    break;
                }
            }
            for (size_t i = start; i < items.size(); i += 2) {
                // The search above made sure that the first token is a string, so this catches a
                // stray value after a full pair, as in "P" [0 0 0] 7.
                if (items[i].kind != RibValue::String) {
                    error = "parameter list expects a token string, not a value";
                    return false;
                }
                if (i + 1 == items.size()) {
                    error = "parameter \"" + items[i].strings.front() + "\" has no value";
                    return false;
                }
            }
        } else {
            // An unknown request: its parameter list is the run of "token" [values]
            // pairs at its end.
            while (start >= 2 && items[start - 2].kind == RibValue::String && items[start - 1].isArray())
                start -= 2;
        }
    }
    request.args.assign(std::make_move_iterator(items.begin()),
                        std::make_move_iterator(items.begin() + long(start)));
    for (size_t i = start; i + 1 < items.size(); i += 2)
        request.params.push_back({std::move(items[i].strings.front()), std::move(items[i + 1])});
    return true;
}

std::vector<RibRequest> RibParseText(std::string_view text, const std::string& fileName,
                                     std::vector<std::string>* errors)
{
    // Faulty requests are missing from the result while those around them are kept. The caller's
    // error list is replaced, not appended to.
    RibParser parser(text, fileName);
    std::vector<RibRequest> requests;
    RibRequest request;
    while (parser.next(request))
        requests.push_back(std::move(request));
    if (errors)
        *errors = parser.errors();
    return requests;
}

bool RibReadFile(const std::string& path, std::string& text, std::string& error)
{
    // gzread passes uncompressed files through unchanged.
#if defined(_WIN32)
    gzFile file = gzopen_w(motefall_system::widen(path).c_str(), "rb");
#else
    gzFile file = gzopen(path.c_str(), "rb");
#endif
    if (!file) {
        error = path + ": " + (errno ? std::strerror(errno) : "cannot open");
        return false;
    }
    text.clear();
    char buffer[1 << 16];
    for (;;) {
        int n = gzread(file, buffer, sizeof(buffer));
        if (n < 0) {
            int code = 0;
            // The text belongs to the open gzFile, so it is copied into error before gzclose().
            // With Z_ERRNO the cause is a system error, which errno describes.
            const char* reason = gzerror(file, &code);
            error = path + ": " + (code == Z_ERRNO ? std::strerror(errno) : reason);
            gzclose(file);
            return false;
        }
        if (n == 0)
            break;
        text.append(buffer, size_t(n));
    }
    // A gzip stream that stops in the middle can look like a normal end to gzread(), and gzclose()
    // then returns Z_BUF_ERROR. That is why its result is checked even after all reads succeeded.
    int closed = gzclose(file);
    if (closed != Z_OK && closed != Z_BUF_ERROR) {
        error = path + ": cannot read the compressed data";
        return false;
    }
    if (closed == Z_BUF_ERROR) {
        error = path + ": compressed data ends early";
        return false;
    }
    return true;
}

bool RibParseFile(const std::string& path, std::vector<RibRequest>& requests,
                  std::vector<std::string>& errors)
{
    std::string text, error;
    errors.clear();
    // On a read failure requests is left as it was. After syntax errors it still receives the
    // requests that parsed, although the result is false.
    if (!RibReadFile(path, text, error)) {
        errors.push_back(error);
        return false;
    }
    requests = RibParseText(text, path, &errors);
    return errors.empty();
}
