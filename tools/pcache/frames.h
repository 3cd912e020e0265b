// Frame sequences: a range of frames ("A-B" or "A-BxSTEP") and file names holding a frame pattern.
//
// A pattern is a run of '#' (the frame number zero-padded to as many digits as there are '#':
// "sim.####.bgeo" gives "sim.0012.bgeo") or "$F" with an optional width ("$F4" pads to 4, "$F"
// does not pad). Every pattern in a name is replaced.
#ifndef PCACHE_FRAMES_H
#define PCACHE_FRAMES_H

#include <string>
#include <vector>

namespace pcache {

// Parses "A", "A-B" or "A-BxSTEP" (A <= B, STEP >= 1; frames may be negative). False with a
// reason when the text is not such a range.
bool parseFrameRange(const std::string& text, std::vector<int>& frames, std::string& reason);

bool hasFramePattern(const std::string& name);

// `name` with every pattern replaced by `frame`.
std::string frameFileName(const std::string& name, int frame);

} // namespace pcache

#endif
