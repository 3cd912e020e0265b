// The process-wide cache behind readCached().
#ifndef PARTIO_CORE_PARTICLECACHE_H
#define PARTIO_CORE_PARTICLECACHE_H

#include <Partio.h>

namespace Partio {

// Called by a set's release(): if the set is cached, drops one reference (freeing the set at the
// last one) and returns true; returns false for a set the cache does not hold.
bool releaseFromCache(const ParticlesData* particles);

} // namespace Partio

#endif
