// Work over a frame sequence: every frame on a pool of threads, a progress display on standard
// error, and what happened to each frame for the summary.
#ifndef PCACHE_SEQUENCE_H
#define PCACHE_SEQUENCE_H

#include <functional>
#include <string>
#include <vector>

namespace pcache {

struct FrameOutcome {
    enum Status { Done, Missing, Failed };
    int frame = 0;
    Status status = Done;
    // Lines to show for the frame (the library's messages), printed whole so frames never interleave.
    std::string messages;
    // What the caller keeps per frame (the info table's row).
    std::string row;
};

struct SequenceResult {
    std::vector<FrameOutcome> outcomes; // in frame order
    double seconds = 0;
    std::vector<int> framesWith(FrameOutcome::Status status) const;
};

// Runs `work` once per frame on `jobs` threads (at least 1), showing progress on standard error:
// a bar redrawn in place when it is a terminal, one line per frame otherwise. `verb` says what
// was done ("converted").
SequenceResult runSequence(const std::vector<int>& frames, int jobs, const char* verb,
                           const std::function<FrameOutcome(int frame)>& work);

// "pcache: 8 of 10 frames converted in 1.2 s; missing: 4; failed: 7", the one line after a sequence.
std::string summaryLine(const SequenceResult& result, const char* verb);

// 1 when a frame failed, or was missing under `strict`; 0 otherwise.
int sequenceStatus(const SequenceResult& result, bool strict);

// True when `path` names an existing file or folder; a frame whose input is absent is missing.
bool pathExists(const std::string& path);

} // namespace pcache

#endif
