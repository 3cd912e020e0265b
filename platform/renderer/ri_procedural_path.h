// Where DynamicLoad libraries named without a folder are looked for.
#ifndef RI_PROCEDURAL_PATH_H
#define RI_PROCEDURAL_PATH_H

#include <string>
#include <vector>

class RiContext;

// The variable whose folders are searched after all others.
extern const char* const RiProceduralPathVariable;

// The folders to search, in order: Option "searchpath" "procedural", the
// folder of the RIB file being read, the working folder, the procedural
// folder of the installation the running program belongs to, then the
// folders of MOTEFALL_PROCEDURAL_PATH.
std::vector<std::string> RiProceduralFolders(const RiContext& context);

// The folders of a search-path value: ':'-separated (';' on Windows), empty
// entries left out.
std::vector<std::string> RiSplitSearchPath(const std::string& value);

// The folder holding the running executable, or "" where it cannot be told.
std::string RiExecutableFolder();

#endif
