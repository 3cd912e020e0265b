// Contexts whose requests go to a request sink, and primitives handed to it
// as values rather than as text.
#include "ri_context.h"

// Opens a context whose requests go to a sink object, and hands primitives to that sink as typed
// values. The context keeps only the sink's address, so the sink must outlive it. RiEnd later
// deletes the context but not the sink.
void RiBeginWithSink(RibRequestSink& sink)
{
    if (RiCurrentContext()) {
        RiReport(RIE_NESTING, RIE_ERROR, "RiBegin: a context is already open");
        return;
    }
    RiContext* context = new RiContext;
    context->requests = &sink;
    RiSetCurrentContext(context);
}

void RiSendPrimitive(RiContext& context, const char* call, const char* name, const RibClassSizes& sizes,
                     RtInt n, RtToken tokens[], RtPointer parms[])
{
    // Requests still held as text go out first, so that the sink sees them before this primitive.
    context.flush();
    // This path does not go through beginLine, so it has to count its own motion sample.
    if (context.inMotion)
        ++context.motionSamples;
    RibRequest request;
    request.name = name;
    for (RtInt i = 0; i < n; ++i) {
        const char* token = tokens ? tokens[i] : nullptr;
        const void* values = parms ? parms[i] : nullptr;
        RibDeclaration decl;
        size_t count = 0;
        // A parameter that cannot be resolved is left out, and the rest of the primitive is still
        // sent.
        if (!RiResolveParameter(context, call, "", sizes, token, values, int(i), decl, count))
            continue;
        RibParameter param;
        param.token = token;
        switch (decl.type) {
        case RibType::String: {
            const char* const* strings = static_cast<const char* const*>(values);
            std::vector<std::string> texts;
            // A null string becomes an empty one, so the array keeps its length and later entries
            // keep their places.
            for (size_t k = 0; k < count; ++k)
                texts.emplace_back(strings[k] ? strings[k] : "");
            param.value = RibValue::stringArray(std::move(texts));
            break;
        }
        case RibType::Integer: {
            const int* ints = static_cast<const int*>(values);
            param.value = RibValue::intArray(std::vector<int>(ints, ints + count));
            break;
        }
        // The remaining types are all read as floats, so count here is a number of floats.
        default: {
            const float* floats = static_cast<const float*>(values);
            param.value = RibValue::floatArray(std::vector<float>(floats, floats + count));
            break;
        }
        }
        request.params.push_back(std::move(param));
    }
    context.requests->request(request);
}
