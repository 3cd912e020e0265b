// The procedural's trace hook: fixed labels with at most one value. It has no
// effect; the calls mark the steps of the attribute map's operations.
#pragma once

namespace mtf_trace {
inline void log(const char*) {}
inline void log(const char*, bool) {}
inline void log(const char*, int) {}
}  // namespace mtf_trace
