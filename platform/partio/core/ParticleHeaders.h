// Headers-only particle set: counts and attribute records without storage. Readers fill it with
// the same calls as a full set; data, string and sort calls on it return null, -1, nothing.
#ifndef PARTIO_CORE_PARTICLEHEADERS_H
#define PARTIO_CORE_PARTICLEHEADERS_H

#include <Partio.h>

namespace Partio {

// A new, empty headers-only set. Duplicate attribute names are kept, as a reader found them.
ParticlesDataMutable* createHeaders();

} // namespace Partio

#endif
