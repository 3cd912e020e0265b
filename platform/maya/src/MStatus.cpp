// MStatus: a code plus an optional text; perror writes the caller's text and the error to stderr.
#include <maya/MStatus.h>

#include <cstdio>
#include <string>

namespace {

// The texts are literals and stay valid for good. A value outside the listed codes falls through
// to the last return.
const char* describe(MStatus::MStatusCode code)
{
    switch (code) {
    case MStatus::kSuccess: return "(kSuccess): Success";
    case MStatus::kFailure: return "(kFailure): Unexpected Internal Failure";
    case MStatus::kInsufficientMemory: return "(kInsufficientMemory): Insufficient Memory";
    case MStatus::kInvalidParameter: return "(kInvalidParameter): Invalid Parameter";
    case MStatus::kLicenseFailure: return "(kLicenseFailure): License Failure";
    case MStatus::kUnknownParameter: return "(kUnknownParameter): Unknown Parameter";
    case MStatus::kNotImplemented: return "(kNotImplemented): Not Implemented";
    case MStatus::kNotFound: return "(kNotFound): Not Found";
    case MStatus::kEndOfFile: return "(kEndOfFile): End of File";
    }
    return "(unknown status)";
}

}  // namespace

MStatus::MStatus() : code_(kSuccess) {}
// Implicit conversion from a code is what lets methods simply return MStatus::kSuccess.
MStatus::MStatus(MStatusCode code) : code_(code) {}
MStatus::MStatus(MStatusCode code, const MString& errorString) : code_(code), errorString_(errorString) {}

bool MStatus::error() const { return code_ != kSuccess; }
// True means success, the opposite of error().
MStatus::operator bool() const { return code_ == kSuccess; }
// Comparisons look at the code only, so two failures with different texts are equal.
bool MStatus::operator==(const MStatus& other) const { return code_ == other.code_; }
bool MStatus::operator==(MStatusCode code) const { return code_ == code; }
bool MStatus::operator!=(const MStatus& other) const { return code_ != other.code_; }
bool MStatus::operator!=(MStatusCode code) const { return code_ != code; }
MStatus::MStatusCode MStatus::statusCode() const { return code_; }

// The caller's own text wins. Without one the code's description is returned, for success as well,
// so a non-empty string does not mean an error.
MString MStatus::errorString() const
{
    if (errorString_.length())
        return errorString_;
    return MString(describe(code_));
}

void MStatus::clear()
{
    // Both parts are reset, as a text left behind would still come out of errorString().
    code_ = kSuccess;
    errorString_ = MString();
}

void MStatus::perror(const char* text) const
{
    // The caller's text goes out exactly as given, a newline in it included.
    std::string line = text ? text : "";
    // perror("load") with kNotFound and no text prints "load: (kNotFound): Not Found". The line is
    // built whole and written with one call, then flushed so that it shows at once.
    line += ": ";
    line += errorString().asChar();
    line += '\n';
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
}

void MStatus::perror(const MString& text) const { perror(text.asChar()); }
