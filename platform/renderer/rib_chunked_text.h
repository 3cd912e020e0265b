// Text of a long list of values, formatted chunk by chunk on a few threads
// and handed on in list order: the same text as formatting the list whole,
// sooner. Short lists are formatted on the calling thread only.
#ifndef RIB_CHUNKED_TEXT_H
#define RIB_CHUNKED_TEXT_H

#include <cstddef>
#include <functional>
#include <string>

// Appends the text of values [start, start + n) of the list to out.
using RibChunkFormatter = std::function<void(std::string& out, size_t start, size_t n)>;
// Receives the text of the next chunk; the string may be modified.
using RibChunkConsumer = std::function<void(std::string& text)>;

constexpr size_t kRibChunkValues = 1 << 15;
// Chunks formatted per thread before their texts are handed on: what bounds
// the memory a list takes while it is written.
constexpr size_t kRibRoundChunksPerThread = 4;
// The formatting threads a list may use here: at most 8.
unsigned RibFormatThreads();

// Formats count values in chunks of chunkValues on up to threads threads (the
// calling one included), a bounded number of chunks at a time, and hands
// each chunk's text to consume in order.
void RibFormatInChunks(size_t count, const RibChunkFormatter& format, const RibChunkConsumer& consume,
                       size_t chunkValues = kRibChunkValues, unsigned threads = RibFormatThreads());

#endif
