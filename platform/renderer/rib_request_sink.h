// Where a context's requests go instead of RIB text: a program that takes the
// scene in (a previewer, say) opens its context with RiBeginWithSink and is
// handed every request in order, procedurals expanded, the same requests the
// RIB writer would write.
#ifndef RIB_REQUEST_SINK_H
#define RIB_REQUEST_SINK_H

#include "rib_request.h"

class RibRequestSink {
public:
    virtual ~RibRequestSink() = default;
    // The request is valid during the call only.
    virtual void request(const RibRequest& request) = 0;
};

// Opens the context (as RiBegin does) with its requests sent to sink, which
// must outlive RiEnd.
void RiBeginWithSink(RibRequestSink& sink);

#endif
