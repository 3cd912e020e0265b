// The particle set create() and every reader return: one array per attribute, values contiguous.
#include "ParticleSimple.h"

#include <cstring>
#include <new>
#include <sstream>

#include "ParticleCache.h"
#include "RecordLookup.h"

namespace Partio {

namespace {
// Stores particles as one memory block per attribute, with parallel lists for records, byte sizes,
// blocks and string tables, all indexed by attributeIndex. Callers add an attribute, get a record
// back and hand it to the data and string calls, which validate it by index range alone, so a
// record must come from the same set. Adding particles raises the count and grows the blocks
// through reserve when capacity runs out, which can move them and invalidate pointers handed out
// earlier. Fixed attributes have their own lists, with one value block for the whole set.
const std::vector<std::string> noStrings;

void printLine(std::ostream& out, const std::string& line)
{
    out << line << std::flush;
}
} // namespace

std::string TypeName(ParticleAttributeType type)
{
    switch (type) {
    case NONE: return "NONE";
    case VECTOR: return "VECTOR";
    case FLOAT: return "FLOAT";
    case INT: return "INT";
    case INDEXEDSTR: return "INDEXEDSTR";
    }
    return "";
}

// Bytes of one component, not of a whole attribute: a VECTOR with count 3 takes 4 * 3 = 12 bytes
// per particle.
int TypeSize(ParticleAttributeType type)
{
    switch (type) {
    case VECTOR:
    case FLOAT:
    case INT:
    case INDEXEDSTR: return 4;
    case NONE: return 0;
    }
    return 0;
}

ParticlesDataMutable* create() { return new ParticlesSimple(); }
ParticlesDataMutable* createInterleave() { return new ParticlesSimple(); }

void ParticlesSimple::release() const
{
    // For a cached set this drops one reference. At the last one the cache removes its entry and
    // calls release() again; that second call finds no entry, gets false and deletes the object.
    if (!releaseFromCache(this)) delete this;
}

bool ParticlesSimple::attributeInfo(const char* name, ParticleAttribute& attribute) const
{
    auto found = attributeByName_.find(name);
    if (found == attributeByName_.end()) return false;
    attribute = attributes_[size_t(found->second)];
    return true;
}

bool ParticlesSimple::attributeInfo(int index, ParticleAttribute& attribute) const
{
    return copyRecordAt(attributes_, index, attribute);
}

bool ParticlesSimple::fixedAttributeInfo(const char* name, FixedAttribute& attribute) const
{
    auto found = fixedAttributeByName_.find(name);
    if (found == fixedAttributeByName_.end()) return false;
    attribute = fixedAttributes_[size_t(found->second)];
    return true;
}

bool ParticlesSimple::fixedAttributeInfo(int index, FixedAttribute& attribute) const
{
    return copyRecordAt(fixedAttributes_, index, attribute);
}

bool ParticlesSimple::validAttribute(const ParticleAttribute& attribute) const
{
    return attribute.attributeIndex >= 0 && attribute.attributeIndex < numAttributes();
}

bool ParticlesSimple::validFixedAttribute(const FixedAttribute& attribute) const
{
    return attribute.attributeIndex >= 0 && attribute.attributeIndex < numFixedAttributes();
}

void* ParticlesSimple::dataInternal(const ParticleAttribute& attribute, const ParticleIndex particleIndex) const
{
    // Checked before the attribute, so a bad particle index is reported on stderr, while a bad
    // attribute alone just yields null.
    if (particleIndex >= ParticleIndex(numParticles_)) {
        std::ostringstream line;
        line << "Invalid attempt to set particle value on index " << particleIndex << " in data with "
             << numParticles_ << " particles.\n";
        printLine(std::cerr, line.str());
        return nullptr;
    }
    if (!validAttribute(attribute)) return nullptr;
    size_t index = size_t(attribute.attributeIndex);
    // With 12 bytes per particle, particle 5 starts at byte 60. A zero-sized attribute has a null
    // block and a zero offset, so the result is null.
    return columns_[index].get() + bytesPerParticle_[index] * particleIndex;
}

void* ParticlesSimple::fixedDataInternal(const FixedAttribute& attribute) const
{
    if (!validFixedAttribute(attribute)) return nullptr;
    auto& block = fixedValues_[size_t(attribute.attributeIndex)];
    return block.empty() ? nullptr : const_cast<char*>(block.data());
}

void ParticlesSimple::dataInternalMultiple(const ParticleAttribute& attribute, int indexCount,
                                           const ParticleIndex* particleIndices, bool, void* values) const
{
    if (!validAttribute(attribute) || indexCount <= 0) return;
    size_t index = size_t(attribute.attributeIndex);
    size_t bytes = bytesPerParticle_[index];
    char* out = static_cast<char*>(values);
    // out advances even when an index is skipped, so result i stays at i * bytes; the slot of an
    // out-of-range index keeps its old content.
    for (int i = 0; i < indexCount; ++i, out += bytes) {
        ParticleIndex p = particleIndices[i];
        if (p < ParticleIndex(numParticles_)) std::memcpy(out, columns_[index].get() + bytes * p, bytes);
    }
}

void ParticlesSimple::dataAsFloat(const ParticleAttribute& attribute, int indexCount,
                                  const ParticleIndex* particleIndices, bool sorted, float* values) const
{
    if (!validAttribute(attribute) || indexCount <= 0) return;
    // Both types are stored as 4-byte floats, so the raw bytes can be copied unconverted.
    if (attribute.type == FLOAT || attribute.type == VECTOR) {
        dataInternalMultiple(attribute, indexCount, particleIndices, sorted, values);
        return;
    }
    if (attribute.type != INT && attribute.type != INDEXEDSTR) return;
    size_t index = size_t(attribute.attributeIndex);
    size_t count = size_t(attribute.count);
    const int* column = reinterpret_cast<const int*>(columns_[index].get());
    for (int i = 0; i < indexCount; ++i) {
        ParticleIndex p = particleIndices[i];
        if (p >= ParticleIndex(numParticles_)) continue;
        // With count 3, component 2 of the second requested particle goes to values[1 * 3 + 2],
        // which is values[5]. For INDEXEDSTR the number is the string's table index.
        for (size_t c = 0; c < count; ++c) values[size_t(i) * count + c] = float(column[p * count + c]);
    }
}

const std::vector<std::string>& ParticlesSimple::indexedStrs(const ParticleAttribute& attribute) const
{
    // The reference points into strings_, so adding another attribute may invalidate it. An
    // invalid attribute gets the shared empty list, since a reference has to refer to something
    // that outlives the call.
    return validAttribute(attribute) ? strings_[size_t(attribute.attributeIndex)].strings() : noStrings;
}

const std::vector<std::string>& ParticlesSimple::fixedIndexedStrs(const FixedAttribute& attribute) const
{
    return validFixedAttribute(attribute) ? fixedStrings_[size_t(attribute.attributeIndex)].strings() : noStrings;
}

int ParticlesSimple::lookupIndexedStr(const ParticleAttribute& attribute, const char* str) const
{
    return validAttribute(attribute) ? strings_[size_t(attribute.attributeIndex)].lookup(str) : -1;
}

int ParticlesSimple::lookupFixedIndexedStr(const FixedAttribute& attribute, const char* str) const
{
    return validFixedAttribute(attribute) ? fixedStrings_[size_t(attribute.attributeIndex)].lookup(str) : -1;
}

int ParticlesSimple::registerIndexedStr(const ParticleAttribute& attribute, const char* str)
{
    return validAttribute(attribute) ? strings_[size_t(attribute.attributeIndex)].registerString(str) : -1;
}

int ParticlesSimple::registerFixedIndexedStr(const FixedAttribute& attribute, const char* str)
{
    return validFixedAttribute(attribute) ? fixedStrings_[size_t(attribute.attributeIndex)].registerString(str)
                                          : -1;
}

void ParticlesSimple::setIndexedStr(const ParticleAttribute& attribute, int index, const char* str)
{
    if (validAttribute(attribute)) strings_[size_t(attribute.attributeIndex)].set(index, str);
}

void ParticlesSimple::setFixedIndexedStr(const FixedAttribute& attribute, int index, const char* str)
{
    if (validFixedAttribute(attribute)) fixedStrings_[size_t(attribute.attributeIndex)].set(index, str);
}

void ParticlesSimple::sort()
{
    // No spatial queries are offered, so sorting only checks what a search tree would need.
    ParticleAttribute position;
    if (!attributeInfo("position", position)) {
        printLine(std::cerr, "Partio: sort, Failed to find position in particle\n");
        return;
    }
    if (position.type != VECTOR || position.count != 3)
        printLine(std::cerr, "Partio: sort, position attribute is not a vector of size 3\n");
}

ParticleAttribute ParticlesSimple::addAttribute(const char* name, ParticleAttributeType type, const int count)
{
    // Names are unique here because the name map holds one index per name. On a clash the caller
    // gets a default-constructed record and the set is unchanged.
    if (attributeByName_.count(name)) {
        printLine(std::cerr, std::string("Partio: addAttribute failed because attr '") + name + "' already exists\n");
        return ParticleAttribute();
    }
    ParticleAttribute attribute;
    attribute.type = type;
    attribute.count = count < 0 ? 0 : count;
    attribute.name = name;
    attribute.attributeIndex = numAttributes();

    size_t bytes = size_t(TypeSize(type)) * size_t(attribute.count);
    Block column;
    // Allocated before any list changes, so a bad_alloc here leaves the set as it was. The size
    // follows capacity rather than particle count, because later particles use the spare room
    // without another reserve; with no capacity yet, the first reserve creates the block. The
    // values start uninitialised.
    if (capacity_ > 0 && bytes > 0) column.reset(static_cast<char*>(allocateBlock(bytes * capacity_)));
    attributes_.push_back(attribute);
    bytesPerParticle_.push_back(bytes);
    columns_.push_back(std::move(column));
    strings_.emplace_back();
    attributeByName_.emplace(attribute.name, attribute.attributeIndex);
    return attribute;
}

FixedAttribute ParticlesSimple::addFixedAttribute(const char* name, ParticleAttributeType type, const int count)
{
    if (fixedAttributeByName_.count(name)) {
        printLine(std::cerr,
                  std::string("Partio: addFixedAttribute failed because attr '") + name + "' already exists\n");
        return FixedAttribute();
    }
    FixedAttribute attribute;
    attribute.type = type;
    attribute.count = count < 0 ? 0 : count;
    attribute.name = name;
    attribute.attributeIndex = numFixedAttributes();
    fixedAttributes_.push_back(attribute);
    // The vector zero-fills its bytes, unlike the particle columns.
    fixedValues_.emplace_back(size_t(TypeSize(type)) * size_t(attribute.count));
    fixedStrings_.emplace_back();
    fixedAttributeByName_.emplace(attribute.name, attribute.attributeIndex);
    return attribute;
}

void ParticlesSimple::reserve(size_t capacity)
{
    for (size_t i = 0; i < columns_.size(); ++i) {
        if (bytesPerParticle_[i] == 0) continue;
        // If this throws, the column still owns its old block and capacity_ still holds the old
        // figure, which columns already grown also satisfy.
        void* grown = resizeBlock(columns_[i].get(), bytesPerParticle_[i] * capacity_, bytesPerParticle_[i] * capacity);
        // resizeBlock has already freed the old block, so ownership is dropped first; reset alone
        // would free it again.
        columns_[i].release();
        columns_[i].reset(static_cast<char*>(grown));
    }
    capacity_ = capacity;
}

ParticleIndex ParticlesSimple::addParticle()
{
    if (size_t(numParticles_) == capacity_) {
        // Grows by half with a floor of 10, giving 10, 15, 22, 33, so repeated single adds do not
        // copy every column each time.
        size_t grown = capacity_ + capacity_ / 2;
        reserve(grown < 10 ? 10 : grown);
    }
    return ParticleIndex(numParticles_++);
}

ParticleIndex ParticlesSimple::addParticles(const int count)
{
    ParticleIndex first = ParticleIndex(numParticles_);
    if (count <= 0) return first;
    size_t total = size_t(numParticles_) + size_t(count);
    // total is a size_t, so the sum cannot wrap before this test; a larger total would not fit the
    // int count.
    if (total > size_t(INT32_MAX)) throw std::bad_alloc();
    // Reserves exactly the total, so one large call costs one resize and leaves no spare room.
    if (total > capacity_) reserve(total);
    numParticles_ = int(total);
    return first;
}

} // namespace Partio
