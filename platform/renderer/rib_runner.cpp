// Dispatch of parsed RIB requests to the Ri calls, or to the writer unchanged.
#include "rib_runner.h"

#include "ri_context.h"
#include "rib_archive.h"
#include "rib_emission.h"
#include "rib_format.h"
#include "rib_variable_check.h"

#include <cstdio>
#include <functional>
#include <unordered_map>

namespace {

// Turns each parsed request into work on the current context. RibRunRequest looks the name up in
// the handler table: a handler checks the arguments and makes the matching Ri call, and a name
// without a handler goes to writeUnchanged, which does its checks and tracking and then passes the
// request to the context's sink or writer. A request whose arguments a handler refuses is reported
// and dropped. Whether archives and procedurals are expanded or written as read depends on
// settings, which RibSetRunSettings has to fill before the run.
RibRunSettings settings;

// Requests whose parameters are primitive variables, checked against the standard declarations.
bool isPrimitive(const std::string& name)
{
    static const char* const primitives[] = {
        "Points", "Curves", "Polygon", "GeneralPolygon", "PointsPolygons", "PointsGeneralPolygons", "Patch",
        "PatchMesh", "NuPatch", "SubdivisionMesh", "HierarchicalSubdivisionMesh", "Sphere", "Cone", "Cylinder",
        "Hyperboloid", "Paraboloid", "Disk", "Torus", "Blobby"};
    for (const char* primitive : primitives)
        if (name == primitive)
            return true;
    return false;
}

// The name and ": " come first because reportWithLocation looks for that prefix, so as not to
// print the name twice.
void report(const RibRequest& request, const std::string& what)
{
    RiReport(RIE_SYNTAX, RIE_ERROR, request.name + ": " + what);
}

// Flattens the arguments into one list, so Translate 1 2 3 and Translate [1 2 3] both give three
// values. A string argument makes it fail, and out may then hold the numbers before it. No
// arguments give true and an empty list, so callers check the count themselves.
bool numbers(const RibRequest& request, std::vector<float>& out)
{
    out.clear();
    for (const RibValue& arg : request.args) {
        if (arg.isString())
            return false;
        out.insert(out.end(), arg.floats.begin(), arg.floats.end());
    }
    return true;
}

bool noArguments(const RibRequest& request)
{
    if (request.args.empty() && request.params.empty())
        return true;
    report(request, "takes no arguments");
    return false;
}

// Shows a Points request read from RIB to the context's observer, as RiPointsV would.
void observePoints(RiContext& context, const RibRequest& request)
{
    // Without a numeric P there is no point count to give, so the observer is not called.
    const RibParameter* position = request.find("P");
    if (!position || position->value.isString())
        return;
    // These arrays point into the request's own strings and numbers, so they are good only while
    // the request lives.
    std::vector<RtToken> tokens;
    std::vector<RtPointer> parms;
    std::vector<std::vector<const char*>> strings(request.params.size());
    for (size_t i = 0; i < request.params.size(); ++i) {
        const RibParameter& param = request.params[i];
        tokens.push_back(const_cast<RtToken>(param.token.c_str()));
        // The C string pointers are all added before data() is taken, since a later push_back
        // could move the array.
        if (param.value.isString()) {
            for (const std::string& s : param.value.strings)
                strings[i].push_back(s.c_str());
            parms.push_back(strings[i].data());
        } else {
            parms.push_back(const_cast<float*>(param.value.floats.data()));
        }
    }
    // P has three floats to a point: 12 floats give 4 points, and the division drops a remainder.
    context.pointsObserver(RtInt(position->value.floats.size() / 3), RtInt(tokens.size()), tokens.data(), parms.data());
}

void writeUnchanged(const RibRequest& request)
{
    RiContext* context = RiContextFor(request.name.c_str());
    if (!context)
        return;
    if (isPrimitive(request.name))
        for (const RibParameter& param : request.params)
            RiCheckInlineDeclaration(*context, request.name.c_str(), param.token);
    if (request.name == "Points" && context->pointsObserver)
        observePoints(*context, request);
    // An Option is recorded in the context as well as passed on. For Option "searchpath" "string
    // archive" ["a"] the scope is searchpath and the name archive once the token resolves; a token
    // that does not resolve is recorded as written.
    if (request.name == "Option" && !request.args.empty() && request.args[0].kind == RibValue::String) {
        const std::string& scope = request.args[0].strings[0];
        for (const RibParameter& param : request.params) {
            RibDeclaration decl;
            std::string reason;
            std::string name = context->declarations.resolve(param.token, scope, decl, reason) ? decl.name
                                                                                              : param.token;
            std::vector<const char*> strings;
            for (const std::string& s : param.value.strings)
                strings.push_back(s.c_str());
            context->trackOption(scope, name, param.value.floats.data(), int(param.value.floats.size()),
                                 strings.data(), int(strings.size()));
        }
    }
    // A sink takes the place of the text output, hence the early return. Inside a motion block the
    // request counts as one sample, added before the sink sees it.
    if (context->requests) {
        if (context->inMotion)
            ++context->motionSamples;
        context->requests->request(request);
        return;
    }
    context->writeRequest(request);
}

std::string counted(long long n, const char* what)
{
    return std::to_string(n) + " " + what + (n == 1 ? "" : "s");
}

// Runs `expand` (what the procedural `name` turns into) with the checks and statistics asked for.
template <class Expand>
void expandWatched(const RibRequest& request, const std::string& name, const RtBound bound, Expand expand)
{
    RiContext* context = RiCurrentContext();
    if (!context || (!settings.checkBounds && !settings.stats)) {
        expand();
        return;
    }
    // The watch has to exist before expand runs, and it is read only after expand returns, when
    // the counts are complete.
    RibEmissionWatch watch(*context, bound);
    expand();
    const long long outside = watch.pointsOutside();
    if (settings.checkBounds && outside > 0)
        RiReport(RIE_RANGE, RIE_WARNING,
                 request.name + ": " + std::to_string(outside) + " of " + std::to_string(watch.points()) +
                     " points lie outside the bound " + RibBoundText(bound) + "; what it emitted spans " +
                     RibBoundText(watch.extent()));
    if (settings.stats) {
        char seconds[32];
        std::snprintf(seconds, sizeof seconds, "%.3f s", watch.seconds());
        RiReport(RIE_NOERROR, RIE_INFO,
                 request.name + ": \"" + name + "\": " + seconds + ", " + counted(watch.primitives(), "primitive") +
                     ", " + counted(watch.points(), "point"));
    }
}

// Writes bound only on success, so callers must not use it after false. A single number fails, as
// does an array of 5 or 7.
bool readBound(const RibValue& value, RtBound bound)
{
    if (value.isString() || value.floats.size() != 6)
        return false;
    std::copy(value.floats.begin(), value.floats.end(), bound);
    return true;
}

void runDelayedReadArchive(const RibRequest& request)
{
    const std::vector<RibValue>& a = request.args;
    RtBound bound;
    // The size test comes first because a[1] and a[2] exist only when it passes; readBound comes
    // last and fills bound.
    if (a.size() != 3 || a[1].kind != RibValue::StringArray || a[1].strings.size() != 1 || !readBound(a[2], bound)) {
        report(request, "\"DelayedReadArchive\" expects [\"archive\"] and a bound of 6 numbers");
        return;
    }
    // The archive's requests cannot change the state around the procedural.
    RiAttributeBegin();
    expandWatched(request, a[1].strings[0], bound, [&] { RibReadArchive(a[1].strings[0], request.name); });
    RiAttributeEnd();
}

void runProcedural(const RibRequest& request)
{
    const std::vector<RibValue>& a = request.args;
    // With followArchives off this test fails, and DelayedReadArchive falls through to the next
    // one, which writes unchanged whatever is not DynamicLoad.
    if (settings.followArchives && !a.empty() && a[0].kind == RibValue::String &&
        a[0].strings[0] == "DelayedReadArchive") {
        runDelayedReadArchive(request);
        return;
    }
    if (a.empty() || a[0].kind != RibValue::String || a[0].strings[0] != "DynamicLoad") {
        writeUnchanged(request);
        return;
    }
    RtBound bound;
    // The library name is required and the parameter string optional, so one or two strings pass.
    if (a.size() != 3 || a[1].kind != RibValue::StringArray || a[1].strings.empty() ||
        a[1].strings.size() > 2 || !readBound(a[2], bound)) {
        report(request, "\"DynamicLoad\" expects [\"library\" \"parameters\"] and a bound of 6 numbers");
        return;
    }
    // RtString is a writable char pointer, so the strings are copied out of the const request. The
    // copies live until the expansion has returned.
    std::string name = a[1].strings[0];
    std::string params = a[1].strings.size() > 1 ? a[1].strings[1] : "";
    RtString data[2] = {&name[0], &params[0]};
    expandWatched(request, name, bound, [&] { RiProcedural(data, bound, RiProcDynamicLoad, nullptr); });
}

void runReadArchive(const RibRequest& request)
{
    // Tested before the arguments, so an ill-formed request is also written as it was read.
    if (!settings.followArchives) {
        writeUnchanged(request);
        return;
    }
    if (request.args.size() != 1 || request.args[0].kind != RibValue::String) {
        report(request, "expects an archive name");
        return;
    }
    // There is no attribute block here, unlike for DelayedReadArchive: what the archive sets stays
    // in force for the requests after it.
    RibReadArchive(request.args[0].strings[0], request.name);
}

// A transform request with `count` numbers (a bare list or one array), run through its Ri call so
// that the current transform is tracked.
template <class Call>
void runTransform(const RibRequest& request, size_t count, Call call)
{
    std::vector<float> values;
    // numbers fills values, so it has to run before the size is tested. Scale [2 2] gives 2 values
    // where 3 are wanted and is reported without making the call.
    if (!numbers(request, values) || values.size() != count || !request.params.empty()) {
        report(request, "expects " + std::to_string(count) + " numbers");
        return;
    }
    call(values.data());
}

void runMatrix(const RibRequest& request, void (*call)(RtMatrix))
{
    runTransform(request, 16, [call](const float* v) {
        // The 16 numbers fill the matrix row by row: the fourth goes to m[0][3] and the fifth to
        // m[1][0].
        RtMatrix m;
        std::copy(v, v + 16, &m[0][0]);
        call(m);
    });
}

using Handler = std::function<void(const RibRequest&)>;

const std::unordered_map<std::string, Handler>& handlers()
{
    // Built once, on the first lookup. The two comment entries pass their text through "%s", so
    // that a percent sign in a scene's comment is not taken for a format.
    static const std::unordered_map<std::string, Handler> table = {
        {"WorldBegin", [](const RibRequest& r) { if (noArguments(r)) RiWorldBegin(); }},
        {"WorldEnd", [](const RibRequest& r) { if (noArguments(r)) RiWorldEnd(); }},
        {"AttributeBegin", [](const RibRequest& r) { if (noArguments(r)) RiAttributeBegin(); }},
        {"AttributeEnd", [](const RibRequest& r) { if (noArguments(r)) RiAttributeEnd(); }},
        {"TransformBegin", [](const RibRequest& r) { if (noArguments(r)) RiTransformBegin(); }},
        {"TransformEnd", [](const RibRequest& r) { if (noArguments(r)) RiTransformEnd(); }},
        {"FrameEnd", [](const RibRequest& r) { if (noArguments(r)) RiFrameEnd(); }},
        {"MotionEnd", [](const RibRequest& r) { if (noArguments(r)) RiMotionEnd(); }},
        {"FrameBegin",
         [](const RibRequest& r) {
             // ints is filled only when integral is true, so that test has to pass before ints[0]
             // is read: FrameBegin 1 is accepted, FrameBegin 1.0 is reported.
             if (r.args.size() != 1 || r.args[0].kind != RibValue::Number || !r.args[0].integral || !r.params.empty())
                 report(r, "expects one integer frame number");
             else
                 RiFrameBegin(r.args[0].ints[0]);
         }},
        {"MotionBegin",
         [](const RibRequest& r) {
             std::vector<float> times;
             if (!numbers(r, times) || times.empty() || !r.params.empty())
                 report(r, "expects the sample times");
             else
                 RiMotionBeginV(RtInt(times.size()), times.data());
         }},
        {"Shutter",
         [](const RibRequest& r) {
             std::vector<float> times;
             if (!numbers(r, times) || times.size() != 2 || !r.params.empty())
                 report(r, "expects two numbers");
             else
                 RiShutter(times[0], times[1]);
         }},
        {"Declare",
         [](const RibRequest& r) {
             if (r.args.size() != 2 || r.args[0].kind != RibValue::String || r.args[1].kind != RibValue::String) {
                 report(r, "expects a name and a declaration");
                 return;
             }
             std::string name = r.args[0].strings[0], decl = r.args[1].strings[0];
             RiDeclare(&name[0], &decl[0]);
         }},
        {"Identity", [](const RibRequest& r) { if (noArguments(r)) RiIdentity(); }},
        {"Translate", [](const RibRequest& r) { runTransform(r, 3, [](const float* v) { RiTranslate(v[0], v[1], v[2]); }); }},
        {"Rotate", [](const RibRequest& r) { runTransform(r, 4, [](const float* v) { RiRotate(v[0], v[1], v[2], v[3]); }); }},
        {"Scale", [](const RibRequest& r) { runTransform(r, 3, [](const float* v) { RiScale(v[0], v[1], v[2]); }); }},
        {"ConcatTransform", [](const RibRequest& r) { runMatrix(r, RiConcatTransform); }},
        {"Transform", [](const RibRequest& r) { runMatrix(r, RiTransform); }},
        {"Procedural", runProcedural},
        {"ReadArchive", runReadArchive},
        {"#", [](const RibRequest& r) { RiArchiveRecord(RI_COMMENT, const_cast<char*>("%s"), r.text.c_str()); }},
        {"##", [](const RibRequest& r) { RiArchiveRecord(RI_STRUCTURE, const_cast<char*>("%s"), r.text.c_str()); }},
    };
    return table;
}

} // namespace

// Option, the primitives and other names outside the table take the second branch, so an unknown
// name is written and not refused here.
void RibRunRequest(const RibRequest& request)
{
    auto handler = handlers().find(request.name);
    if (handler != handlers().end())
        handler->second(request);
    else
        writeUnchanged(request);
}

void RibSetRunSettings(const RibRunSettings& newSettings)
{
    settings = newSettings;
}

const RibRunSettings& RibCurrentRunSettings()
{
    return settings;
}
