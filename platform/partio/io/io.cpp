// File access for every reader and writer: opening with gzip detection, exact reads, failure
// lines, plain or gzip output.
#include "io.h"

#include <fstream>
#include <iostream>
#include <locale>

#include "../core/ParticleHeaders.h"
#include "motefall_system.h"

namespace Partio {

namespace {

bool seekFile(std::FILE* file, uint64_t offset)
{
#ifdef _WIN32
    return _fseeki64(file, int64_t(offset), SEEK_SET) == 0;
#else
    return fseeko(file, off_t(offset), SEEK_SET) == 0;
#endif
}

bool fileSize(std::FILE* file, uint64_t& size)
{
#ifdef _WIN32
    if (_fseeki64(file, 0, SEEK_END) != 0) return false;
    int64_t end = _ftelli64(file);
#else
    if (fseeko(file, 0, SEEK_END) != 0) return false;
    int64_t end = int64_t(ftello(file));
#endif
    if (end < 0) return false;
    size = uint64_t(end);
    return seekFile(file, 0);
}

void printOpenFailure(std::ostream* errors, OpenFailure text, const std::string& filename)
{
    if (text == OpenFailure::UnableToOpen)
        report(errors, "Unable to open file " + filename);
    else
        report(errors, "Can't open particle data file: " + filename);
}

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

std::nullptr_t failTruncated(std::ostream* errors, const InputFile& in, const std::string& what)
{
    std::string line = what + " ends early";
    line += in.endNote().empty() ? " (file is truncated)" : " (" + in.endNote() + ")";
    return fail(errors, in.filename(), line);
}

std::unique_ptr<InputFile> InputFile::open(const char* filename, std::ostream* errors, OpenFailure text,
                                           bool sniffGzip)
{
    std::unique_ptr<InputFile> in(new InputFile());
    in->filename_ = filename;
    in->file_ = motefall_system::openFile(filename, "rb");
    if (!in->file_ || !fileSize(in->file_, in->size_)) {
        if (sniffGzip) std::cerr << "Bad file attempting to read header\n" << std::flush;
        printOpenFailure(errors, text, filename);
        return nullptr;
    }
    if (!sniffGzip) return in;
    if (in->size_ == 0) {
        // An empty file fails the gzip sniff like a missing one, with the same two lines.
        std::cerr << "Bad file attempting to read header\n" << std::flush;
        printOpenFailure(errors, text, filename);
        return nullptr;
    }

    unsigned char magic[3] = {0, 0, 0};
    size_t got = std::fread(magic, 1, 3, in->file_);
    if (got >= 2 && magic[0] == 0x1f && magic[1] == 0x8b) {
        if (got == 3 && magic[2] != 8) {
            std::cerr << "gzip: compression method not 0x8\n" << std::flush;
        } else {
            // The header is parsed from a prefix (grown while an optional field runs past it), the
            // rest is inflated as it is read: the compressed file is never held whole.
            std::vector<unsigned char> prefix;
            size_t headerSize = 0;
            GzipHeader header = GzipHeader::Truncated;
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
            // The trailer's length (mod 2^32) sizes the buffer; a wrong one only costs a regrowth.
            size_t lengthHint = 0;
            unsigned char trailer[4];
            if (in->size_ >= headerSize + 8 && seekFile(in->file_, in->size_ - 4) &&
                std::fread(trailer, 1, 4, in->file_) == 4)
                for (int i = 0; i < 4; ++i) lengthHint |= size_t(trailer[i]) << (8 * i);
            if (!seekFile(in->file_, prefix.size())) return fail(errors, filename, "cannot read the file");
            std::FILE* file = in->file_;
            size_t inflatedSize = 0;
            in->endNote_ = inflateMember(
                prefix.data() + headerSize, prefix.size() - headerSize,
                [file](unsigned char* buffer, size_t capacity) { return std::fread(buffer, 1, capacity, file); },
                in->size_, lengthHint, in->inflated_, inflatedSize);
            std::fclose(in->file_);
            in->file_ = nullptr;
            in->compressed_ = true;
            in->size_ = inflatedSize;
            return in;
        }
    }
    if (!seekFile(in->file_, 0)) return fail(errors, filename, "cannot read the file");
    return in;
}

InputFile::~InputFile()
{
    if (file_) std::fclose(file_);
}

bool InputFile::read(void* target, size_t bytes)
{
    if (bytes == 0) return true;
    if (bytes > remaining()) {
        position_ = size_;
        return false;
    }
    if (compressed_) {
        std::memcpy(target, inflated_.get() + position_, bytes);
        position_ += bytes;
        return true;
    }
    size_t got = std::fread(target, 1, bytes, file_);
    position_ += got;
    if (got != bytes) {
        position_ = size_;
        return false;
    }
    return true;
}

bool InputFile::skip(uint64_t bytes)
{
    if (bytes > remaining()) {
        position_ = size_;
        return false;
    }
    return seek(position_ + bytes);
}

bool InputFile::seek(uint64_t offset)
{
    if (offset > size_) return false;
    if (!compressed_ && !seekFile(file_, offset)) return false;
    position_ = offset;
    return true;
}

bool InputFile::holds(uint64_t count, uint64_t bytesEach) const
{
    if (bytesEach == 0) return true;
    return count <= remaining() / bytesEach;
}

bool InputFile::readRest(std::string& text)
{
    size_t start = text.size();
    size_t bytes = size_t(remaining());
    text.resize(start + bytes);
    return read(&text[start], bytes);
}

std::unique_ptr<OutputFile> OutputFile::open(const char* filename, bool compressed, std::ostream* errors)
{
    std::unique_ptr<OutputFile> out(new OutputFile());
    out->filename_ = filename;
    out->errors_ = errors;
    if (compressed) {
        std::FILE* file = motefall_system::openFile(filename, "wb");
        if (!file) {
            report(errors, std::string("Unable to open file ") + filename);
            return nullptr;
        }
        out->buffer_.reset(new GzipOutputBuffer(file));
    } else {
        auto* buffer = new std::filebuf();
        out->buffer_.reset(buffer);
#ifdef _WIN32
        const std::wstring name = motefall_system::widen(filename);
#else
        const std::string name = filename;
#endif
        if (!buffer->open(name.c_str(), std::ios::out | std::ios::binary | std::ios::trunc)) {
            report(errors, std::string("Unable to open file ") + filename);
            return nullptr;
        }
    }
    out->stream_.reset(new std::ostream(out->buffer_.get()));
    out->stream_->imbue(std::locale::classic());
    return out;
}

OutputFile::~OutputFile()
{
    if (!finished_) finish();
}

bool OutputFile::finish()
{
    if (finished_) return true;
    finished_ = true;
    bool ok = bool(stream_->flush());
    if (auto* gzip = dynamic_cast<GzipOutputBuffer*>(buffer_.get()))
        ok = gzip->finish() && ok;
    else if (auto* file = dynamic_cast<std::filebuf*>(buffer_.get()))
        ok = file->close() != nullptr && ok;
    if (!ok) fail(errors_, filename_, "could not be written completely");
    return ok;
}

} // namespace Partio
