// The RenderMan context, error reporting and parameter-list writing.
#include "ri_context.h"

#include "rib_format.h"
#include "rib_parser.h"
#include "rib_variable_check.h"

#include "motefall_system.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Null outside RiBegin/RiEnd; RiContextFor turns that into an error report.
RiContext* current = nullptr;
// Kept outside the context because it is chosen before the context it applies to exists.
bool nextEncodingBinary = false;
RtErrorHandler handler = RiErrorPrint;

// Counted in bytes: 65536. It limits the pending output and also decides when a binary float array
// bypasses the buffer.
constexpr size_t flushThreshold = 1 << 16;
// Deeper blocks are indented no further, so deep nesting cannot make the text
// grow with the square of the depth.
constexpr size_t maxIndentLevels = 16;

const char* blockName(RiContext::Block block)
{
    switch (block) {
    case RiContext::Frame: return "FrameBegin";
    case RiContext::World: return "WorldBegin";
    case RiContext::Attribute: return "AttributeBegin";
    case RiContext::Transform: return "TransformBegin";
    }
    // Reached only for a value outside the enumeration, so that callers still get a valid string.
    return "";
}

} // namespace

extern "C" {

RtErrorHandler RiErrorHandlerDefault = RiErrorPrint;

RtVoid RiErrorHandler(RtErrorHandler newHandler)
{
    // A null handler selects printing, so RiReport can call the handler without a test.
    handler = newHandler ? newHandler : RiErrorPrint;
}

RtVoid RiErrorIgnore(RtInt, RtInt, char*)
{
}

RtVoid RiErrorPrint(RtInt, RtInt, char* message)
{
    std::string line = "ri: ";
    line += message ? message : "";
    line += '\n';
    // Standard output is flushed first so that the message appears after the output that preceded
    // it when both go to the same place.
    std::fflush(stdout);
    std::fputs(line.c_str(), stderr);
}

RtVoid RiErrorAbort(RtInt code, RtInt severity, char* message)
{
    RiErrorPrint(code, severity, message);
    // Infos and warnings (0 and 1) are printed and the program continues; errors and severe errors
    // (2 and 3) end it with exit code 1.
    if (severity >= RIE_ERROR)
        std::exit(1);
}

} // extern "C"

void RiReport(RtInt code, RtInt severity, const std::string& message)
{
    // The handler's interface takes a writable char pointer, so it gets a copy. The copy ends with
    // this call, and a handler that wants to keep the message must copy it.
    std::string copy = message;
    handler(code, severity, copy.data());
}

void RiSetNextEncodingBinary(bool binary)
{
    nextEncodingBinary = binary;
}

bool RiNextEncodingIsBinary()
{
    return nextEncodingBinary;
}

RiContext* RiCurrentContext()
{
    return current;
}

void RiSetCurrentContext(RiContext* context)
{
    current = context;
}

RiContext* RiContextFor(const char* call)
{
    // What a procedural printed before this call comes out before what the call
    // writes or reports.
    if (current && current->proceduralDepth > 0)
        std::fflush(stdout);
    if (!current)
        RiReport(RIE_NOTSTARTED, RIE_ERROR, std::string(call) + ": called outside RiBegin/RiEnd");
    return current;
}

RiContext::~RiContext()
{
    // Writes out what is still below the flush threshold, or delivers a last piece of raw text
    // that had no line end.
    flush();
}

// The returned reference is to the text buffer itself, also in binary mode, where endLine or an
// array write encodes it. The buffer may be emptied while a line is being written, but it stays
// the same string, so the reference remains usable.
std::string& RiContext::beginLine(bool isSample)
{
    // Raw text may have stopped in the middle of a line; without this break the request would be
    // joined to it.
    if (!atLineStart_)
        output().push_back('\n');
    // Three open blocks plus a motion block give 2 * 4 = 8 spaces; from 16 levels on it stays at
    // 32.
    atLineStart_ = true;
    // Binary output has no indent: lines only show in the ASCII parts.
    if (!encoder)
        buffer_.append(2 * std::min(blocks.size() + (inMotion ? 1 : 0), maxIndentLevels), ' ');
    // RiMotionEnd compares this count with the number of times, and the transform tracking uses it
    // to recognise the first sample.
    if (inMotion && isSample)
        ++motionSamples;
    return buffer_;
}

void RiContext::endLine()
{
    if (encoder)
        encodePending();
    else
        buffer_.push_back('\n');
    atLineStart_ = true;
    // With a request sink each finished line is parsed and handed over at once; otherwise it waits
    // until enough output has gathered.
    if (requests)
        deliver();
    else
        flushIfFull();
}

void RiContext::writeRequest(const RibRequest& request)
{
    std::string& line = beginLine();
    // The encoder writes directly to the encoded output here, so the text buffer stays empty and
    // endLine has nothing to add.
    if (encoder)
        encoder->appendRequest(encoded_, request);
    else
        RibAppendRequest(line, request);
    endLine();
}

void RiContext::appendFloatArray(const float* values, size_t count)
{
    // Slices keep the pending output small for a primitive of millions of values.
    constexpr size_t slice = 1 << 14;
    if (encoder) {
        // Large arrays are encoded slice by slice into one buffer that goes
        // straight to the output.
        encodePending();
        // Text already on the line, such as the token, was encoded just above, so the header and
        // values follow it in the right order.
        RibEncoder::appendFloatArrayHeader(encoded_, count);
        // 16383 floats take 65532 bytes and are buffered; from 16384 floats, 65536 bytes, the
        // array takes the direct route.
        if (count * 4 < flushThreshold) {
            RibEncoder::appendFloatValues(encoded_, values, count);
            return;
        }
        // The header and everything before it must reach the sink ahead of the values, which
        // bypass the buffer. An array of 40000 floats then goes out in slices of 16384, 16384 and
        // 7232.
        flush();
        std::vector<unsigned char> bytes(4 * std::min(slice, count));
        for (size_t start = 0; start < count; start += slice) {
            size_t n = std::min(slice, count - start);
            RibEncoder::encodeFloatValues(bytes.data(), values + start, n);
            if (sink.isOpen())
                sink.write(reinterpret_cast<const char*>(bytes.data()), 4 * n);
        }
        return;
    }
    buffer_ += '[';
    appendList(count, [values](std::string& out, size_t start, size_t n) {
        // The last argument is true for every chunk but the first, which lets the formatter
        // separate a chunk from the one before it.
        RibAppendFloats(out, values + start, n, start > 0);
    });
    buffer_ += ']';
}

void RiContext::appendIntArray(const int* values, size_t count)
{
    if (encoder) {
        encodePending();
        RibEncoder::appendIntArray(encoded_, values, count);
    } else {
        buffer_ += '[';
        appendList(count, [values](std::string& out, size_t start, size_t n) {
            RibAppendInts(out, values + start, n, start > 0);
        });
        buffer_ += ']';
    }
    flushIfFull();
}

void RiContext::appendList(size_t count, const RibChunkFormatter& format)
{
    if (count <= kRibChunkValues) {
        format(buffer_, 0, count);
        return;
    }
    // The text of a long list is formatted on a few threads, and each chunk
    // goes straight to the output once what precedes it has.
    RibFormatInChunks(count, format, [this](std::string& text) {
        // Requests are parsed from complete lines, so for a request sink the chunks are gathered
        // in the buffer rather than sent out one by one.
        if (requests) {
            buffer_ += text;
            return;
        }
        // The buffer still holds the start of the line when the first chunk arrives; it has to
        // leave before that chunk.
        flush();
        if (sink.isOpen())
            sink.write(text.data(), text.size());
    });
}

// Moves the text written so far behind what is already encoded. It must run before anything else
// is appended to the encoded output, or the parts of a request would change places.
void RiContext::encodePending()
{
    encoder->appendText(encoded_, buffer_);
    buffer_.clear();
}

void RiContext::writeRaw(const std::string& text)
{
    if (text.empty())
        return;
    if (encoder)
        encodePending();
    // Raw text is appended unencoded, even in binary output; pending text was encoded first to
    // keep the order.
    output() += text;
    // Remembers an unfinished line, so that the next beginLine can end it.
    atLineStart_ = text.back() == '\n';
    if (requests) {
        // A record may hold part of a request; it is read once its line ends.
        if (atLineStart_)
            deliver();
    } else {
        flushIfFull();
    }
}

void RiContext::flushIfFull()
{
    // Requests are read from whole lines only.
    if (!requests && output().size() >= flushThreshold)
        flush();
}

void RiContext::flush()
{
    if (requests) {
        deliver();
        return;
    }
    std::string& pending = output();
    if (sink.isOpen())
        sink.write(pending.data(), pending.size());
    pending.clear();
}

void RiContext::deliver()
{
    if (buffer_.empty())
        return;
    // The text is moved out first: a request handler may make Ri calls.
    std::string text;
    // The swap leaves an empty buffer, so calls made by the handler start their own text and
    // cannot alter or deliver again what is being parsed.
    text.swap(buffer_);
    RibParser parser(text, "request");
    RibRequest request;
    size_t reported = 0;
    for (;;) {
        bool more = parser.next(request);
        // The parser's error list grows as it reads. The index keeps its place across requests, so
        // each error is reported once, before the request read in the same step is handed on.
        for (; reported < parser.errors().size(); ++reported)
            RiReport(RIE_BUG, RIE_ERROR, "written request cannot be read back: " + parser.errors()[reported]);
        if (!more)
            break;
        requests->request(request);
    }
}

// The new matrix is the left factor, so after Translate and then Scale a point is scaled first and
// translated second.
void RiContext::concatTransform(const RiMatrix& m)
{
    if (!inMotion || motionSamples == 0)
        transform = RiMultiply(m, transform);
}

void RiContext::setTransform(const RiMatrix& m)
{
    if (!inMotion || motionSamples == 0)
        transform = m;
}

void RiContext::trackOption(const std::string& scope, const std::string& name, const RtFloat* floats,
                            int floatCount, const char* const* strings, int stringCount)
{
    if (scope == "shutter" && name == "offset" && floats && floatCount >= 1) {
        options.shutterOffset = floats[0];
    } else if (scope == "searchpath" && (name == "procedural" || name == "archive") && strings && stringCount >= 1) {
        // Only the first string of the option is read. The new list is built apart from the old
        // one, since "&" may still need the old one at any position.
        std::vector<std::string>& previous = name == "procedural" ? options.proceduralPath : options.archivePath;
        // Directories are separated by ":" (";" on Windows, where ":" follows a
        // drive letter); "&" stands for the previous path
        // and "@" for the default one, which is empty here.
        std::vector<std::string> path;
        std::string text = strings[0] ? strings[0] : "";
        size_t start = 0;
        // With ":" as separator and a previous path of "old", "lib:@:&" gives "lib", "old". An
        // empty string makes one pass that adds nothing, so it clears the path.
        while (start <= text.size()) {
            size_t end = text.find(motefall_system::pathListSeparator, start);
            if (end == std::string::npos)
                end = text.size();
            std::string dir = text.substr(start, end - start);
            if (dir == "&")
                path.insert(path.end(), previous.begin(), previous.end());
            else if (!dir.empty() && dir != "@")
                path.push_back(dir);
            start = end + 1;
        }
        previous = std::move(path);
    }
}

bool RiResolveParameter(RiContext& context, const char* call, const std::string& scope,
                        const RibClassSizes& sizes, const char* token, const void* values, int index,
                        RibDeclaration& decl, size_t& count)
{
    if (!token) {
        RiReport(RIE_BADTOKEN, RIE_ERROR, std::string(call) + ": parameter " + std::to_string(index) +
                                              " has a null token");
        return false;
    }
    // Only parameters without a name space get this check of inline declarations; it does not stop
    // the parameter from being resolved.
    if (scope.empty())
        RiCheckInlineDeclaration(context, call, token);
    std::string reason;
    if (!context.declarations.resolve(token, scope, decl, reason)) {
        RiReport(RIE_BADTOKEN, RIE_ERROR, std::string(call) + ": \"" + token + "\": " + reason);
        return false;
    }
    if (!values) {
        RiReport(RIE_MISSINGDATA, RIE_ERROR, std::string(call) + ": \"" + token + "\" has no values");
        return false;
    }
    // Elements for the storage class times components per element: a vertex point on 100 points
    // needs 100 * 3 = 300 floats. The caller's array must hold that many, as its length cannot be
    // checked.
    count = size_t(sizes.of(decl.storage)) * size_t(decl.componentsPerElement());
    return true;
}

void RiAppendParameters(RiContext& context, std::string& line, const char* call,
                        const std::string& scope, const RibClassSizes& sizes, RtInt n,
                        RtToken tokens[], RtPointer parms[], bool isOption)
{
    for (RtInt i = 0; i < n; ++i) {
        const char* token = tokens ? tokens[i] : nullptr;
        const void* values = parms ? parms[i] : nullptr;
        RibDeclaration decl;
        size_t count = 0;
        // A rejected parameter is skipped before any of its text is written, so the rest of the
        // request stays well formed.
        if (!RiResolveParameter(context, call, scope, sizes, token, values, int(i), decl, count))
            continue;
        line += " ";
        // The token goes out as the caller gave it, with any inline declaration, so that a reader
        // of the output can resolve it too.
        RibAppendString(line, token, std::strlen(token));
        line += " ";
        switch (decl.type) {
        case RibType::Integer:
            context.appendIntArray(static_cast<const int*>(values), count);
            break;
        case RibType::String: {
            const char* const* strings = static_cast<const char* const*>(values);
            RibAppendStringArray(line, strings, count);
            if (isOption)
                context.trackOption(scope, decl.name, nullptr, 0, strings, int(count));
            break;
        }
        // All remaining types are stored as floats and written alike, but only plain floats are
        // recorded as option values.
        default: {
            const float* floats = static_cast<const float*>(values);
            context.appendFloatArray(floats, count);
            if (isOption && decl.type == RibType::Float)
                context.trackOption(scope, decl.name, static_cast<const float*>(values), int(count),
                                    nullptr, 0);
            break;
        }
        }
    }
}

const char* RiBlockName(RiContext::Block block)
{
    return blockName(block);
}

void RiWriteNamed(const char* call, const char* request, RtToken name, RtInt n, RtToken tokens[],
                  RtPointer parms[], bool scoped, bool isOption)
{
    RiContext* context = RiContextFor(call);
    if (!context)
        return;
    if (!name) {
        RiReport(RIE_MISSINGDATA, RIE_ERROR, std::string(call) + ": no name");
        return;
    }
    std::string& line = context->beginLine();
    line += request;
    line += ' ';
    RibAppendString(line, name, std::strlen(name));
    // Parameters that fail their checks are left out, yet the request is still written with its
    // name and whatever remains.
    RiAppendParameters(*context, line, call, scoped ? name : "", RibClassSizes(), n, tokens, parms,
                       isOption);
    context->endLine();
}

// Writes bare numbers without brackets, as in "Translate 1 2 3"; values may be null when count is
// 0.
void RiWriteFloats(const char* call, const char* request, const RtFloat* values, int count)
{
    RiContext* context = RiContextFor(call);
    if (!context)
        return;
    std::string& line = context->beginLine();
    line += request;
    for (int i = 0; i < count; ++i) {
        line += ' ';
        RibAppendFloat(line, values[i]);
    }
    context->endLine();
}
