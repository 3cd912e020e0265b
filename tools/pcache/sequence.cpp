// Frames on a thread pool, with progress on standard error.
#include "sequence.h"

#include "motefall_system.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <thread>

namespace pcache {

namespace {

using Clock = std::chrono::steady_clock;

// One decimal below ten seconds, none from there on: 4.2 gives "4.2 s" and 75.4 gives "75 s".
std::string seconds(double value)
{
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, value < 10 ? "%.1f s" : "%.0f s", value);
    return buffer;
}

std::string frameList(const std::vector<int>& frames)
{
    std::string out;
    for (size_t i = 0; i < frames.size(); ++i) out += (i ? ", " : "") + std::to_string(frames[i]);
    return out;
}

// The progress display. Calls come from one thread at a time (under the sequence's lock).
class Progress {
public:
    // Descriptor 2 is standard error. The clock starts with the object, so it is built right
    // before the workers. `verb` is kept as a pointer and must outlive the display.
    Progress(size_t total, const char* verb) : total_(total), verb_(verb), terminal_(motefall_system::isTerminal(2)) {}

    void frameDone(const FrameOutcome& outcome, size_t done)
    {
        // Erases the bar, so that the frame's messages take its place and the bar is redrawn below
        // them.
        if (terminal_) std::fputs("\r\033[K", stderr);
        std::fputs(outcome.messages.c_str(), stderr);
        const double elapsed = std::chrono::duration<double>(Clock::now() - start_).count();
        // `done` already counts this frame. With 20 of 100 frames after 10 s the rate is 2
        // frames/s, and the 80 left take 40 s.
        const double rate = elapsed > 0 ? double(done) / elapsed : 0;
        const double left = rate > 0 ? double(total_ - done) / rate : 0;
        char figures[96];
        std::snprintf(figures, sizeof figures, "%zu/%zu frames, %.1f frames/s, %s left", done, total_, rate,
                      seconds(left).c_str());
        if (terminal_) {
            // Multiplied before dividing, as the integers would otherwise give 0 until the end: 5
            // of 12 frames fill 30 * 5 / 12 = 12 places.
            const size_t width = 30, filled = total_ ? width * done / total_ : width;
            std::string bar = "[" + std::string(filled, '#') + std::string(width - filled, '-') + "] ";
            std::fprintf(stderr, "pcache: %s%s", bar.c_str(), figures);
        } else {
            std::fprintf(stderr, "pcache: frame %d %s (%s)\n", outcome.frame, statusWord(outcome.status), figures);
        }
        std::fflush(stderr);
    }

    // The bar has no newline of its own; this one lets the summary start on a fresh line.
    void finish()
    {
        if (terminal_) std::fputs("\n", stderr);
    }

private:
    const char* statusWord(FrameOutcome::Status status) const
    {
        return status == FrameOutcome::Done ? verb_ : status == FrameOutcome::Missing ? "missing" : "failed";
    }

    size_t total_;
    const char* verb_;
    bool terminal_;
    Clock::time_point start_ = Clock::now();
};

} // namespace

std::vector<int> SequenceResult::framesWith(FrameOutcome::Status status) const
{
    std::vector<int> frames;
    for (const FrameOutcome& outcome : outcomes)
        if (outcome.status == status) frames.push_back(outcome.frame);
    return frames;
}

SequenceResult runSequence(const std::vector<int>& frames, int jobs, const char* verb,
                           const std::function<FrameOutcome(int frame)>& work)
{
    const Clock::time_point start = Clock::now();
    SequenceResult result;
    // Sized before the threads start, so workers store by index without moving the vector, and
    // outcomes keep the order of `frames`.
    result.outcomes.resize(frames.size());
    Progress progress(frames.size(), verb);
    std::atomic<size_t> next{0};
    std::mutex lock;
    size_t done = 0;
    auto worker = [&] {
        // The atomic increment hands each index to one worker; a slow frame holds up just the
        // thread working on it.
        for (size_t i; (i = next++) < frames.size();) {
            FrameOutcome outcome = work(frames[i]);
            outcome.frame = frames[i];
            // Taken after the work, so frames run in parallel while the display, `done` and the
            // results change under the lock.
            std::lock_guard<std::mutex> hold(lock);
            progress.frameDone(outcome, ++done);
            // Moved after the display has read the messages, not before.
            result.outcomes[i] = std::move(outcome);
        }
    };
    // The calling thread is a worker too: 8 jobs for 3 frames start 2 threads. A job count below 1
    // counts as 1.
    const size_t threads = std::min(frames.size(), size_t(std::max(jobs, 1)));
    std::vector<std::thread> pool;
    for (size_t t = 1; t < threads; ++t) pool.emplace_back(worker);
    worker();
    // All workers must have ended before the result is read and the locals they refer to
    // disappear.
    for (std::thread& thread : pool) thread.join();
    progress.finish();
    result.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return result;
}

std::string summaryLine(const SequenceResult& result, const char* verb)
{
    const std::vector<int> missing = result.framesWith(FrameOutcome::Missing);
    const std::vector<int> failed = result.framesWith(FrameOutcome::Failed);
    // Whatever is neither missing nor failed counts as done.
    const size_t done = result.outcomes.size() - missing.size() - failed.size();
    std::string line = "pcache: " + std::to_string(done) + " of " + std::to_string(result.outcomes.size()) +
                       " frames " + verb + " in " + seconds(result.seconds);
    if (!missing.empty()) line += "; missing: " + frameList(missing);
    if (!failed.empty()) line += "; failed: " + frameList(failed);
    return line + "\n";
}

// A failed frame gives 1 with or without `strict`; missing ones matter only with it.
int sequenceStatus(const SequenceResult& result, bool strict)
{
    if (!result.framesWith(FrameOutcome::Failed).empty()) return 1;
    return strict && !result.framesWith(FrameOutcome::Missing).empty() ? 1 : 0;
}

// The call's success is the answer; the kind it reports is not looked at.
bool pathExists(const std::string& path)
{
    motefall_system::FileKind kind;
    return motefall_system::fileKind(path, kind);
}

} // namespace pcache
