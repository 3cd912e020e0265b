// Runs requests read from RIB through the current RenderMan context: the
// requests the interface has calls for go through them (so options, shutter,
// declarations and motion blocks are tracked, and DynamicLoad procedurals are
// expanded in place); every other request is written as it was read.
#ifndef RIB_RUNNER_H
#define RIB_RUNNER_H

#include "rib_request.h"

#include <string>
#include <string_view>

// How the runner treats archives and procedurals; process-wide, set before a run.
struct RibRunSettings {
    // Expand ReadArchive and Procedural "DelayedReadArchive" in place (false: write them as read).
    bool followArchives = true;
    // Warn when what a procedural emits lies outside the bound the scene gave it.
    bool checkBounds = false;
    // Report per procedural the time it took and the primitives and points it emitted.
    bool stats = false;
};
void RibSetRunSettings(const RibRunSettings& settings);
const RibRunSettings& RibCurrentRunSettings();

// Where the request being run was read: the innermost archive's file and the request's line.
// The file is empty outside a run and while a syntax error (which names its own place) is reported.
struct RibLocation {
    std::string file;
    int line = 0;
    size_t offset = 0;    // of a request whose name was an encoded token
    bool encoded = false; // placed by byte offset rather than by line
    std::string request;
};
const RibLocation& RibCurrentLocation();

// Runs every request of `text`, read from `name` (a path, or "standard input" with an empty
// directory), whose folder `directory` is searched for archives and procedural libraries.
// Syntax errors are reported through the Ri error handler as errors.
void RibRunText(std::string_view text, const std::string& name, const std::string& directory);
// The folder of a file's path: "." for a bare name.
std::string RibDirectoryOf(const std::string& path);

// Needs an open context (RiBegin). Faults are reported through the Ri error
// handler, with messages that start with the request name.
void RibRunRequest(const RibRequest& request);

#endif
