// The three value forms of Houdini JSON geometry (`tuples`, `arrays`, paged `rawpagedata` with its
// page size, packing and constant pages), decoded from a JsonCursor into an attribute's storage.
#ifndef PARTIO_IO_HOUDINI_VALUES_H
#define PARTIO_IO_HOUDINI_VALUES_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "hjson.h"

namespace Partio {

// Page layout of `rawpagedata`: elements in pages of `pageSize`, the tuple in packing groups, and
// per group the pages that hold one tuple for all their elements.
struct Layout {
    int64_t pageSize = 0; // 0: not given
    std::vector<int64_t> packing;
    std::vector<std::vector<bool>> constant;
};

// Where decoded values go: `elements` tuples of `size` numbers; the first `kept` components of
// each are stored as 4-byte words, `kept` per element, at `data`.
struct Destination {
    char* data = nullptr;
    bool integer = false;
    int64_t elements = 0;
    size_t size = 0, kept = 0;
    bool outOfRange = false;
};

// Pulls the next `count` values, converted to the destination's element type, into `out`.
using Supply = std::function<bool(void* out, size_t count)>;

// The layout keys of a values block; false after a fault recorded on `json`.
bool readPageSize(JsonCursor& json, Layout& layout);
bool readPacking(JsonCursor& json, Layout& layout);
bool readFlags(JsonCursor& json, Layout& layout);
// Packing groups of positive widths adding up to `size`, no more flag entries than groups.
bool checkPacking(JsonCursor& json, const Layout& layout, uint64_t size);

// Values straight from the cursor's current array.
Supply fromCursor(JsonCursor& json, Destination& d);
// Reads the array of `form` ("tuples", "arrays" or "rawpagedata" in `layout`) into `d`; every
// element must be there and nothing more.
bool decodeForm(JsonCursor& json, const std::string& form, const Layout& layout, Destination& d);
bool decodeTuples(JsonCursor& json, Destination& d);
bool decodeArrays(JsonCursor& json, Destination& d);
// Paged values from `supply` (which must give exactly what the pages use).
bool decodePages(const Layout& layout, Destination& d, const Supply& supply);

} // namespace Partio

#endif
