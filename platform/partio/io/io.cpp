// File access for every reader and writer: opening with gzip detection, exact reads, failure
// lines, plain or gzip output.
#include "io.h"

#include <algorithm>
#include <atomic>
#include <fstream>
#include <iostream>
#include <locale>
#include <system_error>

#include "../core/ParticleHeaders.h"
#include "motefall_system.h"
#include "scf.h"

namespace Partio {

namespace {

// Opens, reads and writes files, with failures told to an optional stream. InputFile::open()
// chooses the route from the first bytes: plain input is read through stdio, compressed input
// through stream_, by way of window_ or straight into the caller's memory. On the compressed route
// position_ is where the caller stands and streamPosition_ what the stream has produced; the
// window always ends at streamPosition_, and every method that pulls or skips must keep that true.
// OutputFile collects output in a buffer over a temporary file or the destination itself, and only
// finish() moves a temporary file into place.
void printOpenFailure(std::ostream* errors, OpenFailure text, const std::string& filename, const std::string& reason)
{
    const std::string suffix = reason.empty() ? "" : ": " + reason;
    if (text == OpenFailure::UnableToOpen)
        report(errors, "Unable to open file " + filename + suffix);
    else
        report(errors, "Can't open particle data file: " + filename + suffix);
}

std::string systemReason(int error) { return std::generic_category().message(error); }

std::string notRegular(motefall_system::FileKind kind)
{
    using motefall_system::FileKind;
    const char* what = kind == FileKind::Directory ? "a directory" : kind == FileKind::CharacterDevice ? "a character device"
                     : kind == FileKind::BlockDevice ? "a block device" : kind == FileKind::Fifo ? "a FIFO"
                     : kind == FileKind::Socket ? "a socket" : "not a file";
    return std::string("not a regular file (") + what + ")";
}

// Opens a regular file for reading and gives its size; otherwise null and why.
std::FILE* openRegularFile(const char* filename, uint64_t& size, std::string& reason)
{
    motefall_system::FileKind kind = motefall_system::FileKind::Other;
    int error = 0;
    std::FILE* file = motefall_system::openRegularFile(filename, size, kind, error);
    // A zero error means that no system call gave a reason, so the kind of file supplies it.
    if (!file) reason = error ? systemReason(error) : notRegular(kind);
    return file;
}

// 256 KiB. It is also the threshold from which readCompressed() bypasses the window.
const size_t streamWindow = size_t(1) << 18;

} // namespace

ParticlesPtr newParticles(bool headersOnly)
{
    return ParticlesPtr(headersOnly ? createHeaders() : create());
}

void report(std::ostream* errors, const std::string& what)
{
    if (!errors) return;
    std::string line = "Partio: " + what + "\n";
    errors->write(line.data(), std::streamsize(line.size()));
    errors->flush();
}

std::nullptr_t fail(std::ostream* errors, const std::string& file, const std::string& what)
{
    report(errors, file + ": " + what);
    return nullptr;
}

// Call this after the read that failed: the end note is filled in only once the stream has run
// short, and while it is empty the line blames truncation.
std::nullptr_t failTruncated(std::ostream* errors, const InputFile& in, const std::string& what)
{
    std::string line = what + " ends early";
    line += in.endNote().empty() ? " (file is truncated)" : " (" + in.endNote() + ")";
    return fail(errors, in.filename(), line);
}

std::unique_ptr<InputFile> InputFile::open(const char* filename, std::ostream* errors, OpenFailure text,
                                           bool sniffGzip, bool sniffContainer)
{
    // Owned from the start, so that each early return below closes the file through the
    // destructor.
    std::unique_ptr<InputFile> in(new InputFile());
    in->filename_ = filename;
    std::string reason;
    in->file_ = openRegularFile(filename, in->size_, reason);
    if (!in->file_) {
        if (sniffGzip) std::cerr << "Bad file attempting to read header\n" << std::flush;
        printOpenFailure(errors, text, filename, reason);
        return nullptr;
    }
    // Without sniffing nothing has been read yet, so the file already stands at 0, and an empty
    // file opens successfully.
    if (!sniffGzip) return in;
    if (in->size_ == 0) {
        // An empty file fails the gzip sniff like a missing one, with the same two lines.
        std::cerr << "Bad file attempting to read header\n" << std::flush;
        printOpenFailure(errors, text, filename, "");
        return nullptr;
    }

    unsigned char magic[4] = {0, 0, 0, 0};
    // A file shorter than four bytes is no error here; each test below checks `got` before it
    // relies on a byte.
    size_t got = std::fread(magic, 1, 4, in->file_);
#if !defined(PARTIO_WITHOUT_SC)
    if (sniffContainer && got == 4 && std::memcmp(magic, "scf1", 4) == 0) {
        // The frame is checked here, so that a broken one fails the open with its reason.
        std::string problem;
        if (!seekFile(in->file_, 0)) return fail(errors, filename, "cannot read the file");
        in->stream_ = ScfSource::open(fileSource(in->file_, 0, in->size_), in->size_, problem);
        if (!in->stream_) return fail(errors, filename, problem);
        // The stream is already running, so only what restartStream() needs later is noted.
        // streamStart_ keeps its initial 0, which makes a rewind begin at the frame's first byte.
        in->compressed_ = in->container_ = true;
        in->layer_ = scfContainerLayer;
        in->window_.resize(streamWindow);
        return in;
    }
#endif
    if (got >= 2 && magic[0] == 0x1f && magic[1] == 0x8b) {
        // The third byte is the compression method, and 8 is deflate. With another method the
        // message is printed and the file is then read as plain data from offset 0.
        if (got >= 3 && magic[2] != 8) {
            std::cerr << "gzip: compression method not 0x8\n" << std::flush;
        } else {
            // The header is parsed from a prefix, grown while an optional field runs past it.
            std::vector<unsigned char> prefix;
            size_t headerSize = 0;
            GzipHeader header = GzipHeader::Truncated;
            // Each round reads only the bytes added since the last one. A 200000-byte file is
            // tried at 65536, 131072 and then 200000 bytes; a header still truncated at that point
            // ends the loop, since the whole file has been seen.
            for (size_t want = size_t(1) << 16; header == GzipHeader::Truncated && prefix.size() < in->size_; want *= 2) {
                size_t have = prefix.size();
                size_t target = uint64_t(want) < in->size_ ? want : size_t(in->size_);
                prefix.resize(target);
                if (!seekFile(in->file_, have) ||
                    std::fread(prefix.data() + have, 1, target - have, in->file_) != target - have)
                    return fail(errors, filename, "cannot read the file");
                header = parseGzipHeader(prefix.data(), prefix.size(), headerSize);
            }
            if (header != GzipHeader::Member) {
                std::cerr << "gzip: got to end of file after only reading gzip header\n" << std::flush;
                return fail(errors, filename, "gzip header ends early");
            }
            // The layer starts behind the header, so going back to the start later does not parse
            // the header again.
            if (!in->startStream(gzipMemberLayer, headerSize)) return fail(errors, filename, "cannot read the file");
            return in;
        }
    }
    if (!seekFile(in->file_, 0)) return fail(errors, filename, "cannot read the file");
    return in;
}

InputFile::~InputFile()
{
    // The stream reads through file_, so it has to go before the file is closed.
    stream_.reset();
    if (file_) std::fclose(file_);
}

// Sets everything that restartStream() builds from, then lets it make the first stream; later
// rewinds reuse the same layer, start and window.
bool InputFile::startStream(SourceLayer layer, uint64_t start)
{
    compressed_ = true;
    layer_ = layer;
    streamStart_ = start;
    window_.resize(streamWindow);
    return restartStream();
}

bool InputFile::restartStream()
{
    stream_.reset();
    position_ = windowStart_ = streamPosition_ = 0;
    windowSize_ = 0;
    endNote_.clear();
    // A layer that cannot start again (the file changed under it) leaves no data.
    if (seekFile(file_, streamStart_)) stream_ = layer_(fileSource(file_, streamStart_, size_ - streamStart_));
    // With no stream, ended_ keeps pull(), skipPieces() and remaining() from touching the null
    // pointer.
    ended_ = !stream_;
    return bool(stream_);
}

size_t InputFile::pull(unsigned char* target, size_t capacity)
{
    if (ended_) return 0;
    const size_t got = stream_->read(target, capacity);
    streamPosition_ += got;
    // A full read says nothing about the end, and a request for zero bytes also leaves here
    // without marking the stream as ended.
    if (got == capacity) return got;
    // Short: the end of the data, or of one of the layer's blocks (the note stays "" then).
    endNote_ = stream_->endNote();
    // Only a read that gives nothing ends the stream. After a short one the next call asks again.
    ended_ = got == 0;
    return got;
}

void InputFile::readPastEnd()
{
    // Said only once a reader wants bytes beyond the fault, not when a window fill meets it.
    if (faultReported_ || !stream_) return;
    const std::string line = stream_->faultLine();
    if (line.empty()) return;
    // restartStream() does not clear this flag, so a fault met again after a rewind is not printed
    // twice.
    faultReported_ = true;
    // Stream errors always go to standard error, whatever the caller's stream.
    std::cerr << line << "\n" << std::flush;
}

// Repeats three steps until the request is met: copy from the window, read large remainders
// directly, or refill the window. For 300000 bytes with 100 buffered, it copies 100 and pulls
// 299900 directly; if that gives only 200000, the last 99900 come through a refilled window.
size_t InputFile::readCompressed(unsigned char* target, size_t bytes)
{
    size_t done = 0;
    while (done < bytes) {
        const uint64_t windowEnd = windowStart_ + windowSize_;
        if (position_ < windowEnd) {
            const size_t n = size_t(std::min<uint64_t>(windowEnd - position_, bytes - done));
            std::memcpy(target + done, window_.data() + (position_ - windowStart_), n);
            position_ += n;
            done += n;
            continue;
        }
        // The window is used up: large reads go straight into the target.
        if (bytes - done >= window_.size()) {
            const size_t got = pull(target + done, bytes - done);
            position_ += got;
            done += got;
            // The bytes went past the window, so it is left empty at the new stream position.
            // Seeking back into them means a restart.
            windowStart_ = streamPosition_;
            windowSize_ = 0;
            if (got == 0) break;
            continue;
        }
        // Taken before pull() advances streamPosition_, so that it is the offset of the window's
        // first byte.
        windowStart_ = streamPosition_;
        windowSize_ = pull(window_.data(), window_.size());
        if (windowSize_ == 0) break;
    }
    return done;
}

// Gives what is at hand, from the window or from a single pull, so a short count does not mean the
// end as it does in readSome(). Only 0 for a non-zero capacity does.
size_t InputFile::readPiece(unsigned char* target, size_t capacity)
{
    const uint64_t windowEnd = windowStart_ + windowSize_;
    if (position_ < windowEnd) {
        const size_t n = size_t(std::min<uint64_t>(windowEnd - position_, capacity));
        std::memcpy(target, window_.data() + (position_ - windowStart_), n);
        position_ += n;
        return n;
    }
    const size_t got = pull(target, capacity);
    position_ += got;
    windowStart_ = streamPosition_;
    windowSize_ = 0;
    if (got == 0 && capacity > 0) readPastEnd();
    return got;
}

// Returns how many bytes were really passed. Skipping 1000 with 300 buffered moves over those 300
// and asks the stream for 700.
uint64_t InputFile::skipPieces(uint64_t bytes)
{
    const uint64_t windowEnd = windowStart_ + windowSize_;
    const uint64_t buffered = position_ < windowEnd ? std::min(windowEnd - position_, bytes) : 0;
    position_ += buffered;
    if (buffered == bytes) return buffered;
    // Past the window the layer passes over the bytes itself, without copying them.
    const uint64_t wanted = bytes - buffered;
    uint64_t got = 0;
    if (!ended_) {
        got = stream_->skip(wanted);
        streamPosition_ += got;
        position_ += got;
        windowStart_ = streamPosition_;
        windowSize_ = 0;
        // Unlike a short read in pull(), a short skip means that the data is over.
        if (got < wanted) {
            ended_ = true;
            endNote_ = stream_->endNote();
        }
    }
    if (got < wanted) readPastEnd();
    return buffered + got;
}

size_t InputFile::readSome(void* target, size_t capacity)
{
    if (compressed_) {
        const size_t got = readCompressed(static_cast<unsigned char*>(target), capacity);
        if (got == 0 && capacity > 0) readPastEnd();
        return got;
    }
    // Capped by the size found at opening, so position_ cannot pass size_ and remaining() cannot
    // wrap.
    const size_t n = size_t(std::min<uint64_t>(capacity, remaining()));
    const size_t got = std::fread(target, 1, n, file_);
    position_ += got;
    return got;
}

bool InputFile::read(void* target, size_t bytes)
{
    if (bytes == 0) return true;
    // Compressed input is read to its end even when it is sure to fall short, so that endNote()
    // can say why it ends.
    if (compressed_) {
        if (readCompressed(static_cast<unsigned char*>(target), bytes) == bytes) return true;
        readPastEnd();
        return false;
    }
    // The size is checked first, so a count that is too large fails without touching the target.
    if (bytes <= remaining() && readSome(target, bytes) == bytes) return true;
    // Leaves remaining() at 0, so later reads give nothing until a seek sets both this position
    // and that of stdio.
    position_ = size_;
    return false;
}

uint64_t InputFile::remaining() const
{
    if (!compressed_) return size_ - position_;
    // Compared before subtracting, as the values are unsigned. Buffered bytes still count after
    // the stream has ended.
    const uint64_t buffered = windowStart_ + windowSize_ > position_ ? windowStart_ + windowSize_ - position_ : 0;
    return buffered + (ended_ ? 0 : stream_->remainingBound());
}

bool InputFile::skip(uint64_t bytes)
{
    // The first test keeps the sum from wrapping round to a small offset, which seek() would take
    // for a move backwards.
    if (compressed_) return bytes <= UINT64_MAX - position_ && seek(position_ + bytes);
    if (bytes > remaining()) {
        position_ = size_;
        return false;
    }
    return seek(position_ + bytes);
}

bool InputFile::seek(uint64_t offset)
{
    if (!compressed_) {
        if (offset > size_ || !seekFile(file_, offset)) return false;
        position_ = offset;
        return true;
    }
    // With a window over 262144 to 524288, a seek to 300000 only moves position_, while one to
    // 1000 starts the stream anew and pulls forward from 0.
    if (offset < windowStart_ && !restartStream()) return false;
    // The window's end itself is accepted without pulling anything; the next read refills.
    if (offset <= windowStart_ + windowSize_) {
        position_ = offset;
        return true;
    }
    // Forward: stream through the window up to the offset.
    position_ = windowStart_ + windowSize_;
    while (position_ < offset) {
        windowStart_ = streamPosition_;
        windowSize_ = pull(window_.data(), window_.size());
        if (windowSize_ == 0) {
            readPastEnd();
            return false;
        }
        // The last window usually reaches beyond the offset, so the position stops at the offset
        // and the bytes behind it stay buffered.
        position_ = std::min<uint64_t>(offset, windowStart_ + windowSize_);
    }
    return true;
}

// Presents the input from its current position on as a source whose offset 0 is that position. It
// has no position of its own: reading or seeking the InputFile directly also moves this source.
class InputFile::Rest : public ByteSource {
public:
    explicit Rest(InputFile& in) : in_(in), start_(in.tell()) {}
    size_t read(void* target, size_t capacity) override
    {
        if (!in_.compressed_) return in_.readSome(target, capacity);
        return in_.readPiece(static_cast<unsigned char*>(target), capacity);
    }
    uint64_t skip(uint64_t bytes) override
    {
        if (in_.compressed_) return in_.skipPieces(bytes);
        // Clamped because InputFile::skip() fails as a whole past the end, whereas a source
        // reports how far it got.
        const uint64_t n = std::min(bytes, in_.remaining());
        return in_.skip(n) ? n : 0;
    }
    uint64_t remainingBound() const override { return in_.remaining(); }
    std::string endNote() const override { return in_.endNote(); }
    bool seek(uint64_t offset) override { return offset <= UINT64_MAX - start_ && in_.seek(start_ + offset); }

private:
    InputFile& in_;
    uint64_t start_;
};

std::unique_ptr<ByteSource> InputFile::rest() { return std::unique_ptr<ByteSource>(new Rest(*this)); }

bool InputFile::holds(uint64_t count, uint64_t bytesEach) const
{
    if (bytesEach == 0) return true;
    // Dividing avoids the overflow that count * bytesEach could have. With 100 bytes left and 12
    // each, the quotient is 8, so 8 items pass and 9 do not.
    return count <= remaining() / bytesEach;
}

namespace {

// A new empty file beside `filename` (same folder, so a rename moves it into place), or "" and why not.
std::string createTemporaryBeside(const std::string& filename, std::string& reason)
{
    // The process id keeps processes apart and the atomic counter threads within one. For
    // "out/a.bgeo" a name looks like "out/.a.bgeo.1234.0.tmp".
    static std::atomic<unsigned> counter{0};
    const size_t slash = filename.find_last_of("/\\");
    const std::string folder = slash == std::string::npos ? "" : filename.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? filename : filename.substr(slash + 1);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = folder + "." + base + "." + std::to_string(motefall_system::processId()) + "." +
                                 std::to_string(counter++) + ".tmp";
        const int error = motefall_system::createNewFile(name);
        if (error == 0) return name;
        // Only a name already taken is worth another attempt, which gets a fresh counter value;
        // other errors are returned at once.
        if (error != EEXIST) {
            reason = systemReason(error);
            return "";
        }
    }
    reason = "no free temporary name";
    return "";
}

// Something other than a regular file (a device, a FIFO) is written in place: it cannot be replaced.
bool writtenInPlace(const char* filename)
{
    motefall_system::FileKind kind;
    // `kind` is looked at only if fileKind() succeeded. Otherwise the answer is false and the
    // temporary file is used.
    return motefall_system::fileKind(filename, kind) && kind != motefall_system::FileKind::Regular;
}

} // namespace

std::unique_ptr<OutputFile> OutputFile::open(const char* filename, bool compressed, std::ostream* errors)
{
    std::unique_ptr<OutputFile> out(new OutputFile());
    out->filename_ = filename;
    out->errors_ = errors;
    std::string reason;
    if (!writtenInPlace(filename)) {
        out->temporary_ = createTemporaryBeside(filename, reason);
        if (out->temporary_.empty()) {
            report(errors, std::string("Unable to open file ") + filename + ": " + reason);
            return nullptr;
        }
    }
    const std::string& target = out->temporary_.empty() ? out->filename_ : out->temporary_;
    if (compressed) {
        std::FILE* file = motefall_system::openFile(target, "wb");
        if (file) out->buffer_.reset(new GzipOutputBuffer(file));
    } else {
        std::unique_ptr<std::filebuf> buffer(new std::filebuf());
#ifdef _WIN32
        const std::wstring name = motefall_system::widen(target);
#else
        const std::string& name = target;
#endif
        if (buffer->open(name.c_str(), std::ios::out | std::ios::binary | std::ios::trunc)) out->buffer_ = std::move(buffer);
    }
    // Returning null here destroys `out`, whose destructor removes the temporary file created
    // above.
    if (!out->buffer_) {
        report(errors, std::string("Unable to open file ") + filename + ": " + systemReason(errno));
        return nullptr;
    }
    // The stream only borrows the buffer. buffer_ is declared before stream_, so it is destroyed
    // after it.
    out->stream_.reset(new std::ostream(out->buffer_.get()));
    out->stream_->imbue(std::locale::classic());
    return out;
}

OutputFile::~OutputFile()
{
    // Not finished: the writer gave up, so nothing it wrote may take the destination's place.
    if (finished_) return;
    finished_ = true;
    closeBuffer();
    removeTemporary();
}

bool OutputFile::closeBuffer()
{
    if (!buffer_) return true;
    // Stream errors stick, so this flush also reveals a failed write from any time before.
    bool ok = !stream_ || bool(stream_->flush());
    // The close call stands before `&& ok`, so that the file is closed even when the flush has
    // failed.
    if (auto* gzip = dynamic_cast<GzipOutputBuffer*>(buffer_.get()))
        ok = gzip->finish() && ok;
    else if (auto* file = dynamic_cast<std::filebuf*>(buffer_.get()))
        ok = file->close() != nullptr && ok;
    return ok;
}

void OutputFile::removeTemporary()
{
    // Empty when writing in place: a device or FIFO must not be deleted after a failure.
    if (temporary_.empty()) return;
    motefall_system::removeFile(temporary_);
}

bool OutputFile::finish()
{
    if (finished_) return true;
    finished_ = true;
    // Closing comes before the rename, so that buffered bytes and late write errors are known
    // before the destination is replaced.
    bool ok = closeBuffer();
    std::string reason;
    if (ok && !temporary_.empty()) {
        const std::string why = motefall_system::renameFile(temporary_, filename_);
        if (!why.empty()) {
            ok = false;
            reason = ": " + why;
        }
    }
    if (!ok) {
        removeTemporary();
        fail(errors_, filename_, "could not be written completely" + reason);
    }
    return ok;
}

} // namespace Partio
