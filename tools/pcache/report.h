// What pcache prints about a cache file: a JSON report of read and readHeaders, and a text summary.
#ifndef PCACHE_REPORT_H
#define PCACHE_REPORT_H

#include <Partio.h>

#include <string>

namespace pcache {

// Reads `path` with Partio::read and Partio::readHeaders (verbose, default error stream), capturing
// what each prints on std::cout and std::cerr, and returns the JSON document describing both.
// `ok` is set when the full read returned data.
std::string jsonReport(const std::string& path, bool& ok);

// A readable summary of a set: counts, attributes with type and count, fixed attributes with their
// values, and the values of the first `shownParticles` particles.
std::string textSummary(const std::string& path, const Partio::ParticlesData& particles, int shownParticles);

} // namespace pcache

#endif
