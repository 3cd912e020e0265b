// Chunked formatting, a round at a time: the threads of a round (the calling
// one among them) take its chunks one by one until none is left, so a thread
// held up by a busy machine delays the round by one chunk at most. The texts
// are then handed on in order and the next round starts.
#include "rib_chunked_text.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <system_error>
#include <thread>
#include <vector>

unsigned RibFormatThreads()
{
    constexpr unsigned mostThreads = 8;
    return std::max(1u, std::min(mostThreads, std::thread::hardware_concurrency()));
}

void RibFormatInChunks(size_t count, const RibChunkFormatter& format, const RibChunkConsumer& consume,
                       size_t chunkValues, unsigned threads)
{
    chunkValues = std::max<size_t>(chunkValues, 1);
    threads = std::max(threads, 1u);
    const size_t roundChunks = threads * kRibRoundChunksPerThread;
    // The texts of one round, kept across rounds so that their storage is reused.
    std::vector<std::string> texts(roundChunks);
    std::vector<std::exception_ptr> failures(roundChunks);
    for (size_t roundStart = 0; roundStart < count; roundStart += roundChunks * chunkValues) {
        const size_t chunks = std::min(roundChunks, (count - roundStart + chunkValues - 1) / chunkValues);
        std::atomic<size_t> next{0};
        auto formatChunks = [&] {
            for (size_t c; (c = next.fetch_add(1)) < chunks;) {
                try {
                    size_t start = roundStart + c * chunkValues;
                    texts[c].clear();
                    format(texts[c], start, std::min(chunkValues, count - start));
                } catch (...) {
                    failures[c] = std::current_exception();
                }
            }
        };
        std::vector<std::thread> helpers;
        for (size_t t = 1; t < std::min<size_t>(threads, chunks); ++t) {
            try {
                helpers.emplace_back(formatChunks);
            } catch (const std::system_error&) {
                break; // fewer threads to be had: the others take their chunks
            }
        }
        formatChunks();
        for (std::thread& helper : helpers)
            helper.join();
        for (size_t c = 0; c < chunks; ++c) {
            if (failures[c])
                std::rethrow_exception(failures[c]);
            consume(texts[c]);
        }
    }
}
