// MArgList: the invocation's words as strings; numbers are converted on request.
#include <maya/MArgList.h>

namespace {

// Shared by the typed getters, so a bad index gives the same status whichever type was asked for.
MStatus outOfRange() { return MStatus(MStatus::kInvalidParameter, "MArgList: index out of range"); }

void report(MStatus* out, const MStatus& status)
{
    // Callers may pass null when they do not want the status.
    if (out)
        *out = status;
}

}  // namespace

unsigned int MArgList::length(MStatus* ReturnStatus) const
{
    report(ReturnStatus, MStatus::kSuccess);
    return static_cast<unsigned int>(args_.size());
}

MString MArgList::asString(unsigned int index, MStatus* ReturnStatus) const
{
    if (index >= args_.size()) {
        report(ReturnStatus, outOfRange());
        return MString();
    }
    report(ReturnStatus, MStatus::kSuccess);
    return args_[index];
}

double MArgList::asDouble(unsigned int index, MStatus* ReturnStatus) const
{
    // The index is tested first, so args_[index] is never evaluated out of range; the same test
    // then picks which of the two messages is reported.
    if (index >= args_.size() || !args_[index].isDouble()) {
        report(ReturnStatus, index >= args_.size() ? outOfRange()
                                                   : MStatus(MStatus::kInvalidParameter, "MArgList: not a number"));
        return 0.0;
    }
    report(ReturnStatus, MStatus::kSuccess);
    return args_[index].asDouble();
}

int MArgList::asInt(unsigned int index, MStatus* ReturnStatus) const
{
    // Conversion happens only after isInt() has accepted the word. The 0 returned on failure is
    // also a legal value, so only the status tells them apart.
    if (index >= args_.size() || !args_[index].isInt()) {
        report(ReturnStatus, index >= args_.size() ? outOfRange()
                                                   : MStatus(MStatus::kInvalidParameter, "MArgList: not an integer"));
        return 0;
    }
    report(ReturnStatus, MStatus::kSuccess);
    return args_[index].asInt();
}

bool MArgList::asBool(unsigned int index, MStatus* ReturnStatus) const
{
    if (index >= args_.size()) {
        report(ReturnStatus, outOfRange());
        return false;
    }
    // Lower-casing first makes "On" and "TRUE" match the lists below.
    const MString word = args_[index].toLowerCase();
    if (word == "true" || word == "on" || word == "yes" || word == "1") {
        report(ReturnStatus, MStatus::kSuccess);
        return true;
    }
    if (word == "false" || word == "off" || word == "no" || word == "0") {
        report(ReturnStatus, MStatus::kSuccess);
        return false;
    }
    // A word in neither list, such as "2" or an empty one, also returns false, but with
    // kInvalidParameter.
    report(ReturnStatus, MStatus(MStatus::kInvalidParameter, "MArgList: not a boolean"));
    return false;
}

MStatus MArgList::addArg(const MString& arg)
{
    args_.push_back(arg);
    return MStatus::kSuccess;
}

MStatus MArgList::addArg(const char* arg) { return addArg(MString(arg)); }

MStatus MArgList::addArg(double arg)
{
    MString text;
    // Numbers are stored as text, so asDouble() can recover only the digits that MString's +=
    // writes.
    text += arg;
    return addArg(text);
}

MStatus MArgList::addArg(int arg)
{
    MString text;
    text += arg;
    return addArg(text);
}

// Stored as words that asBool() accepts, so a bool survives the round trip.
MStatus MArgList::addArg(bool arg) { return addArg(MString(arg ? "true" : "false")); }
