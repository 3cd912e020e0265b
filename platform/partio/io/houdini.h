// Houdini JSON geometry (Houdini 12 and later): ASCII or binary JSON, bare, gzip-compressed or in
// an scf1 container. The classic Houdini readers hand such content over to it.
#ifndef PARTIO_IO_HOUDINI_H
#define PARTIO_IO_HOUDINI_H

#include <Partio.h>

#include <ostream>

#include "io.h"

namespace Partio {

// True when the file starts like JSON geometry: the scf1 magic, the binary JSON magic, or white
// space and '['. Leaves the position at the start.
bool isHoudiniJSON(InputFile& in);

// Reads JSON geometry from the start of `in`; with containerOnly the content must be in an scf1
// container. Null after one message naming the file.
ParticlesDataMutable* readHoudiniJSON(InputFile& in, bool headersOnly, std::ostream* errors, bool containerOnly);

} // namespace Partio

#endif
