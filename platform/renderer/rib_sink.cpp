// RIB output through stdio or zlib.
#include "rib_sink.h"

#include "motefall_system.h"

#include <zlib.h>

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace {

// Sends bytes to one of two outputs: a stdio stream for plain files and standard output, or a zlib
// stream for names ending in ".gz". open sets file_ or gz_, and write and close pick their branch
// by which one is set. A failed write is remembered in failed_, so later writes of data also
// answer false and close reports the loss.
bool endsWith(const std::string& text, const char* suffix)
{
    size_t n = std::strlen(suffix);
    return text.size() >= n && text.compare(text.size() - n, n, suffix) == 0;
}

} // namespace

RibSink::~RibSink()
{
    // A destructor cannot hand back the reason, so a caller who needs to know of a failure has to
    // call close itself.
    std::string ignored;
    close(ignored);
}

bool RibSink::open(const char* name, std::string& reason)
{
    failed_ = false;
    bool toStdout = !name || std::strcmp(name, "-") == 0;
    name_ = toStdout ? "standard output" : name;
    if (toStdout) {
        std::fflush(stdout);
        int fd = dup(STDOUT_FILENO);
        motefall_system::setBinaryMode(fd);
        // fdopen takes over the descriptor only when it succeeds; on failure it is still ours to
        // close.
        if (fd < 0 || !(file_ = fdopen(fd, "wb"))) {
            reason = std::strerror(errno);
            if (fd >= 0)
                ::close(fd);
            return false;
        }
        return true;
    }
    if (endsWith(name_, ".gz")) {
#if defined(_WIN32)
        gz_ = gzopen_w(motefall_system::widen(name).c_str(), "wb");
#else
        gz_ = gzopen(name, "wb");
#endif
        if (!gz_) {
            reason = errno ? std::strerror(errno) : "cannot open for compressed writing";
            return false;
        }
        return true;
    }
    file_ = motefall_system::openFile(name, "wb");
    if (!file_) {
        reason = std::strerror(errno);
        return false;
    }
    return true;
}

bool RibSink::write(const char* data, size_t size)
{
    if (size == 0)
        return true;
    if (file_) {
        if (std::fwrite(data, 1, size, file_) != size)
            failed_ = true;
    } else if (gz_) {
        // gzwrite takes an unsigned length; write in bounded pieces.
        while (size > 0) {
            // With 3 GiB to write this makes three pieces of 1 GiB, each of which also fits the
            // int that gzwrite returns.
            unsigned piece = size > (1u << 30) ? (1u << 30) : unsigned(size);
            if (gzwrite(static_cast<gzFile>(gz_), data, piece) != int(piece)) {
                failed_ = true;
                break;
            }
            data += piece;
            size -= piece;
        }
    } else {
        return false;
    }
    return !failed_;
}

bool RibSink::close(std::string& reason)
{
    bool ok = !failed_;
    if (file_) {
        if (std::fflush(file_) != 0 || std::ferror(file_))
            ok = false;
        if (!ok)
            reason = std::strerror(errno);
        // The stream is closed even after an earlier failure, but the first reason is kept.
        if (std::fclose(file_) != 0 && ok) {
            ok = false;
            reason = std::strerror(errno);
        }
        file_ = nullptr;
    } else if (gz_) {
        int status = gzclose(static_cast<gzFile>(gz_));
        gz_ = nullptr;
        if (status != Z_OK || !ok) {
            ok = false;
            reason = status == Z_ERRNO ? std::strerror(errno) : "compressed write failed";
        }
    }
    if (!ok && reason.empty())
        reason = "write failed";
    // Cleared so that a second close, such as the destructor's, finds nothing open and succeeds.
    failed_ = false;
    return ok;
}
