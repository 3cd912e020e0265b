// Per-attribute table of indexed strings.
#include "StringTable.h"

namespace Partio {

// Gives strings integer indices: strings_ leads from index to text, indices_ leads back, and
// registerString and set update both.
int StringTable::registerString(const std::string& str)
{
    auto found = indices_.find(str);
    if (found != indices_.end()) return found->second;
    int index = int(strings_.size());
    strings_.push_back(str);
    indices_.emplace(str, index);
    return index;
}

int StringTable::lookup(const std::string& str) const
{
    auto found = indices_.find(str);
    return found == indices_.end() ? -1 : found->second;
}

void StringTable::set(int index, const std::string& str)
{
    if (index < 0 || index >= int(strings_.size())) return;
    auto old = indices_.find(strings_[size_t(index)]);
    // After set() gives two entries the same text, the map names the one set last; replacing the
    // other must not erase that mapping.
    if (old != indices_.end() && old->second == index) indices_.erase(old);
    strings_[size_t(index)] = str;
    indices_[str] = index;
}

} // namespace Partio
