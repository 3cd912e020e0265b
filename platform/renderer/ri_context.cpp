// The RenderMan context, error reporting and parameter-list writing.
#include "ri_context.h"

#include "rib_format.h"

#include "motefall_system.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

RiContext* current = nullptr;
RtErrorHandler handler = RiErrorPrint;

constexpr size_t flushThreshold = 1 << 16;

const char* blockName(RiContext::Block block)
{
    switch (block) {
    case RiContext::Frame: return "FrameBegin";
    case RiContext::World: return "WorldBegin";
    case RiContext::Attribute: return "AttributeBegin";
    case RiContext::Transform: return "TransformBegin";
    }
    return "";
}

} // namespace

extern "C" {

RtErrorHandler RiErrorHandlerDefault = RiErrorPrint;

RtVoid RiErrorHandler(RtErrorHandler newHandler)
{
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
    std::fflush(stdout);
    std::fputs(line.c_str(), stderr);
}

RtVoid RiErrorAbort(RtInt code, RtInt severity, char* message)
{
    RiErrorPrint(code, severity, message);
    if (severity >= RIE_ERROR)
        std::exit(1);
}

} // extern "C"

void RiReport(RtInt code, RtInt severity, const std::string& message)
{
    std::string copy = message;
    handler(code, severity, copy.data());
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
    flush();
}

std::string& RiContext::beginLine(bool isSample)
{
    if (!atLineStart_)
        buffer_.push_back('\n');
    buffer_.append(2 * (blocks.size() + (inMotion ? 1 : 0)), ' ');
    if (inMotion && isSample)
        ++motionSamples;
    return buffer_;
}

void RiContext::endLine()
{
    buffer_.push_back('\n');
    atLineStart_ = true;
    if (buffer_.size() >= flushThreshold)
        flush();
}

void RiContext::writeRaw(const std::string& text)
{
    if (text.empty())
        return;
    buffer_ += text;
    atLineStart_ = text.back() == '\n';
    if (buffer_.size() >= flushThreshold)
        flush();
}

void RiContext::flushIfFull()
{
    if (buffer_.size() >= flushThreshold)
        flush();
}

void RiContext::flush()
{
    if (sink.isOpen())
        sink.write(buffer_.data(), buffer_.size());
    buffer_.clear();
}

void RiContext::trackOption(const std::string& scope, const std::string& name, const RtFloat* floats,
                            int floatCount, const char* const* strings, int stringCount)
{
    if (scope == "shutter" && name == "offset" && floats && floatCount >= 1) {
        options.shutterOffset = floats[0];
    } else if (scope == "searchpath" && name == "procedural" && strings && stringCount >= 1) {
        // Directories are separated by ":" (";" on Windows, where ":" follows a
        // drive letter); "&" stands for the previous path and "@" for the
        // default one, which is empty here.
        std::vector<std::string> path;
        std::string text = strings[0] ? strings[0] : "";
        size_t start = 0;
        while (start <= text.size()) {
            size_t end = text.find(motefall_system::pathListSeparator, start);
            if (end == std::string::npos)
                end = text.size();
            std::string dir = text.substr(start, end - start);
            if (dir == "&")
                path.insert(path.end(), options.proceduralPath.begin(), options.proceduralPath.end());
            else if (!dir.empty() && dir != "@")
                path.push_back(dir);
            start = end + 1;
        }
        options.proceduralPath = std::move(path);
    }
}

void RiAppendParameters(RiContext& context, std::string& line, const char* call,
                        const std::string& scope, const RibClassSizes& sizes, RtInt n,
                        RtToken tokens[], RtPointer parms[], bool isOption)
{
    for (RtInt i = 0; i < n; ++i) {
        const char* token = tokens ? tokens[i] : nullptr;
        if (!token) {
            RiReport(RIE_BADTOKEN, RIE_ERROR, std::string(call) + ": parameter " + std::to_string(i) +
                                                  " has a null token");
            continue;
        }
        RibDeclaration decl;
        std::string reason;
        if (!context.declarations.resolve(token, scope, decl, reason)) {
            RiReport(RIE_BADTOKEN, RIE_ERROR, std::string(call) + ": \"" + token + "\": " + reason);
            continue;
        }
        const void* values = parms ? parms[i] : nullptr;
        if (!values) {
            RiReport(RIE_MISSINGDATA, RIE_ERROR, std::string(call) + ": \"" + token + "\" has no values");
            continue;
        }
        size_t count = size_t(sizes.of(decl.storage)) * size_t(decl.componentsPerElement());
        line += " ";
        RibAppendString(line, token, std::strlen(token));
        line += " ";
        switch (decl.type) {
        case RibType::Integer:
            RibAppendIntArray(line, static_cast<const int*>(values), count);
            break;
        case RibType::String: {
            const char* const* strings = static_cast<const char* const*>(values);
            RibAppendStringArray(line, strings, count);
            if (isOption)
                context.trackOption(scope, decl.name, nullptr, 0, strings, int(count));
            break;
        }
        default: {
            const float* floats = static_cast<const float*>(values);
            constexpr size_t slice = 1 << 14;
            line += '[';
            for (size_t start = 0; start < count; start += slice) {
                RibAppendFloats(line, floats + start, std::min(slice, count - start), start > 0);
                context.flushIfFull();
            }
            line += ']';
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
    RiAppendParameters(*context, line, call, scoped ? name : "", RibClassSizes(), n, tokens, parms,
                       isOption);
    context->endLine();
}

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
