// Readers and writers of every format, one line each, all with the same two signatures.
// A reader returns null after one message on errorStream (null errorStream: silent); with
// headersOnly it fills counts and attribute records only. A writer returns false on failure.
#ifndef PARTIO_IO_READERS_H
#define PARTIO_IO_READERS_H

#include <Partio.h>

#include <ostream>

namespace Partio {

// Declares the entry points that turn a file of each format into a particle set, and a set back
// into a file. The readers share one signature and the writers another, so one function pointer
// type fits each group and code that picks a format can treat its members alike. The two groups do
// not mirror each other: SC, PTS, MC and VDB have a reader but no writer, and RIB has a writer but
// no reader.
ParticlesDataMutable* readBGEO(const char* filename, const bool headersOnly, std::ostream* errorStream);
ParticlesDataMutable* readSC(const char* filename, const bool headersOnly, std::ostream* errorStream);
ParticlesDataMutable* readGEO(const char* filename, const bool headersOnly, std::ostream* errorStream);
ParticlesDataMutable* readPDA(const char* filename, const bool headersOnly, std::ostream* errorStream);
ParticlesDataMutable* readPTS(const char* filename, const bool headersOnly, std::ostream* errorStream);
ParticlesDataMutable* readPDB(const char* filename, const bool headersOnly, std::ostream* errorStream);
// The choice between PDB, PDB32 and PDB64 is made by calling a different function, not through an
// argument. The writers repeat the same three names.
ParticlesDataMutable* readPDB32(const char* filename, const bool headersOnly, std::ostream* errorStream);
ParticlesDataMutable* readPDB64(const char* filename, const bool headersOnly, std::ostream* errorStream);
ParticlesDataMutable* readPDC(const char* filename, const bool headersOnly, std::ostream* errorStream);
ParticlesDataMutable* readMC(const char* filename, const bool headersOnly, std::ostream* errorStream);
ParticlesDataMutable* readPRT(const char* filename, const bool headersOnly, std::ostream* errorStream);
ParticlesDataMutable* readBIN(const char* filename, const bool headersOnly, std::ostream* errorStream);
ParticlesDataMutable* readPTC(const char* filename, const bool headersOnly, std::ostream* errorStream);
ParticlesDataMutable* readVDB(const char* filename, const bool headersOnly, std::ostream* errorStream);

// The set comes by const reference, so a writer needs an existing set and cannot change it through
// `p`. A writer keeps the `compressed` parameter whatever its format, or its address would no
// longer fit the shared type.
bool writeBGEO(const char* filename, const ParticlesData& p, const bool compressed, std::ostream* errorStream);
bool writeGEO(const char* filename, const ParticlesData& p, const bool compressed, std::ostream* errorStream);
bool writePDA(const char* filename, const ParticlesData& p, const bool compressed, std::ostream* errorStream);
// A set written here cannot be read back through these declarations.
bool writeRIB(const char* filename, const ParticlesData& p, const bool compressed, std::ostream* errorStream);
bool writePDB(const char* filename, const ParticlesData& p, const bool compressed, std::ostream* errorStream);
bool writePDB32(const char* filename, const ParticlesData& p, const bool compressed, std::ostream* errorStream);
bool writePDB64(const char* filename, const ParticlesData& p, const bool compressed, std::ostream* errorStream);
bool writePDC(const char* filename, const ParticlesData& p, const bool compressed, std::ostream* errorStream);
bool writePRT(const char* filename, const ParticlesData& p, const bool compressed, std::ostream* errorStream);
bool writeBIN(const char* filename, const ParticlesData& p, const bool compressed, std::ostream* errorStream);
bool writePTC(const char* filename, const ParticlesData& p, const bool compressed, std::ostream* errorStream);

} // namespace Partio

#endif
