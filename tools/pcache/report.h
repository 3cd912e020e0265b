// What pcache prints about a cache file: a JSON report of read and readHeaders, and a text summary.
#ifndef PCACHE_REPORT_H
#define PCACHE_REPORT_H

#include <Partio.h>

#include <string>

namespace pcache {

// Reads `path` with Partio::read and Partio::readHeaders (verbose, default error stream), capturing
// what each prints on std::cout and std::cerr, and returns the JSON document describing both.
// `ok` is set when the full read returned data. With `maxValues` of 0 or more, each attribute's
// value list holds the values of the first `maxValues` particles only; negative keeps them all.
std::string jsonReport(const std::string& path, bool& ok, int maxValues = -1);

// The same JSON document on one line (for JSON Lines): the layout's line breaks and indents dropped.
std::string oneLine(const std::string& json);

// A readable summary of a set: counts, attributes with type and count, fixed attributes with their
// values, and the values of the first `shownParticles` particles.
std::string textSummary(const std::string& path, const Partio::ParticlesData& particles, int shownParticles);

} // namespace pcache

#endif
