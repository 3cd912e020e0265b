// Helpers of the renderer tests.
#include "ri_test_support.h"
#include "rib_format.h"

#include "../../support/test_process.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

// RiErrorHandler takes a plain function without user data, so the messages go to one list shared
// by all CapturedErrors objects.
std::vector<std::string> captured;

RtVoid captureHandler(RtInt, RtInt, char* message)
{
    // Building a std::string from a null pointer is undefined, so a null message is kept as an
    // empty one.
    captured.push_back(message ? message : "");
}

} // namespace

ScratchDir::ScratchDir() : path_(test_process::MakeScratchFolder("ri_test_"))
{
    // A constructor cannot use the ASSERT macros, which return from the function, so the failure
    // is recorded and the test runs on with an empty path.
    if (path_.empty())
        ADD_FAILURE() << "cannot create a scratch directory";
}

ScratchDir::~ScratchDir()
{
    // The overload with an error code does not throw when removal fails; an exception leaving a
    // destructor would end the test program.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

CapturedErrors::CapturedErrors()
{
    captured.clear();
    RiErrorHandler(captureHandler);
}

CapturedErrors::~CapturedErrors()
{
    // Sets the printing handler, not the one that was active before, so two of these objects must
    // not overlap.
    RiErrorHandler(RiErrorPrint);
}

const std::vector<std::string>& CapturedErrors::messages() const
{
    // A reference to the shared list: creating the next CapturedErrors empties it.
    return captured;
}

bool CapturedErrors::contains(const std::string& text) const
{
    for (const std::string& m : captured)
        if (m.find(text) != std::string::npos)
            return true;
    return false;
}

// Runs `calls` inside a context of its own, so they must not open or close one. RiEnd comes before
// the parse because the file has to be finished first. A parse failure fails the test but still
// returns the requests that were read.
std::vector<RibRequest> writeAndRead(const std::string& path, const std::function<void()>& calls)
{
    RiBegin(const_cast<RtToken>(path.c_str()));
    calls();
    RiEnd();
    std::vector<RibRequest> requests;
    std::vector<std::string> errors;
    bool ok = RibParseFile(path, requests, errors);
    EXPECT_TRUE(ok) << (errors.empty() ? std::string() : errors.front());
    return requests;
}

std::string canonical(const std::vector<RibRequest>& requests)
{
    std::string text;
    for (const RibRequest& r : requests) {
        RibAppendRequest(text, r);
        text += '\n';
    }
    return text;
}

// The pointers refer to elements of `requests`, which must outlive the result and stay unmodified;
// do not pass a temporary.
std::vector<const RibRequest*> requestsNamed(const std::vector<RibRequest>& requests, const std::string& name)
{
    std::vector<const RibRequest*> out;
    for (const RibRequest& r : requests)
        if (r.name == name)
            out.push_back(&r);
    return out;
}

void writeFile(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

int runCommand(const std::string& command, const std::string& stdoutPath, const std::string& stderrPath)
{
    using test_process::Quote;
    // Only the two paths are quoted; `command` goes to the shell as it is, so callers quote its
    // parts themselves.
    return test_process::Run(command + " >" + Quote(stdoutPath) + " 2>" + Quote(stderrPath));
}

#if defined(_WIN32)
const std::string librarySuffix = ".dll";
std::string missingLibrary(const std::string& name) { return name + librarySuffix + ": "; }
#else
const std::string librarySuffix = ".so";
std::string missingLibrary(const std::string& name)
{
    // This is the wording of the Linux loader. The Windows variant stops after the colon and
    // leaves the reason open.
    return name + librarySuffix + ": cannot open shared object file";
}
#endif

std::string canonicalRequests(const std::vector<RibRequest>& requests)
{
    std::string text;
    for (const RibRequest& r : requests) {
        RibAppendRequest(text, r);
        text += '\n';
    }
    return text;
}

// Turns text with hex sections in angle brackets into bytes: "a<0a ff>b" gives 'a', 0x0a, 0xff,
// 'b'. The brackets themselves are never output, and spaces are skipped only between them.
std::string hexBytes(const std::string& notation)
{
    std::string bytes;
    bool inHex = false;
    for (size_t i = 0; i < notation.size(); ++i) {
        char c = notation[i];
        if (c == '<' || c == '>') {
            inHex = c == '<';
        } else if (!inHex) {
            bytes.push_back(c);
        } else if (c != ' ') {
            bytes.push_back(char(std::stoi(notation.substr(i, 2), nullptr, 16)));
            // Steps over the second digit of the pair; the loop's own increment covers the first.
            ++i;
        }
    }
    return bytes;
}
