// MStatus: the result of a host API call, a status code and an error text.
#ifndef MAYA_MSTATUS_H
#define MAYA_MSTATUS_H

#include <maya/MString.h>

class FND_EXPORT MStatus {
public:
    enum MStatusCode {
        kSuccess = 0,
        kFailure,
        kInsufficientMemory,
        kInvalidParameter,
        kLicenseFailure,
        kUnknownParameter,
        kNotImplemented,
        kNotFound,
        kEndOfFile
    };

    MStatus();  // kSuccess
    MStatus(MStatusCode code);
    MStatus(MStatusCode code, const MString& errorString);

    bool error() const;
    operator bool() const;  // true on success
    bool operator==(const MStatus& other) const;
    bool operator==(MStatusCode code) const;
    bool operator!=(const MStatus& other) const;
    bool operator!=(MStatusCode code) const;

    MStatusCode statusCode() const;
    // The error text: the one set with the status, else the code's description.
    MString errorString() const;
    void clear();  // back to kSuccess

    // Writes "<text>: <errorString>" and a newline to the host's error stream,
    // the text unchanged (a newline in it is written too).
    void perror(const char* text) const;
    void perror(const MString& text) const;

private:
    MStatusCode code_;
    MString errorString_;
};

#endif
