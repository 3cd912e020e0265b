// File access for every reader and writer: opening with gzip detection, exact reads against a known
// remaining size, failure lines, and plain or gzip output.
//
// Input is served by InputFile. A plain file is read in place through stdio; its size comes from
// the file system. A file whose first bytes are a gzip member header is inflated completely into
// memory when it is opened, so its size is what inflated: both kinds know exactly how many bytes
// remain, header counts can be checked against that before anything is allocated, and readers may
// seek. A gzip stream that is corrupt or cut short keeps the bytes that inflated before the fault
// (a reader that never needs the rest still succeeds); endNote() then says why the data ends.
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
    // Null after a message when the file is missing, empty (sniffing only) or its gzip header is
    // cut. As readers always did, a missing or empty file also prints
    // "Bad file attempting to read header" on std::cerr when sniffing.
    static std::unique_ptr<InputFile> open(const char* filename, std::ostream* errors, OpenFailure text,
                                           bool sniffGzip = true);
    ~InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    // Reads exactly `bytes` bytes; false when fewer remain (the position is then at the end).
    bool read(void* target, size_t bytes);
    bool skip(uint64_t bytes);
    bool seek(uint64_t offset);
    uint64_t tell() const { return position_; }
    uint64_t size() const { return size_; }
    uint64_t remaining() const { return size_ - position_; }
    // True when `count` items of `bytesEach` bytes can still be read (overflow-safe).
    bool holds(uint64_t count, uint64_t bytesEach) const;
    // Appends everything from the position to the end to `text`.
    bool readRest(std::string& text);

    bool compressed() const { return compressed_; }
    const std::string& filename() const { return filename_; }
    // "" for intact input; otherwise why the inflated data ends where it does.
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

    std::string filename_;
    std::FILE* file_ = nullptr;           // plain input
    InflatedBytes inflated_;             // gzip input
    bool compressed_ = false;
    uint64_t size_ = 0;
    uint64_t position_ = 0;
    std::string endNote_;
};

// "Partio: <file>: <what> ends early" plus the gzip note, if any; returns null.
std::nullptr_t failTruncated(std::ostream* errors, const InputFile& in, const std::string& what);

// A file being written, plain or gzip. Text writers should use stream(), which is imbued with the
// classic locale. finish() must be called; it reports (on errors) and returns false when anything
// could not be written.
class OutputFile {
public:
    // Null after "Partio: Unable to open file <name>" when the file cannot be created.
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

    std::string filename_;
    std::ostream* errors_ = nullptr;
    std::unique_ptr<std::streambuf> buffer_;
    std::unique_ptr<std::ostream> stream_;
    bool finished_ = false;
};

} // namespace Partio

#endif
