// Houdini JSON value forms: tuples, component arrays and paged data.
#include "houdini_values.h"

#include <algorithm>
#include <cstring>

namespace Partio {

// Decodes attribute values from a JsonCursor into one block of 4-byte floats or integers, stored
// element by element with d.kept components each. The read functions fill a Layout, checkPacking
// tests it against the attribute size, and decodeForm then picks the decoder for tuples, component
// arrays or pages. Values are streamed as they are met, so the layout has to be complete before
// paged data is decoded. The decoders draw numbers through a Supply, which hides whether floats or
// integers are wanted. Components beyond d.kept are still read, to keep the cursor in step, and
// then dropped.
bool readPageSize(JsonCursor& json, Layout& layout)
{
    JsonNumber number;
    if (!json.readNumber(number)) return false;
    if (!number.integer || number.i <= 0) return json.fail("pagesize is not a positive integer");
    layout.pageSize = number.i;
    return true;
}

// Replaces any earlier packing. Widths must be positive, which checkPacking and decodePages count
// on when they cast them to unsigned types.
bool readPacking(JsonCursor& json, Layout& layout)
{
    if (json.peek() != JsonCursor::Array) return json.failed() ? false : json.fail("packing is not an array");
    if (!json.enter()) return false;
    layout.packing.clear();
    while (json.peek() != JsonCursor::End) {
        JsonNumber number;
        if (!json.readNumber(number)) return false;
        if (!number.integer || number.i <= 0) return json.fail("packing holds a width that is not a positive integer");
        layout.packing.push_back(number.i);
    }
    return json.leave();
}

// The outer array has one entry per packing group, the inner one a flag per page.
bool readFlags(JsonCursor& json, Layout& layout)
{
    if (json.peek() != JsonCursor::Array)
        return json.failed() ? false : json.fail("constantpageflags is not an array");
    if (!json.enter()) return false;
    layout.constant.clear();
    while (json.peek() != JsonCursor::End) {
        if (json.peek() != JsonCursor::Array)
            return json.failed() ? false : json.fail("a constantpageflags entry is not an array");
        if (!json.enter()) return false;
        // Added before its flags are read, so an empty entry still takes up its group's place and
        // later entries keep their index.
        layout.constant.emplace_back();
        while (json.peek() != JsonCursor::End) {
            bool flag;
            if (!json.readBool(flag)) return false;
            layout.constant.back().push_back(flag);
        }
        if (!json.leave()) return false;
    }
    return json.leave();
}

// The returned function holds references to json and d, so it must not outlive either. Its out
// pointer needs room for count values of 4 bytes.
Supply fromCursor(JsonCursor& json, Destination& d)
{
    return [&json, &d](void* out, size_t count) {
        return d.integer ? json.readInts(static_cast<int32_t*>(out), count, d.outOfRange)
                         : json.readFloats(static_cast<float*>(out), count);
    };
}

bool checkPacking(JsonCursor& json, const Layout& layout, uint64_t size)
{
    uint64_t sum = 0;
    for (int64_t width : layout.packing) {
        // Checking each width first also keeps the sum from wrapping: two widths of 2^63 - 1 and
        // one of 5 would add up to 3 in 64 bits and pass for a size of 3. decodePages needs this
        // bound too, as its scratch buffer holds d.size values.
        if (uint64_t(width) > size) return json.fail("packing does not add up to the attribute size");
        sum += uint64_t(width);
    }
    if (!layout.packing.empty() && sum != size) return json.fail("packing does not add up to the attribute size");
    const size_t groups = layout.packing.empty() ? 1 : layout.packing.size();
    // Fewer entries than groups are fine, since constantPage takes a missing flag as varying.
    if (layout.constant.size() > groups) return json.fail("constantpageflags has more entries than packing groups");
    return true;
}

// Any form other than tuples or arrays is decoded as pages, for which layout.pageSize must be
// positive because decodePages divides by it. The decoder stops after the values it needs, so the
// End check catches surplus ones.
bool decodeForm(JsonCursor& json, const std::string& form, const Layout& layout, Destination& d)
{
    if (json.peek() != JsonCursor::Array) return json.failed() ? false : json.fail(form + " is not an array");
    if (!json.enter()) return false;
    bool ok = form == "tuples" ? decodeTuples(json, d) : form == "arrays" ? decodeArrays(json, d) : decodePages(layout, d, fromCursor(json, d));
    if (!ok) return false;
    if (json.peek() != JsonCursor::End)
        return json.failed() ? false : json.fail(form + " holds more values than " + std::to_string(d.elements) + " elements use");
    return json.leave();
}

bool decodeTuples(JsonCursor& json, Destination& d)
{
    Supply supply = fromCursor(json, d);
    // Holds a full tuple as raw 32-bit words, whether floats or integers; only the first d.kept of
    // them are copied out.
    std::vector<uint32_t> tuple(d.size);
    for (int64_t e = 0; e < d.elements; ++e) {
        JsonCursor::Kind kind = json.peek();
        if (kind == JsonCursor::Array) {
            if (!json.enter() || !supply(tuple.data(), d.size)) return false;
            if (json.peek() != JsonCursor::End)
                return json.failed() ? false : json.fail("a tuple holds more than " + std::to_string(d.size) + " values");
            // With one component per element, a bare number may stand in place of a one-value
            // array.
            if (!json.leave()) return false;
        } else if (d.size == 1 && (kind == JsonCursor::Integer || kind == JsonCursor::Real)) {
            if (!supply(tuple.data(), 1)) return false;
        } else {
            return json.failed() ? false
                                  : json.fail("tuples holds " + std::to_string(e) + " tuples, not " +
                                               std::to_string(d.elements));
        }
        std::memcpy(d.data + size_t(e) * d.kept * 4, tuple.data(), d.kept * 4);
    }
    return true;
}

// Turns one array per component into interleaved elements. With three components, all kept, value
// 1 of array 1 lands at byte (1 * 3 + 1) * 4 = 16.
bool decodeArrays(JsonCursor& json, Destination& d)
{
    Supply supply = fromCursor(json, d);
    for (size_t c = 0; c < d.size; ++c) {
        if (json.peek() != JsonCursor::Array)
            return json.failed() ? false : json.fail("arrays holds " + std::to_string(c) + " arrays, not " + std::to_string(d.size));
        if (!json.enter()) return false;
        // With a single kept component the destination is contiguous, so the whole array can be
        // read in one call.
        if (d.kept == 1 && c == 0) {
            if (!supply(d.data, size_t(d.elements))) return false;
        } else {
            uint32_t value;
            for (int64_t e = 0; e < d.elements; ++e) {
                if (!supply(&value, 1)) return false;
                if (c < d.kept) std::memcpy(d.data + (size_t(e) * d.kept + c) * 4, &value, 4);
            }
        }
        if (json.peek() != JsonCursor::End)
            return json.failed() ? false : json.fail("an array holds more than " + std::to_string(d.elements) + " values");
        if (!json.leave()) return false;
    }
    return true;
}

namespace {

// Flags may be missing for a whole group or for its later pages; such pages count as varying.
bool constantPage(const Layout& layout, size_t group, int64_t page)
{
    return group < layout.constant.size() && size_t(page) < layout.constant[group].size() &&
           layout.constant[group][size_t(page)];
}

} // namespace

// Page by page, group by group: a constant page gives one tuple of the group for all its
// elements, a varying one the group's components of each element in turn.
bool decodePages(const Layout& layout, Destination& d, const Supply& supply)
{
    const std::vector<int64_t> groups = layout.packing.empty() ? std::vector<int64_t>{int64_t(d.size)} : layout.packing;
    const int64_t pageSize = layout.pageSize;
    // Rounds up: 2500 elements in pages of 1024 give 2499 / 1024 + 1 = 3 pages. Zero elements need
    // their own case, as the formula would give one page.
    const int64_t pages = d.elements == 0 ? 0 : (d.elements - 1) / pageSize + 1;
    const size_t stride = d.kept * 4;
    std::vector<uint32_t> scratch(d.size);
    const bool wholeTuples = groups.size() == 1 && d.size == d.kept;
    for (int64_t page = 0; page < pages; ++page) {
        const int64_t first = page * pageSize;
        if (wholeTuples && !constantPage(layout, 0, page)) {
            // Varying pages that follow each other are one run of tuples in the destination.
            int64_t last = page;
            while (last + 1 < pages && !constantPage(layout, 0, last + 1)) ++last;
            const int64_t elements = std::min(d.elements, (last + 1) * pageSize) - first;
            if (!supply(d.data + size_t(first) * stride, size_t(elements) * d.size)) return false;
            // The loop's increment then moves on to the first page after the run.
            page = last;
            continue;
        }
        // The last page may be short: with 2500 elements and pages of 1024, page 2 holds 452.
        const size_t inPage = size_t(std::min(pageSize, d.elements - first));
        size_t component = 0;
        for (size_t g = 0; g < groups.size(); ++g) {
            const size_t width = size_t(groups[g]);
            const bool constant = constantPage(layout, g, page);
            // The part of this group that is kept. For packing 3, 1 with d.kept 3, the first group
            // keeps 3 and the second 0. The test on component comes first because the unsigned
            // subtraction would wrap.
            const size_t keep = component >= d.kept ? 0 : std::min(width, d.kept - component);
            char* base = d.data + size_t(first) * stride + component * 4;
            if (constant) {
                // The tuple is read even when keep is 0, since the next group's values follow it.
                if (!supply(scratch.data(), width)) return false;
                for (size_t e = 0; keep > 0 && e < inPage; ++e) std::memcpy(base + e * stride, scratch.data(), keep * 4);
            } else if (width == d.size && d.size == d.kept) {
                if (!supply(base, inPage * width)) return false;
            } else {
                // The group's values are adjacent in the input but a stride apart in the
                // destination, so each element is read and copied separately.
                for (size_t e = 0; e < inPage; ++e) {
                    if (!supply(scratch.data(), width)) return false;
                    if (keep > 0) std::memcpy(base + e * stride, scratch.data(), keep * 4);
                }
            }
            component += width;
        }
    }
    return true;
}

} // namespace Partio
