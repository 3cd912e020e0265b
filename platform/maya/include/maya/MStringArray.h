// MStringArray: an ordered array of MString.
#ifndef MAYA_MSTRINGARRAY_H
#define MAYA_MSTRINGARRAY_H

#include <maya/MStatus.h>
#include <maya/MString.h>

#include <iosfwd>
#include <vector>

// Elements are held by value in one std::vector, so a reference obtained through operator[] must
// not be kept across a call that grows, shrinks or clears the array.
class FND_EXPORT MStringArray {
public:
    MStringArray() = default;
    MStringArray(unsigned int initialSize, const MString& initialValue);
    MStringArray(const MString* strings, unsigned int count);

    MStatus append(const MString& element);
    MStatus insert(const MString& element, unsigned int index);
    MStatus remove(unsigned int index);
    MStatus set(const MString& element, unsigned int index);
    MStatus setLength(unsigned int length);
    MStatus clear();
    unsigned int length() const;
    int indexOf(const MString& element) const;

    // Index must be below length().
    MString& operator[](unsigned int index);
    const MString& operator[](unsigned int index) const;

private:
    // Copying the array copies each string, so the array MArgParser::getObjects hands out is
    // independent of the parser.
    std::vector<MString> items_;
};

FND_EXPORT std::ostream& operator<<(std::ostream& out, const MStringArray& array);

#endif
