// The value a command invocation hands back to its caller.
#include "MHostResult.h"

// Assigning a fresh object resets the stored values along with the kind, so the setters leave
// nothing of an earlier result behind.
void MHostResult::clear() { *this = MHostResult(); }

void MHostResult::set(bool value)
{
    clear();
    kind_ = kBool;
    bool_ = value;
}

void MHostResult::set(int value)
{
    clear();
    kind_ = kInt;
    int_ = value;
}

void MHostResult::set(double value)
{
    clear();
    kind_ = kDouble;
    double_ = value;
}

void MHostResult::set(const MString& value)
{
    clear();
    kind_ = kString;
    string_ = value;
}

void MHostResult::set(const MStringArray& value)
{
    clear();
    kind_ = kStringArray;
    array_ = value;
}

void MHostResult::append(const MString& value)
{
    // Works on a copy because set() clears the stored array before it reads its argument.
    // Appending "a" to the integer 5 gives "5" and "a"; appending to no result gives "a" alone.
    MStringArray grown = textArray();
    grown.append(value);
    set(grown);
}

MString MHostResult::text() const
{
    MString out;
    switch (kind_) {
    case kNone: break;
    case kBool: out = bool_ ? "1" : "0"; break;
    case kInt: out += int_; break;
    case kDouble: out += double_; break;
    case kString: out = string_; break;
    case kStringArray:
        for (unsigned int i = 0; i < array_.length(); ++i) {
            if (i)
                out += ' ';
            out += array_[i];
        }
        break;
    }
    return out;
}

// No result gives an empty array, but an empty string gives an array with one empty element.
MStringArray MHostResult::textArray() const
{
    if (kind_ == kStringArray)
        return array_;
    MStringArray one;
    if (kind_ != kNone)
        one.append(text());
    return one;
}
