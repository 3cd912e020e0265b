// Houdini JSON geometry to particles: the top-level key/value list up to `pointcount` and
// `attributes`, point attributes to particle attributes (P becomes `position`, attribute 0) and
// global attributes to fixed ones, in `tuples`, `arrays` or paged (`rawpagedata`) form. Primitives,
// groups, vertex and primitive attributes are parsed and skipped.
#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "hjson.h"
#include "houdini.h"
#include "houdini_values.h"
#include "io.h"
#include "readers.h"
#include "scf.h"
#include "source.h"

namespace Partio {

namespace {

// Only the family of a storage matters, since the set keeps 32-bit values whatever the width in
// the file. Unknown makes decide() skip a numeric attribute with a message, or fail the read if it
// is P.
enum class Storage { Float, Int, Unknown };

Storage storageOf(const std::string& storage)
{
    if (storage == "fpreal32" || storage == "fpreal64" || storage == "fpreal16") return Storage::Float;
    if (storage == "int32" || storage == "int64" || storage == "int16" || storage == "int8" || storage == "uint8" ||
        storage == "uint16")
        return Storage::Int;
    return Storage::Unknown;
}

// These names make a float attribute a VECTOR, but only together with a size of 3.
bool isVectorTypeInfo(const std::string& info)
{
    return info == "point" || info == "vector" || info == "normal" || info == "color";
}

// A definition without usable options leaves typeInfo empty, and its float values then become
// FLOAT rather than VECTOR.
struct Definition {
    std::string name, type, typeInfo;
};

// What the body says about its values, from the body and from its values block.
struct Body {
    // -1 means not given. The body's own size is used first and the values block's stands in for
    // it; when both are given, prepare() demands that they agree.
    int64_t size = -1, valuesSize = -1;
    // Here the order is the other way round: the storage named in the values block wins over the
    // body's.
    std::string storage, valuesStorage;
};

// One attribute of the file on its way into the set.
struct Target {
    // The flags follow the attribute's progress. Once `decided` is set, a false `mapped` means
    // that its values are to be skipped; `added` says it exists in the set, and `filled` that its
    // values were decoded.
    bool decided = false, mapped = false, added = false, filled = false, position = false;
    ParticleAttributeType type = NONE;
    int count = 0;
    ParticleAttribute attribute;
    FixedAttribute fixed;
    // Values of a global attribute wait here until readBody() copies them into the set, after any
    // string indices have been checked and renumbered.
    std::vector<uint32_t> fixedWords;
    Destination destination;
};

// Walks the cursor once, front to back. Methods that return false for a fault have left it in the
// cursor, and read() turns it into the one message the caller sees. Code that consumes a value
// must consume exactly that value, because the next key is expected right behind it.
class GeometryReader {
public:
    GeometryReader(JsonCursor& json, const std::string& filename, bool headersOnly, std::ostream* errors)
        : json_(json), filename_(filename), headersOnly_(headersOnly), errors_(errors), p_(newParticles(headersOnly))
    {
    }

    ParticlesDataMutable* read()
    {
        // A full read needs the intact stream, even where its lost end held nothing to read.
        if (readTopLevel() && !headersOnly_ && !json_.sourceFault().empty()) json_.fail(json_.sourceFault());
        if (json_.failed()) {
            std::string what = json_.error();
            // readAttribute() clears the context only when it succeeds, so after a fault inside an
            // attribute it still names the attribute.
            if (!context_.empty()) what = context_ + ": " + what;
            return fail(errors_, filename_, what);
        }
        return p_.release();
    }

private:
    bool beginDictionary(const char* what)
    {
        JsonCursor::Kind kind = json_.peek();
        // A key/value list may be a map or a flat array such as ["size", 3, "storage",
        // "fpreal32"]. If the cursor has already failed, its first error is kept instead of being
        // replaced by this one.
        if (kind != JsonCursor::Array && kind != JsonCursor::Map)
            return json_.failed() ? false : json_.fail(std::string(what) + " is not a key/value list");
        return json_.enter();
    }

    // The next key of the current key/value list; false at its end (which it leaves) or on a fault.
    bool nextKey(std::string& key)
    {
        JsonCursor::Kind kind = json_.peek();
        if (kind == JsonCursor::End) {
            json_.leave();
            return false;
        }
        // Because false stands for both the end and a fault, callers look at json_.failed() after
        // their loop.
        if (kind != JsonCursor::String) {
            if (!json_.failed()) json_.fail("key/value list with a key that is not a string");
            return false;
        }
        if (!json_.readString(key)) return false;
        // Looking ahead here lets the message name the key: ["a", 1, "b"] fails on 'b'. The value
        // itself is left for the caller to read or skip.
        kind = json_.peek();
        if (kind == JsonCursor::End) {
            json_.fail("key/value list with an odd number of entries ('" + key + "' has no value)");
            return false;
        }
        return kind != JsonCursor::Bad;
    }

    bool readCount(int64_t& value, const char* what)
    {
        JsonNumber number;
        if (!json_.readNumber(number)) return false;
        if (!number.integer || number.i < 0) return json_.fail(std::string(what) + " is not a non-negative integer");
        value = number.i;
        return true;
    }

    bool readTopLevel()
    {
        if (!beginDictionary("the top level")) return false;
        std::string key;
        bool attributesRead = false;
        while (nextKey(key)) {
            // Only the first pointcount counts; a later one falls through to skip(), as does a
            // second attributes list.
            if (key == "pointcount" && points_ < 0) {
                if (!readCount(points_, "pointcount")) return false;
                // addParticles() takes an int, so 2147483647 is the largest count that survives
                // the cast in ensurePosition().
                if (points_ > INT32_MAX) return json_.fail("pointcount " + std::to_string(points_) + " is more than a particle set holds");
            } else if (key == "attributes" && !attributesRead) {
                // Storage and the size checks in prepare() are worked out from the point count, so
                // it has to be known before any attribute is read.
                if (points_ < 0) return json_.fail("'attributes' comes before 'pointcount'");
                if (!readAttributes()) return false;
                attributesRead = true;
                // A headers-only read needs nothing after the attribute definitions.
                if (headersOnly_) return finish();
            } else if (!json_.skip()) {
                return false;
            }
        }
        if (json_.failed()) return false;
        if (points_ < 0) return json_.fail("no pointcount");
        return finish();
    }

    bool finish()
    {
        // Points without P are a fault, but an empty geometry is not: it still gets a position
        // attribute with no particles.
        if (points_ > 0 && !havePosition_)
            return json_.fail("no point attribute 'P' for " + std::to_string(points_) + " points");
        ensurePosition();
        return true;
    }

    void ensurePosition()
    {
        // add() calls this before it adds any point attribute, which keeps position at index 0
        // even if the file lists P after others. The particles are added here too, so the point
        // count must be known by then.
        if (positionAdded_) return;
        p_->addParticles(int(points_));
        position_ = p_->addAttribute("position", VECTOR, 3);
        positionAdded_ = true;
    }

    bool readAttributes()
    {
        if (!beginDictionary("attributes")) return false;
        std::string key;
        while (nextKey(key)) {
            bool ok;
            if (key == "pointattributes")
                ok = readAttributeList(false);
            else if (key == "globalattributes")
                ok = readAttributeList(true);
            else
                ok = json_.skip();
            // `ok` covers all three branches, so a fault while skipping an unwanted list stops the
            // read just as one in a wanted list does.
            if (!ok) return false;
        }
        return !json_.failed();
    }

    bool readAttributeList(bool global)
    {
        if (json_.peek() != JsonCursor::Array)
            return json_.failed() ? false : json_.fail(std::string(global ? "global" : "point") + " attributes are not a list");
        if (!json_.enter()) return false;
        for (;;) {
            JsonCursor::Kind kind = json_.peek();
            if (kind == JsonCursor::End) return json_.leave();
            if (kind == JsonCursor::Bad) return false;
            if (!readAttribute(global)) return false;
        }
    }

    // [definition, body]
    bool readAttribute(bool global)
    {
        if (json_.peek() != JsonCursor::Array)
            return json_.failed() ? false : json_.fail("an attribute is not a [definition, body] pair");
        if (!json_.enter()) return false;
        if (json_.peek() == JsonCursor::End) return json_.fail("an attribute without a definition");
        Definition definition;
        if (!readDefinition(definition)) return false;
        // Set once the name is known; from here on, messages and faults are prefixed with it.
        context_ = std::string(global ? "global" : "point") + " attribute '" + definition.name + "'";
        // A body of any other type is skipped unread, and the attribute is left out without a
        // message.
        const bool known = definition.type == "numeric" || definition.type == "string";
        if (json_.peek() == JsonCursor::End) {
            if (known) return json_.fail("no body after the definition");
        } else if (!(known ? readBody(global, definition) : json_.skip())) {
            return false;
        }
        // Entries after the body are tolerated and skipped, so that leave() finds the end of the
        // pair.
        while (json_.peek() != JsonCursor::End)
            if (!json_.skip()) return false;
        context_.clear();
        return json_.leave();
    }

    bool readDefinition(Definition& definition)
    {
        if (!beginDictionary("an attribute definition")) return false;
        std::string key;
        // Tracks whether the key was present, not whether the name has text: an empty name passes,
        // a missing one does not.
        bool named = false;
        while (nextKey(key)) {
            bool ok;
            if (key == "name") {
                ok = json_.readString(definition.name);
                named = true;
            } else if (key == "type") {
                ok = json_.readString(definition.type);
            } else if (key == "options") {
                ok = readTypeInfo(definition.typeInfo);
            } else {
                ok = json_.skip();
            }
            if (!ok) return false;
        }
        if (json_.failed()) return false;
        return named || json_.fail("an attribute definition without a name");
    }

    // options.type.value; anything else in the options is skipped.
    bool readTypeInfo(std::string& info)
    {
        // Two nested lookups: options of {"type": {"value": "color"}} give "color". A value that
        // is not a string is skipped and leaves `info` as it was.
        return readNested("type", [this, &info] {
            return readNested("value", [this, &info] {
                return json_.peek() == JsonCursor::String ? json_.readString(info) : json_.skip();
            });
        });
    }

    // Runs `read` on the value of `key` if the next value is a key/value list; skips the rest.
    bool readNested(const char* wanted, const std::function<bool()>& read)
    {
        JsonCursor::Kind kind = json_.peek();
        // A plain value in place of a list is no fault here, because the options are only a hint;
        // it is skipped and the wanted key counts as absent.
        if (kind != JsonCursor::Array && kind != JsonCursor::Map) return json_.skip();
        if (!json_.enter()) return false;
        std::string key;
        while (nextKey(key))
            if (!(key == wanted ? read() : json_.skip())) return false;
        return !json_.failed();
    }

    // Maps the attribute once its size and storage are known: false only when the read must fail.
    bool decide(bool global, const Definition& definition, const Body& body, Target& target)
    {
        // Set before any of the outcomes below, so an attribute that is skipped is not judged
        // again, with a second message, when readBody() reaches its own check.
        target.decided = true;
        const int64_t size = body.size >= 0 ? body.size : body.valuesSize;
        const std::string& storageName = body.valuesStorage.empty() ? body.storage : body.valuesStorage;
        const Storage storage = storageOf(storageName);
        const bool numeric = definition.type == "numeric";
        const std::string& name = definition.name;
        // P is handled ahead of the general rules because a bad P fails the whole read, while
        // other unusable attributes are mostly skipped.
        if (!global && name == "P") {
            if (!numeric || storage != Storage::Float || size < 3)
                return json_.fail("P must be numeric with float storage and at least 3 components");
            // `mapped` stays false, so the values of a second P are skipped and the first P keeps
            // its data.
            if (havePosition_) return skipWithLine("a second 'P'");
            target.mapped = target.position = true;
            target.type = VECTOR;
            // Three components are kept whatever the file has: with a P of size 4, add() sets a
            // tuple size of 4 and keeps 3, dropping the fourth.
            target.count = 3;
            havePosition_ = true;
            return true;
        }
        if (size < 0) return json_.fail("no size");
        if (size > INT32_MAX) return json_.fail("size " + std::to_string(size) + " is more than an attribute holds");
        // An attribute without components holds nothing to store; it is left unmapped, without a
        // message.
        if (size == 0) return true;
        // Point and global attributes have separate name sets, so the same name may occur once in
        // each.
        std::set<std::string>& names = global ? fixedNames_ : pointNames_;
        // That name is taken by the attribute that P fills.
        if (!global && name == "position") return skipWithLine("a point attribute may not be called 'position'");
        if (names.count(name)) return skipWithLine("the name is used twice");
        if (numeric && storage == Storage::Unknown) return skipWithLine("unknown storage '" + storageName + "'");
        target.mapped = true;
        target.count = int(size);
        // The storage of a string attribute is not looked at: its values are indices and are read
        // as integers in any case.
        if (!numeric)
            target.type = INDEXEDSTR;
        else if (storage == Storage::Int)
            target.type = INT;
        else
            target.type = size == 3 && isVectorTypeInfo(definition.typeInfo) ? VECTOR : FLOAT;
        names.insert(name);
        return true;
    }

    bool skipWithLine(const std::string& why)
    {
        // Returns true because leaving out one attribute is not a fault. The caller sees `mapped`
        // still false and skips the values, which keeps the cursor in step.
        report(errors_, filename_ + ": " + context_ + " skipped: " + why);
        return true;
    }

    // Adds the attribute to the set and points the destination at its storage.
    void add(bool global, const Definition& definition, const Body& body, Target& target)
    {
        target.added = true;
        Destination& d = target.destination;
        // `size` is the tuple width in the file and `kept` how many of its values go into the set.
        // They differ only for a P with more than 3 components.
        d.size = size_t(body.size >= 0 ? body.size : body.valuesSize);
        d.integer = target.type == INT || target.type == INDEXEDSTR;
        if (global) {
            target.fixed = p_->addFixedAttribute(definition.name.c_str(), target.type, target.count);
            d.elements = 1;
            d.kept = d.size;
            if (!headersOnly_) {
                // The destination points into this vector, so it must not be resized afterwards.
                target.fixedWords.assign(d.size, 0);
                d.data = reinterpret_cast<char*>(target.fixedWords.data());
            }
            return;
        }
        // Has to come before addAttribute() below, or another attribute would take index 0.
        ensurePosition();
        target.attribute = target.position ? position_ : p_->addAttribute(definition.name.c_str(), target.type, target.count);
        // One tuple per point; the pointer below is fetched only when there is a particle 0 to
        // point at.
        d.elements = points_;
        d.kept = size_t(target.count);
        if (!headersOnly_ && points_ > 0) d.data = p_->dataWrite<char>(target.attribute, 0);
    }

    bool readBody(bool global, const Definition& definition)
    {
        const bool numeric = definition.type == "numeric";
        if (!beginDictionary("the attribute body")) return false;
        Body body;
        Target target;
        // The table may stand before or after the indices in the body, so it is only collected
        // here and applied once the body has been read.
        std::vector<std::string> strings;
        std::string key;
        while (nextKey(key)) {
            bool ok;
            if (key == "size")
                ok = readCount(body.size, "size");
            else if (key == "storage")
                ok = json_.readString(body.storage);
            else if (key == (numeric ? "values" : "indices"))
                ok = readValues(global, definition, body, target);
            else if (key == "strings" && !numeric && !headersOnly_)
                ok = readStrings(strings);
            else
                ok = json_.skip();
            if (!ok) return false;
        }
        if (json_.failed()) return false;
        // A full read usually decides in readValues(), when the data arrives. This catches a
        // headers-only read, which skips the data, and a body that has none.
        if (!target.decided && !decide(global, definition, body, target)) return false;
        if (!target.mapped) return true;
        if (headersOnly_) {
            // In a full read prepare() adds the attribute after checking the data's size; with
            // headers only there is no data to check it against.
            add(global, definition, body, target);
            return true;
        }
        // The attribute was accepted but no data form was decoded, so its storage would be left
        // without the file's values.
        if (!target.filled) return json_.fail(std::string("no ") + (numeric ? "values" : "indices"));
        if (!numeric && !applyStrings(global, strings, target)) return false;
        if (target.destination.outOfRange)
            report(errors_, "attribute '" + definition.name + "' of '" + filename_ +
                                "': values outside the 32-bit range, kept the low 32 bits");
        // Copied last so that the set receives string indices already renumbered by
        // applyStrings(). Each word is 4 bytes, whether float or integer.
        if (global && target.count > 0)
            std::memcpy(p_->fixedDataWrite<char>(target.fixed), target.fixedWords.data(), target.fixedWords.size() * 4);
        return true;
    }

    bool readStrings(std::vector<std::string>& strings)
    {
        if (json_.peek() != JsonCursor::Array)
            return json_.failed() ? false : json_.fail("the string table is not an array");
        if (!json_.enter()) return false;
        for (;;) {
            JsonCursor::Kind kind = json_.peek();
            if (kind == JsonCursor::End) return json_.leave();
            if (kind != JsonCursor::String)
                return json_.failed() ? false : json_.fail("a string table entry is not a string");
            strings.emplace_back();
            if (!json_.readString(strings.back())) return false;
        }
    }

    // Checks the indices against the table and registers it; a repeated entry is registered once
    // and the indices that name it follow.
    bool applyStrings(bool global, const std::vector<std::string>& strings, Target& target)
    {
        const Destination& d = target.destination;
        int32_t* indices = reinterpret_cast<int32_t*>(d.data);
        const size_t count = size_t(d.elements) * d.kept;
        // Numeric values outside the range are only reported, but a cut index could name a
        // different string: the low 32 bits of 4294967296 are 0, which would pass the check below.
        if (d.outOfRange) return json_.fail("a string index is outside the 32-bit range");
        for (size_t i = 0; i < count; ++i)
            if (indices[i] < -1 || int64_t(indices[i]) >= int64_t(strings.size()))
                return json_.fail("string index " + std::to_string(indices[i]) + " is outside its table of " +
                                  std::to_string(strings.size()) + " strings");
        // Maps a file index to the set's index. If the table is "a", "b", "a" and the second "a"
        // comes back as 0, the map is 0, 1, 0 and an index of 2 becomes 0.
        std::vector<int32_t> registered(strings.size());
        bool renumbered = false;
        for (size_t s = 0; s < strings.size(); ++s) {
            registered[s] = global ? p_->registerFixedIndexedStr(target.fixed, strings[s].c_str())
                                   : p_->registerIndexedStr(target.attribute, strings[s].c_str());
            renumbered = renumbered || registered[s] != int32_t(s);
        }
        // Each index goes through the map exactly once, so a new number is never taken for an old
        // one. When the numbers already agree the pass is left out.
        if (renumbered)
            for (size_t i = 0; i < count; ++i)
                if (indices[i] >= 0) indices[i] = registered[size_t(indices[i])];
        return true;
    }

    bool readValues(bool global, const Definition& definition, Body& body, Target& target)
    {
        if (!beginDictionary("the values block")) return false;
        Layout layout;
        bool formSeen = false, streamed = false, buffered = false;
        std::vector<uint32_t> raw;
        std::string key;
        while (nextKey(key)) {
            bool ok = true;
            const bool layoutKey = key == "pagesize" || key == "packing" || key == "constantpageflags";
            if (key == "size") {
                ok = readCount(body.valuesSize, "values size");
            } else if (key == "storage") {
                ok = json_.readString(body.valuesStorage);
            } else if (layoutKey && headersOnly_) {
                ok = json_.skip();
            } else if (layoutKey) {
                // By then the pages have been decoded with the layout known so far, so a late key
                // could no longer take effect.
                if (streamed) return json_.fail("'" + key + "' comes after 'rawpagedata'");
                ok = key == "pagesize" ? readPageSize(json_, layout) : key == "packing" ? readPacking(json_, layout) : readFlags(json_, layout);
            } else if (key == "tuples" || key == "arrays" || key == "rawpagedata") {
                if (formSeen && !headersOnly_) return json_.fail("more than one of tuples, arrays and rawpagedata");
                formSeen = true;
                if (headersOnly_) {
                    ok = json_.skip();
                } else {
                    // The attribute must be mapped before its data is decoded, so a size has to
                    // come first, in the body or in this block; otherwise decide() fails with "no
                    // size".
                    if (!target.decided && !decide(global, definition, body, target)) return false;
                    if (!target.mapped) {
                        ok = json_.skip();
                    } else if (key == "rawpagedata" && layout.pageSize == 0) {
                        // Paging keys may still follow: keep the values until the block ends.
                        ok = bufferValues(global, body, target, raw);
                        buffered = true;
                    } else {
                        // The order matters: prepare() adds the attribute and sets the destination
                        // that decodeForm() writes to. Only paged data passes a layout, since the
                        // other forms have no pages to check.
                        ok = prepare(global, definition, body, target, key == "rawpagedata" ? &layout : nullptr) &&
                             decodeForm(json_, key, layout, target.destination);
                        streamed = key == "rawpagedata";
                        target.filled = true;
                    }
                }
            } else {
                ok = json_.skip();
            }
            if (!ok) return false;
        }
        if (json_.failed()) return false;
        if (buffered) {
            size_t at = 0;
            // Gives decodePages() the buffered words in order, as if they came from the stream.
            // `at` does not pass raw.size(), so the subtraction cannot wrap.
            Supply fromMemory = [this, &raw, &at](void* out, size_t count) {
                if (raw.size() - at < count) return json_.fail("rawpagedata holds fewer values than its pages use");
                std::memcpy(out, raw.data() + at, count * 4);
                at += count;
                return true;
            };
            if (!prepare(global, definition, body, target, &layout) || !decodePages(layout, target.destination, fromMemory))
                return false;
            // Leftover values mean that the layout and the data disagree, so the decoded result is
            // not accepted.
            if (at != raw.size()) return json_.fail("rawpagedata holds more values than its pages use");
            target.filled = true;
        }
        return true;
    }

    // Checks the values block's shape against what the data can hold, then adds the attribute.
    bool prepare(bool global, const Definition& definition, const Body& body, Target& target, const Layout* layout)
    {
        const int64_t size = body.size >= 0 ? body.size : body.valuesSize;
        // With only one of the two sizes given there is nothing to compare, and that one is used.
        if (body.size >= 0 && body.valuesSize >= 0 && body.size != body.valuesSize)
            return json_.fail("values size " + std::to_string(body.valuesSize) + " differs from the attribute size " +
                              std::to_string(body.size));
        const uint64_t elements = global ? 1 : uint64_t(points_), tuple = uint64_t(size);
        // Each tuple needs a value of at least one byte, and so does each page of paged data.
        uint64_t tuples = elements;
        if (layout) {
            if (layout->pageSize == 0) return json_.fail("rawpagedata without a pagesize");
            if (!checkPacking(json_, *layout, tuple)) return false;
            // Rounds up to whole pages: 5000 points in pages of 1024 give 4999 / 1024 + 1 = 5.
            // Zero elements are handled apart because 0 - 1 would wrap.
            tuples = elements == 0 ? 0 : (elements - 1) / uint64_t(layout->pageSize) + 1;
        }
        const uint64_t available = json_.remaining();
        // Dividing instead of multiplying keeps huge counts from overflowing. For 1000 points of 3
        // values and 2999 bytes left, 2999 / 3 = 999 is less than 1000, so the read fails.
        if (tuple > available || tuples > available / tuple)
            return json_.fail(std::to_string(elements) + " elements of " + std::to_string(tuple) +
                              " values are more than the data holds");
        // Comes after the checks, so an impossible size is refused before storage is made for it.
        if (!target.added) add(global, definition, body, target);
        return true;
    }

    bool bufferValues(bool global, const Body& body, Target& target, std::vector<uint32_t>& raw)
    {
        const uint64_t size = uint64_t(body.size >= 0 ? body.size : body.valuesSize);
        // The paging is not known yet, but no layout needs more than one full tuple per element;
        // this bounds the buffer.
        const uint64_t most = (global ? 1 : uint64_t(points_)) * size;
        if (json_.peek() != JsonCursor::Array) return json_.failed() ? false : json_.fail("rawpagedata is not an array");
        if (!json_.enter()) return false;
        // Not a real destination: it tells the conversion whether to make integers or floats and
        // collects the out-of-range flag. The resulting 32-bit words are kept as they are until
        // the layout is known.
        Destination probe;
        probe.integer = target.type == INT || target.type == INDEXEDSTR;
        Supply one = fromCursor(json_, probe);
        while (json_.peek() != JsonCursor::End) {
            if (raw.size() >= most) return json_.fail("rawpagedata holds more values than its pages use");
            uint32_t word;
            if (!one(&word, 1)) return false;
            raw.push_back(word);
        }
        // Passed on so that readBody() reports it, or applyStrings() refuses it, just as for
        // streamed data.
        target.destination.outOfRange = probe.outOfRange;
        return json_.leave();
    }

    JsonCursor& json_;
    std::string filename_;
    bool headersOnly_;
    std::ostream* errors_;
    ParticlesPtr p_;
    // -1 until pointcount has been read, which is how a missing count is told from a count of 0.
    int64_t points_ = -1;
    // Not the same thing: positionAdded_ says the attribute exists in the set, havePosition_ that
    // a P was accepted from the file. If another attribute comes before P, the first is true while
    // the second is still false.
    bool positionAdded_ = false, havePosition_ = false;
    ParticleAttribute position_;
    std::set<std::string> pointNames_, fixedNames_;
    // Empty outside an attribute, so faults at the top level carry no prefix.
    std::string context_;
};

bool isBlankByte(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

} // namespace

// Looks at the first bytes and then goes back to the start whatever the answer, so the caller can
// begin reading at once.
bool isHoudiniJSON(InputFile& in)
{
    bool found = in.container();
    unsigned char head[5] = {0, 0, 0, 0, 0};
    // A file shorter than 5 bytes is read only as far as it goes; the rest of `head` stays zero,
    // so the tests compare defined bytes.
    const size_t have = in.size() < 5 ? size_t(in.size()) : 5;
    if (!found && in.seek(0) && in.read(head, have)) {
        if (have >= 4 && std::memcmp(head, "scf1", 4) == 0) {
            found = true;
        } else if (head[0] == 0x7f) {
            // The marker is accepted with its four letters in either order, which covers both byte
            // orders.
            found = have == 5 && (std::memcmp(head + 1, "NSJb", 4) == 0 || std::memcmp(head + 1, "bJSN", 4) == 0);
        } else if (in.seek(0)) {
            // ASCII JSON: white space, then the opening bracket of the top-level list.
            unsigned char block[4096];
            // Goes on block by block while there is only white space, so long leading blanks do
            // not hide the bracket. The first other byte settles it: '[' is a match, '{' is not.
            while (in.remaining() > 0) {
                size_t n = in.remaining() < sizeof block ? size_t(in.remaining()) : sizeof block;
                if (!in.read(block, n)) break;
                size_t i = 0;
                while (i < n && isBlankByte(block[i])) ++i;
                if (i < n) {
                    found = block[i] == '[';
                    break;
                }
            }
        }
    }
    in.seek(0);
    return found;
}

// Picks the byte source, then runs the cursor and GeometryReader over it. `containerOnly` makes
// plain JSON a fault, for callers that accept nothing but a container.
ParticlesDataMutable* readHoudiniJSON(InputFile& in, bool headersOnly, std::ostream* errors, bool containerOnly)
{
    const std::string filename = in.filename();
    if (!in.seek(0)) return fail(errors, filename, "cannot read the file");
    // A container is decoded by `in` itself; one inside a gzip member is framed over its bytes.
    bool container = in.container();
    // Declared ahead of the cursor, which reads from it, so that it outlives both the cursor and
    // the reader.
    std::unique_ptr<ByteSource> source;
    if (!container && startsWithScf(in)) {
#if defined(PARTIO_WITHOUT_SC)
        return fail(errors, filename, "this build reads no .sc files (blosc was not found when it was configured)");
#else
        std::string problem;
        source = ScfSource::open(in, problem);
        if (!source) return fail(errors, filename, problem);
        container = true;
#endif
    } else if (containerOnly && !container) {
        return fail(errors, filename, "not an scf1 container");
    } else {
        // Serves plain JSON and also a container that `in` decodes itself; in both cases the
        // cursor sees only the JSON stream.
        source = in.rest();
    }
    JsonCursor json(*source);
    if (!json.start())
        return fail(errors, filename, std::string(container ? "inner stream of the scf1 container: " : "") + json.error());
    return GeometryReader(json, filename, headersOnly, errors).read();
}

ParticlesDataMutable* readSC(const char* filename, const bool headersOnly, std::ostream* errors)
{
    auto in = InputFile::open(filename, errors, OpenFailure::UnableToOpen, true, true);
    if (!in) return nullptr;
    // The final argument asks for a container, so a plain JSON file opened through this reader is
    // refused.
    return readHoudiniJSON(*in, headersOnly, errors, true);
}

} // namespace Partio
