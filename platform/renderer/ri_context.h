// The state of the one RenderMan context between RiBegin and RiEnd: output,
// open blocks, motion block, options the renderer answers about and
// declarations. Internal to the ri library.
#ifndef RI_CONTEXT_H
#define RI_CONTEXT_H

#include "ri.h"
#include "rib_declaration.h"
#include "rib_request_sink.h"
#include "rib_encoder.h"
#include "rib_sink.h"
#include "ri_transform.h"

#include <functional>
#include <map>
#include <set>
#include <memory>
#include <string>
#include <vector>

struct RiLoadedProcedural {
    void* handle = nullptr;
    std::string path;
    RtPointer (*convertParameters)(RtString) = nullptr;
    RtVoid (*subdivide)(RtPointer, RtFloat) = nullptr;
    RtVoid (*free)(RtPointer) = nullptr;
};

struct RiOptions {
    RtFloat shutter[2] = {0, 0};
    RtFloat shutterOffset = 0;
    std::vector<std::string> proceduralPath;
    std::vector<std::string> archivePath;
};

class RiContext {
public:
    enum Block { Frame, World, Attribute, Transform };

    RibSink sink;
    // When set, requests go here instead of to sink (RiBeginWithSink).
    RibRequestSink* requests = nullptr;
    RiOptions options;
    std::vector<RiOptions> savedOptions; // one per open frame
    RibDeclarations declarations;
    std::vector<Block> blocks;
    bool inMotion = false;
    int motionTimes = 0;
    int motionSamples = 0;
    std::map<std::string, RiLoadedProcedural> procedurals;
    std::string sourceDirectory;
    int proceduralDepth = 0;
    // The current transform, saved by every block and restored at its end. Inside a motion
    // block only the first sample counts.
    RiMatrix transform = RiIdentityMatrix();
    std::vector<RiMatrix> savedTransforms;
    void concatTransform(const RiMatrix& m);
    void setTransform(const RiMatrix& m);
    // Inline declarations already warned about in this context.
    std::set<std::string> warnedDeclarations;
    // Called by RiPointsV with its arguments before they are written, when set (bound checks and
    // statistics of the scene runner watch what procedurals emit through it).
    std::function<void(RtInt npoints, RtInt n, RtToken tokens[], RtPointer parms[])> pointsObserver;

    // Set for binary output: lines are then encoded as they end.
    std::unique_ptr<RibEncoder> encoder;

    // Starts a request line (indented by block depth, at most 16 levels) and returns the buffer to
    // append it to; endLine finishes it. A request inside a motion block counts
    // as one of its samples.
    std::string& beginLine(bool isSample = true);
    void endLine();
    // A whole request as it was read.
    void writeRequest(const RibRequest& request);
    // "[v0 v1 ...]" of a line being written, encoded straight from the values
    // in binary output.
    void appendFloatArray(const float* values, size_t count);
    void appendIntArray(const int* values, size_t count);
    // Text written as it is ("verbatim" records).
    void writeRaw(const std::string& text);
    void flush();
    // Flushes when enough text is pending, also in the middle of a line: a
    // primitive of millions of values is not held whole in memory.
    void flushIfFull();
    // Records an option value that RxOption or the procedural loader reads.
    void trackOption(const std::string& scope, const std::string& name, const RtFloat* floats,
                     int floatCount, const char* const* strings, int stringCount);

    ~RiContext();

private:
    // Hands the complete requests in the buffer to the request sink.
    void deliver();
    void encodePending();
    std::string& output() { return encoder ? encoded_ : buffer_; }

    std::string buffer_;  // the text of the line being written
    std::string encoded_; // binary output waiting to be written
    bool atLineStart_ = true;
};

// The encoding the next RiBegin writes, as chosen by Option "rib" "format"
// ["binary"] or ["ascii"] before it.
void RiSetNextEncodingBinary(bool binary);
bool RiNextEncodingIsBinary();

// The current context, or null outside RiBegin/RiEnd.
RiContext* RiCurrentContext();
void RiSetCurrentContext(RiContext* context);
// The current context; reports the call as a misuse and returns null outside one.
RiContext* RiContextFor(const char* call);

// Unloads the procedural libraries the context loaded.
void RiUnloadProcedurals(RiContext& context);

// Writes "<request> "name" params" for a call taking a name and a parameter
// list. scoped resolves the tokens in the name's own name space; isOption
// also records their values as options.
void RiWriteNamed(const char* call, const char* request, RtToken name, RtInt n, RtToken tokens[],
                  RtPointer parms[], bool scoped, bool isOption = false);
// Writes "<request> n0 n1 ..." for a call taking only floats.
void RiWriteFloats(const char* call, const char* request, const RtFloat* values, int count);

// Checks one parameter of a call: a token that is null, unknown or malformed,
// or without values, is reported with the call's name and false returned;
// otherwise decl holds its declaration and count its number of values.
bool RiResolveParameter(RiContext& context, const char* call, const std::string& scope,
                        const RibClassSizes& sizes, const char* token, const void* values, int index,
                        RibDeclaration& decl, size_t& count);

// Hands a primitive to the context's request sink as values, without text;
// parameters are checked as RiAppendParameters checks them.
void RiSendPrimitive(RiContext& context, const char* call, const char* name, const RibClassSizes& sizes,
                     RtInt n, RtToken tokens[], RtPointer parms[]);

// Reports through the installed error handler.
void RiReport(RtInt code, RtInt severity, const std::string& message);

// Appends " "token" [values]" for each parameter that can be sized; a token
// that is unknown, malformed or without values is reported with the call's
// name and left out. scope is the option or attribute name space, or empty.
void RiAppendParameters(RiContext& context, std::string& line, const char* call,
                        const std::string& scope, const RibClassSizes& sizes, RtInt n,
                        RtToken tokens[], RtPointer parms[], bool isOption = false);
// "WorldBegin" for World, and so on.
const char* RiBlockName(RiContext::Block block);

// RI error codes and severities.
enum {
    RIE_NOERROR = 0, RIE_NOMEM = 1, RIE_SYSTEM = 2, RIE_NOFILE = 3, RIE_BADFILE = 4,
    RIE_VERSION = 5, RIE_INCAPABLE = 11, RIE_UNIMPLEMENT = 12, RIE_LIMIT = 13, RIE_BUG = 14,
    RIE_NOTSTARTED = 23, RIE_NESTING = 24, RIE_NOTOPTIONS = 25, RIE_NOTATTRIBS = 26,
    RIE_NOTPRIMS = 27, RIE_ILLSTATE = 28, RIE_BADMOTION = 29, RIE_BADSOLID = 30,
    RIE_BADTOKEN = 41, RIE_RANGE = 42, RIE_CONSISTENCY = 43, RIE_BADHANDLE = 44,
    RIE_NOSHADER = 45, RIE_MISSINGDATA = 46, RIE_SYNTAX = 47, RIE_MATH = 61
};
enum { RIE_INFO = 0, RIE_WARNING = 1, RIE_ERROR = 2, RIE_SEVERE = 3 };

#endif
