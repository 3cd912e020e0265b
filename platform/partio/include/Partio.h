// Particle cache library: attribute records, particle sets and the read/write entry points.
// Sets are created by create() or a reader and destroyed with release(), never with delete.
#ifndef PARTIO_H
#define PARTIO_H

#include <cstdint>
#include <iostream>
#include <string>
#include <vector>

namespace Partio {

enum ParticleAttributeType { NONE = 0, VECTOR = 1, FLOAT = 2, INT = 3, INDEXEDSTR = 4 };

// "NONE", "VECTOR", "FLOAT", "INT", "INDEXEDSTR" (empty for values outside the enum).
std::string TypeName(ParticleAttributeType type);
// Bytes per component: 4 for every real type, 0 for NONE and unknown values.
int TypeSize(ParticleAttributeType type);

typedef uint64_t ParticleIndex;

// Handle of a per-particle attribute; attributeIndex is its position in the set, in order of
// addition. A default record (NONE, 0, "", -1) stands for "no attribute".
struct ParticleAttribute {
    ParticleAttributeType type = NONE;
    int count = 0;
    std::string name;
    int attributeIndex = -1;
};

// Handle of a per-set (fixed) attribute: one block of count values for the whole set.
struct FixedAttribute {
    ParticleAttributeType type = NONE;
    int count = 0;
    std::string name;
    int attributeIndex = -1;
};

// Counts and attribute definitions; all that readHeaders() gives.
class ParticlesInfo {
protected:
    virtual ~ParticlesInfo() {}

public:
    // Gives the set back: a cached set is freed when its last user releases it, any other at once.
    virtual void release() const = 0;

    virtual int numParticles() const = 0;
    virtual int numAttributes() const = 0;
    virtual int numFixedAttributes() const = 0;

    // Copy record `index` (or the record called `name`, case-sensitive) into `attribute`; false and
    // `attribute` untouched when there is none.
    virtual bool attributeInfo(const char* name, ParticleAttribute& attribute) const = 0;
    virtual bool attributeInfo(int index, ParticleAttribute& attribute) const = 0;
    virtual bool fixedAttributeInfo(const char* name, FixedAttribute& attribute) const = 0;
    virtual bool fixedAttributeInfo(int index, FixedAttribute& attribute) const = 0;
};

// Read access to particle values. The values of one attribute lie contiguously, `count` per
// particle: data<T>(attr, 0) points at all of them. Pointers stay valid until particles are added
// or the set is released. Const access is safe from several threads at once.
class ParticlesData : public ParticlesInfo {
public:
    // Values of particle `particleIndex`; null (with a message on std::cerr) when out of range.
    template <class T>
    const T* data(const ParticleAttribute& attribute, const ParticleIndex particleIndex) const
    {
        return static_cast<const T*>(dataInternal(attribute, particleIndex));
    }

    // Copies the values of `indexCount` particles into `values` (count per particle).
    template <class T>
    void data(const ParticleAttribute& attribute, int indexCount, const ParticleIndex* particleIndices,
              bool sorted, T* values) const
    {
        dataInternalMultiple(attribute, indexCount, particleIndices, sorted, static_cast<void*>(values));
    }

    template <class T>
    const T* fixedData(const FixedAttribute& attribute) const
    {
        return static_cast<const T*>(fixedDataInternal(attribute));
    }

    // Like data(), but INT and INDEXEDSTR values are converted to float.
    virtual void dataAsFloat(const ParticleAttribute& attribute, int indexCount,
                             const ParticleIndex* particleIndices, bool sorted, float* values) const = 0;

    // String tables of INDEXEDSTR attributes (empty on a headers-only set).
    virtual const std::vector<std::string>& indexedStrs(const ParticleAttribute& attribute) const = 0;
    virtual const std::vector<std::string>& fixedIndexedStrs(const FixedAttribute& attribute) const = 0;
    // Index of `str` in the attribute's table, -1 when absent.
    virtual int lookupIndexedStr(const ParticleAttribute& attribute, const char* str) const = 0;
    virtual int lookupFixedIndexedStr(const FixedAttribute& attribute, const char* str) const = 0;

protected:
    virtual void* dataInternal(const ParticleAttribute& attribute, const ParticleIndex particleIndex) const = 0;
    virtual void* fixedDataInternal(const FixedAttribute& attribute) const = 0;
    virtual void dataInternalMultiple(const ParticleAttribute& attribute, int indexCount,
                                      const ParticleIndex* particleIndices, bool sorted,
                                      void* values) const = 0;
};

// A set that can grow and be written. Adding particles may move every attribute's array;
// adding an attribute moves none. New values are uninitialised.
class ParticlesDataMutable : public ParticlesData {
public:
    template <class T>
    T* dataWrite(const ParticleAttribute& attribute, const ParticleIndex particleIndex) const
    {
        return static_cast<T*>(dataInternal(attribute, particleIndex));
    }

    template <class T>
    T* fixedDataWrite(const FixedAttribute& attribute) const
    {
        return static_cast<T*>(fixedDataInternal(attribute));
    }

    // Copies count × TypeSize bytes from `values` into the fixed attribute.
    template <class T>
    void setFixed(const FixedAttribute& attribute, const T* values)
    {
        T* target = fixedDataWrite<T>(attribute);
        if (target)
            for (int c = 0; c < attribute.count; ++c) target[c] = values[c];
    }

    // Index of `str` in the attribute's table, appended when new.
    virtual int registerIndexedStr(const ParticleAttribute& attribute, const char* str) = 0;
    virtual int registerFixedIndexedStr(const FixedAttribute& attribute, const char* str) = 0;
    // Replaces entry `index`; nothing happens when it is out of range.
    virtual void setIndexedStr(const ParticleAttribute& attribute, int index, const char* str) = 0;
    virtual void setFixedIndexedStr(const FixedAttribute& attribute, int index, const char* str) = 0;

    // Prepares the set for spatial queries; needs a `position` VECTOR 3. Order and data are unchanged.
    virtual void sort() = 0;

    // A new attribute; an existing name gives a message and a default record.
    virtual ParticleAttribute addAttribute(const char* attribute, ParticleAttributeType type, const int count) = 0;
    virtual FixedAttribute addFixedAttribute(const char* attribute, ParticleAttributeType type, const int count) = 0;

    // Adds one particle (capacity grows by half, at least to 10) and returns its index.
    virtual ParticleIndex addParticle() = 0;
    // Adds `count` particles (capacity grows to exactly the new total) and returns the first new index.
    virtual ParticleIndex addParticles(const int count) = 0;
};

// An empty set.
ParticlesDataMutable* create();
// The same container as create(): values of one attribute stay contiguous.
ParticlesDataMutable* createInterleave();

// Reads a cache file chosen by extension (an optional trailing ".gz" is ignored; gzip content is
// recognised by its bytes). Null on failure, after one line on errorStream (reader messages only
// when verbose).
ParticlesDataMutable* read(const char* file, bool verbose = true, std::ostream& errorStream = std::cerr);

// Particle count and attribute records only, without values or string tables.
ParticlesInfo* readHeaders(const char* file, bool verbose = true, std::ostream& errorStream = std::cerr);

// Process-wide cache keyed by the exact file name, reference counted, guarded by a mutex: the same
// pointer for every caller until the last one releases it. Failures are not cached. `sort` applies
// on first load only. Safe to call from several threads.
ParticlesData* readCached(const char* file, bool sort, bool verbose = true, std::ostream& errorStream = std::cerr);

// Writes by extension; a name ending in ".gz" or forceCompressed gives gzip output where the
// format allows it. Failures are reported on errorStream when verbose. True when the file was
// written completely (callers may ignore it, as with a void result).
bool write(const char* file, const ParticlesData& particles, bool forceCompressed = false,
           bool verbose = true, std::ostream& errorStream = std::cerr);

// One row of the extension table: what can be done with files of that extension, and whether
// gzip-compressed content is read (recognised by its bytes) and written (for a ".gz" name).
struct FormatInfo {
    std::string extension;
    bool reads = false;
    bool writes = false;
    bool readsGzip = false;
    bool writesGzip = false;
};
// Every extension read() and write() know, in table order.
std::vector<FormatInfo> listFormats();

// Kept for source compatibility: cached sets are always fully loaded.
void beginCachedAccess(ParticlesData* particles);
void endCachedAccess(ParticlesData* particles);

} // namespace Partio

#endif
