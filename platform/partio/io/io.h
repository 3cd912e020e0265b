// File access for every reader and writer: opening with gzip detection, exact reads against a known
// remaining size, failure lines, and plain or gzip output.
//
// Input is served by InputFile. Only regular files are opened. A plain file is read in place
// through stdio; its size comes from the file system. A file whose first bytes are a gzip member
// header is inflated as it is read (a SourceLayer over the file, see source.h), through a window of
// bounded size: large reads inflate straight into the caller's memory, and a reader that stops
// early never inflates the rest. For such input the remaining size is a bound (what the compressed
// rest could expand to), which still lets header counts be checked before anything is allocated. Seeks forward inflate and drop; seeks
// back within the window are free, further back the member is inflated again from its start. A
// gzip stream that is corrupt or cut short serves the bytes that inflated before the fault (a
// reader that never needs the rest still succeeds); endNote() then says why the data ends.
#ifndef PARTIO_IO_IO_H
#define PARTIO_IO_IO_H

#include <Partio.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "endian.h"
#include "gzip.h"
#include "source.h"

namespace Partio {

// Frees a particle set through release() when a reader gives up half-way.
struct ReleaseParticles {
    void operator()(ParticlesDataMutable* p) const
    {
        if (p) p->release();
    }
};
using ParticlesPtr = std::unique_ptr<ParticlesDataMutable, ReleaseParticles>;

// A full set, or a headers-only set for headersOnly reads.
ParticlesPtr newParticles(bool headersOnly);

// Writes "Partio: <what>" and a newline as one piece, if errors is not null.
void report(std::ostream* errors, const std::string& what);
// Writes "Partio: <file>: <what>" as one line and returns null, for `return fail(...)` in readers.
std::nullptr_t fail(std::ostream* errors, const std::string& file, const std::string& what);

// Which of the two texts a format prints when its file cannot be opened.
enum class OpenFailure {
    UnableToOpen, // "Partio: Unable to open file <name>"
    CantOpen      // "Partio: Can't open particle data file: <name>"
};

class InputFile {
public:
    // Opens `filename`; with sniffGzip a gzip member is recognised by its first bytes and inflated.
    // Null after a message when the file is missing, cannot be opened (the system's reason
    // follows the open text), is not a regular file, is empty (sniffing only) or its gzip header
    // is cut. As readers always did, an open failure also prints
    // "Bad file attempting to read header" on std::cerr when sniffing.
    static std::unique_ptr<InputFile> open(const char* filename, std::ostream* errors, OpenFailure text,
                                           bool sniffGzip = true);
    ~InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    // Reads exactly `bytes` bytes; false when fewer remain (the position is then at the end).
    bool read(void* target, size_t bytes);
    // Reads up to `capacity` bytes; fewer only at the end of the data.
    size_t readSome(void* target, size_t capacity);
    bool skip(uint64_t bytes);
    bool seek(uint64_t offset);
    uint64_t tell() const { return position_; }
    // The file's size; for plain input only (compressed input does not know it before the end).
    uint64_t size() const { return size_; }
    // Bytes left: exact for plain input, an upper bound for compressed input.
    uint64_t remaining() const;
    // False when `count` items of `bytesEach` bytes certainly cannot be read (overflow-safe).
    bool holds(uint64_t count, uint64_t bytesEach) const;

    // The rest of this input as a source, for a decoding layer over it (the file must outlive it).
    std::unique_ptr<ByteSource> rest();

    bool compressed() const { return compressed_; }
    const std::string& filename() const { return filename_; }
    // "" for intact input; otherwise why the inflated data ends where it does (for compressed input,
    // known once the stream got there).
    const std::string& endNote() const { return endNote_; }

    // Single values and blocks of big- or little-endian numbers.
    template <class T>
    bool readBigEndian(T* values, size_t count)
    {
        if (!read(values, count * sizeof(T))) return false;
        swapBigEndian(values, count);
        return true;
    }
    template <class T>
    bool readLittleEndian(T* values, size_t count)
    {
        if (!read(values, count * sizeof(T))) return false;
        swapLittleEndian(values, count);
        return true;
    }

private:
    InputFile() = default;
    // Starts the stream from its first byte again.
    bool restartStream();
    // Reads from the stream into `target`, noting why the data ends if it ends short.
    size_t pull(unsigned char* target, size_t capacity);
    size_t readCompressed(unsigned char* target, size_t bytes);
    // A read or seek wanted more than the stream holds.
    void readPastEnd();

    std::string filename_;
    std::FILE* file_ = nullptr; // the file, read directly or beneath the stream
    bool compressed_ = false;
    uint64_t size_ = 0;         // plain: the file size; compressed: the size of the gzip file
    uint64_t position_ = 0;
    std::string endNote_;

    // Streamed input: a decoding layer over the file from `streamStart_`, and the window of what
    // it gave last.
    SourceLayer layer_ = nullptr;
    uint64_t streamStart_ = 0;
    std::unique_ptr<ByteSource> stream_;
    std::vector<unsigned char> window_;
    uint64_t windowStart_ = 0;    // stream offset of window_[0]
    size_t windowSize_ = 0;       // valid bytes in window_
    uint64_t streamPosition_ = 0; // bytes the stream has produced
    bool ended_ = false;
    bool faultReported_ = false;
};

// "Partio: <file>: <what> ends early" plus the gzip note, if any; returns null.
std::nullptr_t failTruncated(std::ostream* errors, const InputFile& in, const std::string& what);

// A file being written, plain or gzip. Text writers should use stream(), which is imbued with the
// classic locale. Output goes to a temporary file beside the destination, which finish() renames
// into place once everything was written and closed; it reports (on errors) and returns false when
// anything could not be written, and then removes the temporary file. A file dropped without
// finish() is abandoned the same way: the destination is never left half-written, and a file
// that was there stays as it was. Devices and FIFOs are written in place.
class OutputFile {
public:
    // Null after "Partio: Unable to open file <name>: <reason>" when the file cannot be created.
    static std::unique_ptr<OutputFile> open(const char* filename, bool compressed, std::ostream* errors);
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    std::ostream& stream() { return *stream_; }
    void write(const void* data, size_t bytes) { stream_->write(static_cast<const char*>(data), std::streamsize(bytes)); }
    template <class T>
    void writeBigEndian(const T* values, size_t count) { writeInOrder(values, count, true); }
    template <class T>
    void writeLittleEndian(const T* values, size_t count) { writeInOrder(values, count, false); }
    // Writes values in the given file byte order. Swapped copies go out in blocks so that large
    // arrays do not need a second full buffer.
    template <class T>
    void writeInOrder(const T* values, size_t count, bool fileIsBigEndian)
    {
        if (fileIsBigEndian == hostIsBigEndian()) {
            write(values, count * sizeof(T));
            return;
        }
        T block[1024];
        while (count > 0) {
            size_t n = count < 1024 ? count : 1024;
            std::memcpy(block, values, n * sizeof(T));
            swapBytes(block, n, int(sizeof(T)));
            write(block, n * sizeof(T));
            values += n;
            count -= n;
        }
    }
    bool finish();

private:
    OutputFile() = default;
    bool closeBuffer();
    void removeTemporary();

    std::string filename_;
    std::string temporary_; // "" when written in place
    std::ostream* errors_ = nullptr;
    std::unique_ptr<std::streambuf> buffer_;
    std::unique_ptr<std::ostream> stream_;
    bool finished_ = false;
};

} // namespace Partio

#endif
