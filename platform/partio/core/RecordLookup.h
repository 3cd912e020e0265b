// Copies an attribute record out of a set's list of records, by index or by name.
#ifndef PARTIO_CORE_RECORDLOOKUP_H
#define PARTIO_CORE_RECORDLOOKUP_H

#include <string>
#include <vector>

namespace Partio {

// False, and `out` untouched, when the index is outside the list.
template <class Record>
bool copyRecordAt(const std::vector<Record>& records, int index, Record& out)
{
    if (index < 0 || size_t(index) >= records.size()) return false;
    out = records[size_t(index)];
    return true;
}

// The first record of that name; false, and `out` untouched, when there is none.
template <class Record>
bool copyRecordNamed(const std::vector<Record>& records, const char* name, Record& out)
{
    for (const Record& record : records)
        if (record.name == name) {
            out = record;
            return true;
        }
    return false;
}

} // namespace Partio

#endif
