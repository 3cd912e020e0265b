// Dispatch of parsed RIB requests to the Ri calls, or to the writer unchanged.
#include "rib_runner.h"

#include "ri_context.h"

#include <functional>
#include <unordered_map>

namespace {

void report(const RibRequest& request, const std::string& what)
{
    RiReport(RIE_SYNTAX, RIE_ERROR, request.name + ": " + what);
}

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

void writeUnchanged(const RibRequest& request)
{
    RiContext* context = RiContextFor(request.name.c_str());
    if (!context)
        return;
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
    context->writeRequest(request);
}

void runProcedural(const RibRequest& request)
{
    const std::vector<RibValue>& a = request.args;
    if (a.empty() || a[0].kind != RibValue::String || a[0].strings[0] != "DynamicLoad") {
        writeUnchanged(request);
        return;
    }
    if (a.size() != 3 || a[1].kind != RibValue::StringArray || a[1].strings.empty() ||
        a[1].strings.size() > 2 || a[2].isString() || a[2].floats.size() != 6) {
        report(request, "\"DynamicLoad\" expects [\"library\" \"parameters\"] and a bound of 6 numbers");
        return;
    }
    std::string name = a[1].strings[0];
    std::string params = a[1].strings.size() > 1 ? a[1].strings[1] : "";
    RtString data[2] = {&name[0], &params[0]};
    RtBound bound;
    std::copy(a[2].floats.begin(), a[2].floats.end(), bound);
    RiProcedural(data, bound, RiProcDynamicLoad, nullptr);
}

using Handler = std::function<void(const RibRequest&)>;

const std::unordered_map<std::string, Handler>& handlers()
{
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
        {"Procedural", runProcedural},
        {"#", [](const RibRequest& r) { RiArchiveRecord(RI_COMMENT, const_cast<char*>("%s"), r.text.c_str()); }},
        {"##", [](const RibRequest& r) { RiArchiveRecord(RI_STRUCTURE, const_cast<char*>("%s"), r.text.c_str()); }},
    };
    return table;
}

} // namespace

void RibRunRequest(const RibRequest& request)
{
    auto handler = handlers().find(request.name);
    if (handler != handlers().end())
        handler->second(request);
    else
        writeUnchanged(request);
}

void RibSetSourceDirectory(const std::string& directory)
{
    if (RiContext* context = RiCurrentContext())
        context->sourceDirectory = directory;
}
