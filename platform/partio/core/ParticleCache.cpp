// The process-wide cache behind readCached(): file name -> set and reference count.
//
// Files are read outside the lock, so loads of different names never wait for each other and a
// reader that frees its half-built set (release() takes the lock) cannot deadlock. While a name is
// being read its entry is marked loading; later callers of that name wait for the outcome. A failed
// load removes its entry, and the callers that waited on it try the file themselves.
#include "ParticleCache.h"

#include <condition_variable>
#include <map>
#include <mutex>
#include <string>

namespace Partio {

namespace {

struct Entry {
    ParticlesDataMutable* particles = nullptr; // null while loading
    int references = 0;
};

struct Cache {
    std::mutex lock;
    std::condition_variable loaded; // signalled whenever a load ends, successful or not
    std::map<std::string, Entry> byName;
    std::map<const ParticlesData*, std::string> nameOf;
};

Cache& cache()
{
    static Cache instance;
    return instance;
}

} // namespace

ParticlesData* readCached(const char* file, bool sort, bool verbose, std::ostream& errorStream)
{
    Cache& c = cache();
    const std::string name = file;
    {
        std::unique_lock<std::mutex> guard(c.lock);
        for (;;) {
            auto found = c.byName.find(name);
            if (found == c.byName.end()) break;
            if (found->second.particles) {
                ++found->second.references;
                return found->second.particles;
            }
            c.loaded.wait(guard);
        }
        c.byName.emplace(name, Entry{});
    }

    ParticlesDataMutable* particles = nullptr;
    try {
        particles = read(file, verbose, errorStream);
        if (particles && sort) particles->sort();
    } catch (...) {
        // read() reports its own failures; should anything else throw, waiters must not hang.
        if (particles) particles->release();
        particles = nullptr;
    }

    {
        std::lock_guard<std::mutex> guard(c.lock);
        if (particles) {
            Entry& entry = c.byName[name];
            entry.particles = particles;
            entry.references = 1;
            c.nameOf.emplace(particles, name);
        } else {
            c.byName.erase(name);
        }
    }
    c.loaded.notify_all();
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
