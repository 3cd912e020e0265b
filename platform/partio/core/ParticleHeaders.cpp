// Headers-only particle set: counts and attribute records without storage.
#include "ParticleHeaders.h"

#include "RecordLookup.h"

#include <new>

namespace Partio {

namespace {

// Lets a reader run its normal sequence of add calls while only the particle count and the
// attribute records are kept. Particle and fixed attributes live in separate lists, and a record's
// attributeIndex is its position in its own list, taken from the list size just before the record
// is appended. Calls that would fill a caller's buffer leave it untouched, and string lists come
// back as the shared empty noStrings.
const std::vector<std::string> noStrings;

class ParticleHeaders : public ParticlesDataMutable {
public:
    // Deletes at once without asking the shared cache, unlike ParticlesSimple. The protected
    // destructor keeps outside code from deleting a ParticleHeaders directly, and the object must
    // not be used after this call.
    void release() const override { delete this; }

    int numParticles() const override { return numParticles_; }
    int numAttributes() const override { return int(attributes_.size()); }
    int numFixedAttributes() const override { return int(fixedAttributes_.size()); }

    // Duplicate names may be present; the first one added wins, and later ones are reachable by
    // index only.
    bool attributeInfo(const char* name, ParticleAttribute& attribute) const override
    {
        return copyRecordNamed(attributes_, name, attribute);
    }
    bool attributeInfo(int index, ParticleAttribute& attribute) const override
    {
        return copyRecordAt(attributes_, index, attribute);
    }
    bool fixedAttributeInfo(const char* name, FixedAttribute& attribute) const override
    {
        return copyRecordNamed(fixedAttributes_, name, attribute);
    }
    bool fixedAttributeInfo(int index, FixedAttribute& attribute) const override
    {
        return copyRecordAt(fixedAttributes_, index, attribute);
    }

    void dataAsFloat(const ParticleAttribute&, int, const ParticleIndex*, bool, float*) const override {}
    const std::vector<std::string>& indexedStrs(const ParticleAttribute&) const override { return noStrings; }
    const std::vector<std::string>& fixedIndexedStrs(const FixedAttribute&) const override { return noStrings; }
    int lookupIndexedStr(const ParticleAttribute&, const char*) const override { return -1; }
    int lookupFixedIndexedStr(const FixedAttribute&, const char*) const override { return -1; }
    int registerIndexedStr(const ParticleAttribute&, const char*) override { return -1; }
    int registerFixedIndexedStr(const FixedAttribute&, const char*) override { return -1; }
    void setIndexedStr(const ParticleAttribute&, int, const char*) override {}
    void setFixedIndexedStr(const FixedAttribute&, int, const char*) override {}
    void sort() override {}

    ParticleAttribute addAttribute(const char* name, ParticleAttributeType type, const int count) override
    {
        ParticleAttribute attribute;
        attribute.type = type;
        // Stored as given; ParticlesSimple would turn a negative count into 0.
        attribute.count = count;
        attribute.name = name;
        attribute.attributeIndex = numAttributes();
        attributes_.push_back(attribute);
        return attribute;
    }
    FixedAttribute addFixedAttribute(const char* name, ParticleAttributeType type, const int count) override
    {
        FixedAttribute attribute;
        attribute.type = type;
        attribute.count = count;
        attribute.name = name;
        attribute.attributeIndex = numFixedAttributes();
        fixedAttributes_.push_back(attribute);
        return attribute;
    }
    ParticleIndex addParticle() override { return ParticleIndex(numParticles_++); }
    ParticleIndex addParticles(const int count) override
    {
        // With 5 particles, adding 3 returns 5 and the new ones are 5 to 7; a zero or negative
        // count returns 5 and adds nothing.
        ParticleIndex first = ParticleIndex(numParticles_);
        if (count > 0) {
            // The sum is formed in 64 bits because an int sum could overflow before the test. With
            // 2147483647 particles, adding 1 throws and leaves the count unchanged.
            if (int64_t(numParticles_) + count > INT32_MAX) throw std::bad_alloc();
            numParticles_ += count;
        }
        return first;
    }

protected:
    ~ParticleHeaders() override = default;
    void* dataInternal(const ParticleAttribute&, const ParticleIndex) const override { return nullptr; }
    void* fixedDataInternal(const FixedAttribute&) const override { return nullptr; }
    void dataInternalMultiple(const ParticleAttribute&, int, const ParticleIndex*, bool, void*) const override {}

private:
    int numParticles_ = 0;
    std::vector<ParticleAttribute> attributes_;
    std::vector<FixedAttribute> fixedAttributes_;
};

} // namespace

ParticlesDataMutable* createHeaders() { return new ParticleHeaders(); }

} // namespace Partio
