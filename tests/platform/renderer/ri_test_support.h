// Helpers of the renderer tests: scratch directories, capturing the Ri error
// handler, writing through Ri calls and reading the RIB back.
#ifndef RI_TEST_SUPPORT_H
#define RI_TEST_SUPPORT_H

#include "ri.h"
#include "rib_parser.h"

#include <functional>
#include <string>
#include <vector>

// A fresh directory, removed with its contents at destruction.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// Collects the messages of the Ri error handler while alive.
class CapturedErrors {
public:
    CapturedErrors();
    ~CapturedErrors();
    const std::vector<std::string>& messages() const;
    bool contains(const std::string& text) const;
};

// Runs calls between RiBegin(path) and RiEnd() and parses the file; parse
// errors fail the calling test.
std::vector<RibRequest> writeAndRead(const std::string& path, const std::function<void()>& calls);

// The requests one per line as the writer formats them, for comparing meaning.
std::string canonical(const std::vector<RibRequest>& requests);

// The requests with the given name.
std::vector<const RibRequest*> requestsNamed(const std::vector<RibRequest>& requests, const std::string& name);

void writeFile(const std::string& path, const std::string& text);
std::string readFile(const std::string& path);

// The requests as our ASCII writer formats them, one per line.
std::string canonicalRequests(const std::vector<RibRequest>& requests);

// Bytes from text where "<...>" holds bytes in hex: "Sphere <80 01>".
std::string hexBytes(const std::string& notation);

// Runs a shell command; returns its exit status, with stdout and stderr in files.
int runCommand(const std::string& command, const std::string& stdoutPath, const std::string& stderrPath);

// How the system names a loadable library, and the start of the loader's
// reason when there is no such library ("name.so: cannot open shared object
// file", "name.dll: " and the system's message).
extern const std::string librarySuffix;
std::string missingLibrary(const std::string& name);

#endif
