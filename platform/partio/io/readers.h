// Readers and writers of every format, one line each, all with the same two signatures.
// A reader returns null after one message on errorStream (null errorStream: silent); with
// headersOnly it fills counts and attribute records only. A writer returns false on failure.
#ifndef PARTIO_IO_READERS_H
#define PARTIO_IO_READERS_H

#include <Partio.h>

#include <ostream>

namespace Partio {

ParticlesDataMutable* readBGEO(const char* filename, const bool headersOnly, std::ostream* errorStream);

bool writeBGEO(const char* filename, const ParticlesData& p, const bool compressed, std::ostream* errorStream);

} // namespace Partio

#endif
