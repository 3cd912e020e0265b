// The value a command invocation hands back to its caller.
#ifndef MAYA_MHOSTRESULT_H
#define MAYA_MHOSTRESULT_H

#include <maya/MString.h>
#include <maya/MStringArray.h>

class MHostResult {
public:
    enum Kind { kNone, kBool, kInt, kDouble, kString, kStringArray };

    void clear();
    void set(bool value);
    void set(int value);
    void set(double value);
    void set(const MString& value);
    void set(const MStringArray& value);
    // Turns the result into a string array and adds one element.
    void append(const MString& value);

    Kind kind() const { return kind_; }
    bool asBool() const { return bool_; }
    int asInt() const { return int_; }
    double asDouble() const { return double_; }
    const MString& asString() const { return string_; }
    const MStringArray& asStringArray() const { return array_; }
    // Text form: numbers and booleans as the command line writes them, arrays
    // joined by spaces, empty for no result.
    MString text() const;
    MStringArray textArray() const;

private:
    Kind kind_ = kNone;
    bool bool_ = false;
    int int_ = 0;
    double double_ = 0.0;
    MString string_;
    MStringArray array_;
};

#endif
