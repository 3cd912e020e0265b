// The particle set create() and every reader return: one array per attribute, values contiguous.
#ifndef PARTIO_CORE_PARTICLESIMPLE_H
#define PARTIO_CORE_PARTICLESIMPLE_H

#include <Partio.h>

#include <cstdlib>
#include <memory>
#include <unordered_map>

#include "Storage.h"
#include "StringTable.h"

namespace Partio {

// Declares a growable particle set whose values sit in one block per attribute. attributes_,
// bytesPerParticle_, columns_ and strings_ grow together in addAttribute, so entry i of each
// belongs to attribute i, and a record's attributeIndex picks the entry in all four. The fixed
// lists follow the same pattern, with values that do not depend on the particle count. Attributes
// can be added but not removed, so indices stay valid for the life of the set.
class ParticlesSimple : public ParticlesDataMutable {
public:
    ParticlesSimple() = default;

    void release() const override;

    int numParticles() const override { return numParticles_; }
    int numAttributes() const override { return int(attributes_.size()); }
    int numFixedAttributes() const override { return int(fixedAttributes_.size()); }
    bool attributeInfo(const char* name, ParticleAttribute& attribute) const override;
    bool attributeInfo(int index, ParticleAttribute& attribute) const override;
    bool fixedAttributeInfo(const char* name, FixedAttribute& attribute) const override;
    bool fixedAttributeInfo(int index, FixedAttribute& attribute) const override;

    void dataAsFloat(const ParticleAttribute& attribute, int indexCount, const ParticleIndex* particleIndices,
                     bool sorted, float* values) const override;
    const std::vector<std::string>& indexedStrs(const ParticleAttribute& attribute) const override;
    const std::vector<std::string>& fixedIndexedStrs(const FixedAttribute& attribute) const override;
    int lookupIndexedStr(const ParticleAttribute& attribute, const char* str) const override;
    int lookupFixedIndexedStr(const FixedAttribute& attribute, const char* str) const override;

    int registerIndexedStr(const ParticleAttribute& attribute, const char* str) override;
    int registerFixedIndexedStr(const FixedAttribute& attribute, const char* str) override;
    void setIndexedStr(const ParticleAttribute& attribute, int index, const char* str) override;
    void setFixedIndexedStr(const FixedAttribute& attribute, int index, const char* str) override;

    void sort() override;
    ParticleAttribute addAttribute(const char* attribute, ParticleAttributeType type, const int count) override;
    FixedAttribute addFixedAttribute(const char* attribute, ParticleAttributeType type, const int count) override;
    ParticleIndex addParticle() override;
    ParticleIndex addParticles(const int count) override;

protected:
    // Protected, so code holding a ParticlesSimple cannot delete it directly and has to use
    // release(), which consults the cache first.
    ~ParticlesSimple() override = default;

    void* dataInternal(const ParticleAttribute& attribute, const ParticleIndex particleIndex) const override;
    void* fixedDataInternal(const FixedAttribute& attribute) const override;
    void dataInternalMultiple(const ParticleAttribute& attribute, int indexCount,
                              const ParticleIndex* particleIndices, bool sorted, void* values) const override;

private:
    // Blocks come from allocateBlock, so they must go back through freeBlock; the default deleter
    // would use delete.
    struct FreeDeleter {
        void operator()(char* p) const { freeBlock(p); }
    };
    using Block = std::unique_ptr<char, FreeDeleter>;

    bool validAttribute(const ParticleAttribute& attribute) const;
    bool validFixedAttribute(const FixedAttribute& attribute) const;
    void reserve(size_t capacity);

    int numParticles_ = 0;
    // Number of particles each block has room for, never below numParticles_; a new attribute's
    // block is sized from it.
    size_t capacity_ = 0;
    std::vector<ParticleAttribute> attributes_;
    // TypeSize times count, so 0 for NONE or a count of 0.
    std::vector<size_t> bytesPerParticle_;
    // Null until there is capacity, and always null for attributes of zero bytes.
    std::vector<Block> columns_;
    std::vector<StringTable> strings_;
    std::unordered_map<std::string, int> attributeByName_;

    std::vector<FixedAttribute> fixedAttributes_;
    // Each block gets its size when the attribute is added and is not resized afterwards.
    std::vector<std::vector<char>> fixedValues_;
    std::vector<StringTable> fixedStrings_;
    std::unordered_map<std::string, int> fixedAttributeByName_;
};

} // namespace Partio

#endif
