// MArgParser: one command invocation's arguments, checked against its syntax.
#ifndef MAYA_MARGPARSER_H
#define MAYA_MARGPARSER_H

#include <maya/MArgList.h>
#include <maya/MStatus.h>
#include <maya/MString.h>
#include <maya/MStringArray.h>
#include <maya/MSyntax.h>

#include <vector>

// Parsing stops at the first fault; flags and objects read before it stay
// available, and the fault is shown through the host's error display.
class OPENMAYA_EXPORT MArgParser {
public:
    MArgParser() = default;
    MArgParser(const MSyntax& syntax, const MArgList& argList, MStatus* ReturnStatus = nullptr);
    virtual ~MArgParser() = default;

    // Flags by short or long name, with or without the leading dash.
    bool isFlagSet(const char* flag, MStatus* ReturnStatus = nullptr) const;
    unsigned int numberOfFlagsUsed() const;
    MStatus getFlagArgument(const char* flag, unsigned int index, double& result) const;
    MStatus getFlagArgument(const char* flag, unsigned int index, int& result) const;
    MStatus getFlagArgument(const char* flag, unsigned int index, unsigned int& result) const;
    MStatus getFlagArgument(const char* flag, unsigned int index, bool& result) const;
    MStatus getFlagArgument(const char* flag, unsigned int index, MString& result) const;
    MString flagArgumentString(const char* flag, unsigned int index, MStatus* ReturnStatus = nullptr) const;
    double flagArgumentDouble(const char* flag, unsigned int index, MStatus* ReturnStatus = nullptr) const;

    MStatus getObjects(MStringArray& result) const;
    bool isQuery(MStatus* ReturnStatus = nullptr) const;
    bool isEdit(MStatus* ReturnStatus = nullptr) const;

protected:
    // Records the fault, shows it once, and keeps the first one.
    void fail(MStatus::MStatusCode code, const MString& message);

    MSyntax syntax_;
    MStatus status_;
    std::vector<bool> flagSet_;                 // per syntax flag
    std::vector<std::vector<MString>> flagArgs_;  // per syntax flag
    MStringArray objects_;
    bool query_ = false;
    bool edit_ = false;

private:
    const MString* flagArgument(const char* flag, unsigned int index, MStatus& status) const;
    void parse(const MArgList& argList);
};

#endif
