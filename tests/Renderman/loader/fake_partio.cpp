// Another program's own copy of the particle library, as a renderer may carry
// one: the same Partio:: entry points, classes of another layout. A procedural
// whose calls bind here reads nonsense; every call says so on standard error.
#include <cstdio>
#include <iosfwd>

namespace Partio {

// Not our ParticlesInfo: other members, virtual functions in another order.
class ParticlesInfo {
public:
    virtual int numParticles() const { return Called("numParticles", 7); }
    virtual bool attributeInfo(const char*, void*) const { return Called("attributeInfo", 0) != 0; }
    virtual int numAttributes() const { return Called("numAttributes", 3); }
    virtual void release() const { Called("release", 0); }

protected:
    static int Called(const char* what, int answer)
    {
        std::fprintf(stderr, "fake particle library: %s\n", what);
        return answer;
    }
    virtual ~ParticlesInfo() = default;
    long long counts_[4] = {7, 7, 7, 7};
};

class ParticlesData : public ParticlesInfo {};
class ParticlesDataMutable : public ParticlesData {};

namespace {
ParticlesDataMutable fake;
}

ParticlesDataMutable* read(const char*, bool, std::ostream&)
{
    std::fprintf(stderr, "fake particle library: read\n");
    return &fake;
}

ParticlesInfo* readHeaders(const char*, bool, std::ostream&)
{
    std::fprintf(stderr, "fake particle library: readHeaders\n");
    return &fake;
}

ParticlesData* readCached(const char*, bool, bool, std::ostream&)
{
    std::fprintf(stderr, "fake particle library: readCached\n");
    return &fake;
}

}  // namespace Partio
