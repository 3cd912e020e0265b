// Archives read in place: the search for an archive file, the chain of archives being read (an
// archive that includes itself, directly or not, is an error naming the chain) and the run of
// the requests of a text, with the location of each for messages.
#ifndef RIB_ARCHIVE_H
#define RIB_ARCHIVE_H

#include <string>

// Finds `name` along Option "searchpath" "archive", then in the folder of the file being read,
// then in the working folder (an absolute name as it is), and runs its requests in place.
// Faults are reported as errors starting with `request`.
void RibReadArchive(const std::string& name, const std::string& request);

#endif
