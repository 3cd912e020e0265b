// Per-attribute table of indexed strings: a list in index order plus a reverse map.
#ifndef PARTIO_CORE_STRINGTABLE_H
#define PARTIO_CORE_STRINGTABLE_H

#include <string>
#include <unordered_map>
#include <vector>

namespace Partio {

class StringTable {
public:
    // Index of `str`, appended when new.
    int registerString(const std::string& str);
    // Index of `str`, or -1.
    int lookup(const std::string& str) const;
    // Replaces entry `index`; ignored when out of range.
    void set(int index, const std::string& str);
    const std::vector<std::string>& strings() const { return strings_; }

private:
    std::vector<std::string> strings_;
    std::unordered_map<std::string, int> indices_;
};

} // namespace Partio

#endif
