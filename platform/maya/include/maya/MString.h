// MString: the host's byte string, NUL-terminated on request through asChar().
#ifndef MAYA_MSTRING_H
#define MAYA_MSTRING_H

#include <maya/MTypes.h>

#include <iosfwd>
#include <string>

class FND_EXPORT MString {
public:
    MString() = default;
    MString(const char* text);  // null gives the empty string
    MString(const char* text, int length);
    MString(const MString& other) = default;
    MString& operator=(const MString& other) = default;
    MString& operator=(const char* text);
    ~MString() = default;

    MString& operator+=(const MString& other);
    MString& operator+=(const char* text);
    MString& operator+=(char c);
    MString& operator+=(int value);
    MString& operator+=(unsigned int value);
    MString& operator+=(double value);
    MString operator+(const MString& other) const;
    MString operator+(const char* text) const;

    bool operator==(const MString& other) const;
    bool operator==(const char* text) const;
    bool operator!=(const MString& other) const;
    bool operator!=(const char* text) const;

    // Valid until the string is next changed or destroyed.
    const char* asChar() const;
    // Length in bytes.
    unsigned int length() const;
    unsigned int numChars() const;

    bool isDouble() const;
    double asDouble() const;
    bool isInt() const;
    int asInt() const;

    MString substring(int start, int end) const;  // inclusive byte indices
    int index(char c) const;
    int rindex(char c) const;
    MString toLowerCase() const;

private:
    std::string text_;
};

FND_EXPORT MString operator+(const char* text, const MString& other);
FND_EXPORT std::ostream& operator<<(std::ostream& out, const MString& text);

#endif
