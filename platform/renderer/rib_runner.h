// Runs requests read from RIB through the current RenderMan context: the
// requests the interface has calls for go through them (so options, shutter,
// declarations and motion blocks are tracked, and DynamicLoad procedurals are
// expanded in place); every other request is written as it was read.
#ifndef RIB_RUNNER_H
#define RIB_RUNNER_H

#include "rib_request.h"

#include <string>

// Needs an open context (RiBegin). Faults are reported through the Ri error
// handler, with messages that start with the request name.
void RibRunRequest(const RibRequest& request);

// The directory of the RIB file being read, searched for procedural libraries
// after the procedural search path; empty when reading standard input.
void RibSetSourceDirectory(const std::string& directory);

#endif
