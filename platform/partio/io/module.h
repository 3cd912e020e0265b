// Loading a module of the particle library privately: its dependencies stay out of the process's
// global symbols, and it binds to them before any other copy the process already has.
#ifndef PARTIO_IO_MODULE_H
#define PARTIO_IO_MODULE_H

#include <string>

namespace Partio {

// Loads `fileName` from the folder of the binary holding the particle library, else from the folders
// the loader searches for that binary (its run path first), else through the system's search. Null with `reason` set when it cannot be loaded. A module stays
// loaded until the process ends.
void* loadPrivateModule(const char* fileName, std::string& reason);

// The address of `symbol` in a loaded module, or null.
void* moduleSymbol(void* module, const char* symbol);

} // namespace Partio

#endif
