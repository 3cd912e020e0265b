// The process-wide cache behind readCached(): file name -> set and reference count, one mutex.
#include "ParticleCache.h"

#include <map>
#include <mutex>
#include <string>

namespace Partio {

namespace {

struct Entry {
    ParticlesDataMutable* particles;
    int references;
};

struct Cache {
    std::mutex lock;
    std::map<std::string, Entry> byName;
    std::map<const ParticlesData*, std::string> nameOf;
};

Cache& cache()
{
    static Cache instance;
    return instance;
}

} // namespace

ParticlesData* readCached(const char* file, bool sort, bool verbose, std::ostream&)
{
    Cache& c = cache();
    // The lock is held over the read so that concurrent callers of one name load it once.
    std::lock_guard<std::mutex> guard(c.lock);
    auto found = c.byName.find(file);
    if (found != c.byName.end()) {
        ++found->second.references;
        return found->second.particles;
    }
    ParticlesDataMutable* particles = read(file, verbose);
    if (!particles) return nullptr;
    if (sort) particles->sort();
    c.byName.emplace(file, Entry{particles, 1});
    c.nameOf.emplace(particles, file);
    return particles;
}

bool releaseFromCache(const ParticlesData* particles)
{
    Cache& c = cache();
    ParticlesDataMutable* toFree = nullptr;
    {
        std::lock_guard<std::mutex> guard(c.lock);
        auto name = c.nameOf.find(particles);
        if (name == c.nameOf.end()) return false;
        auto entry = c.byName.find(name->second);
        if (--entry->second.references > 0) return true;
        toFree = entry->second.particles;
        c.byName.erase(entry);
        c.nameOf.erase(name);
    }
    // Outside the cache, so release() now frees it at once.
    toFree->release();
    return true;
}

void beginCachedAccess(ParticlesData*) {}
void endCachedAccess(ParticlesData*) {}

} // namespace Partio
