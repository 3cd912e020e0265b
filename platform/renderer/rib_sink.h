// Where RIB text goes: a file, gzip-compressed when its name ends in ".gz", or
// standard output for a null name or "-".
#ifndef RIB_SINK_H
#define RIB_SINK_H

#include <cstdio>
#include <string>

class RibSink {
public:
    RibSink() = default;
    RibSink(const RibSink&) = delete;
    RibSink& operator=(const RibSink&) = delete;
    ~RibSink();

    // False with a reason when the output cannot be opened. Standard output is
    // written through a duplicate of descriptor 1, so that RIB still reaches it
    // while descriptor 1 is sent elsewhere.
    bool open(const char* name, std::string& reason);
    bool write(const char* data, size_t size);
    // Flushes and closes; false with a reason when data could not be written.
    bool close(std::string& reason);
    bool isOpen() const { return file_ || gz_; }
    const std::string& name() const { return name_; }

private:
    std::FILE* file_ = nullptr;
    void* gz_ = nullptr; // gzFile
    bool failed_ = false;
    std::string name_;
};

#endif
