// MArgList: the words of one command invocation after its name, in order.
#ifndef MAYA_MARGLIST_H
#define MAYA_MARGLIST_H

#include <maya/MStatus.h>
#include <maya/MString.h>

#include <vector>

class OPENMAYA_EXPORT MArgList {
public:
    MArgList() = default;

    unsigned int length(MStatus* ReturnStatus = nullptr) const;
    MString asString(unsigned int index, MStatus* ReturnStatus = nullptr) const;
    double asDouble(unsigned int index, MStatus* ReturnStatus = nullptr) const;
    int asInt(unsigned int index, MStatus* ReturnStatus = nullptr) const;
    bool asBool(unsigned int index, MStatus* ReturnStatus = nullptr) const;

    MStatus addArg(const MString& arg);
    // A literal is a word (without this, "-flag" would convert to bool).
    MStatus addArg(const char* arg);
    MStatus addArg(double arg);
    MStatus addArg(int arg);
    MStatus addArg(bool arg);

private:
    std::vector<MString> args_;
};

#endif
