// MStringArray: a std::vector of MString underneath.
#include <maya/MStringArray.h>

#include <ostream>

// Keeps an ordered list of strings in items_ and reports edits through MStatus. insert, remove and
// set check the index before touching items_, so a refused call leaves the array as it was;
// operator[] makes no such check and relies on the caller to stay below length(). indexOf and the
// stream operator only read.
MStringArray::MStringArray(unsigned int initialSize, const MString& initialValue)
    : items_(initialSize, initialValue)
{
}

MStringArray::MStringArray(const MString* strings, unsigned int count)
{
    // A null pointer leaves the array empty, whatever count says.
    if (strings)
        items_.assign(strings, strings + count);
}

MStatus MStringArray::append(const MString& element)
{
    items_.push_back(element);
    return MStatus::kSuccess;
}

MStatus MStringArray::insert(const MString& element, unsigned int index)
{
    // An index equal to the size is allowed and appends: with 3 items, 3 is accepted and 4 is
    // refused.
    if (index > items_.size())
        return MStatus(MStatus::kInvalidParameter, "MStringArray::insert: index out of range");
    items_.insert(items_.begin() + index, element);
    return MStatus::kSuccess;
}

MStatus MStringArray::remove(unsigned int index)
{
    if (index >= items_.size())
        return MStatus(MStatus::kInvalidParameter, "MStringArray::remove: index out of range");
    items_.erase(items_.begin() + index);
    return MStatus::kSuccess;
}

MStatus MStringArray::set(const MString& element, unsigned int index)
{
    if (index >= items_.size())
        return MStatus(MStatus::kInvalidParameter, "MStringArray::set: index out of range");
    items_[index] = element;
    return MStatus::kSuccess;
}

MStatus MStringArray::setLength(unsigned int length)
{
    // Shrinking drops the tail; growing adds default-constructed strings at the end.
    items_.resize(length);
    return MStatus::kSuccess;
}

MStatus MStringArray::clear()
{
    items_.clear();
    return MStatus::kSuccess;
}

unsigned int MStringArray::length() const { return static_cast<unsigned int>(items_.size()); }

int MStringArray::indexOf(const MString& element) const
{
    // Scans from the front, so among duplicates the lowest index is returned.
    for (size_t i = 0; i < items_.size(); ++i)
        if (items_[i] == element)
            return static_cast<int>(i);
    return -1;
}

MString& MStringArray::operator[](unsigned int index) { return items_[index]; }
const MString& MStringArray::operator[](unsigned int index) const { return items_[index]; }

std::ostream& operator<<(std::ostream& out, const MStringArray& array)
{
    out << '[';
    for (unsigned int i = 0; i < array.length(); ++i)
        out << (i ? ", " : "") << array[i];
    return out << ']';
}
