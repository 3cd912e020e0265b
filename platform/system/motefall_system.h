// What differs between the operating systems the stand-ins run on, in one place:
// loading a library and finding its symbols, the module suffix, path
// separators, the file-status query, opening, creating, renaming and removing
// files by UTF-8 names, real and executable paths, the process's id and peak
// memory, and sending standard output to standard error for a while. Header only, so each library
// that needs it carries its own copy of these few functions.
#pragma once

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <string>
#include <system_error>
#include <vector>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <sys/stat.h>
#include <windows.h>
#include <psapi.h>
#include <shellapi.h>
#else
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace motefall_system {

#if defined(_WIN32)
inline constexpr const char* librarySuffix = ".dll";
inline constexpr const char* pathListSeparator = ";";
#elif defined(__APPLE__)
inline constexpr const char* librarySuffix = ".dylib";
inline constexpr const char* pathListSeparator = ":";
#else
inline constexpr const char* librarySuffix = ".so";
inline constexpr const char* pathListSeparator = ":";
#endif

// Windows takes '\\' as well as '/' between the parts of a path.
inline bool isPathSeparator(char c)
{
#if defined(_WIN32)
    return c == '/' || c == '\\';
#else
    return c == '/';
#endif
}

inline std::string::size_type lastPathSeparator(const std::string& path)
{
#if defined(_WIN32)
    return path.find_last_of("/\\");
#else
    return path.rfind('/');
#endif
}

// True when the name holds a folder part, so it is not looked for on a search path.
inline bool hasDirectory(const std::string& name)
{
#if defined(_WIN32)
    return lastPathSeparator(name) != std::string::npos || (name.size() > 1 && name[1] == ':');
#else
    return lastPathSeparator(name) != std::string::npos;
#endif
}

#if defined(_WIN32)
// Names are UTF-8 inside the program; Windows takes them as UTF-16.
inline std::wstring widen(const std::string& utf8)
{
    if (utf8.empty())
        return std::wstring();
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), nullptr, 0);
    std::wstring wide(size_t(n > 0 ? n : 0), L'\0');
    if (n > 0)
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), &wide[0], n);
    return wide;
}

inline std::string narrow(const wchar_t* wide, int length)
{
    const int n = length > 0 ? WideCharToMultiByte(CP_UTF8, 0, wide, length, nullptr, 0, nullptr, nullptr) : 0;
    std::string utf8(size_t(n > 0 ? n : 0), '\0');
    if (n > 0)
        WideCharToMultiByte(CP_UTF8, 0, wide, length, &utf8[0], n, nullptr, nullptr);
    return utf8;
}
#endif

// The program's arguments in UTF-8 (Windows would hand them over in its ANSI
// code page, which cannot hold every name).
inline std::vector<std::string> utf8Arguments(int argc, char** argv)
{
#if defined(_WIN32)
    int count = 0;
    if (wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count)) {
        std::vector<std::string> arguments;
        for (int i = 0; i < count; ++i)
            arguments.push_back(narrow(wide[i], int(wcslen(wide[i]))));
        LocalFree(wide);
        if (count == argc)
            return arguments;
    }
#endif
    return std::vector<std::string>(argv, argv + argc);
}

// The same arguments as argc/argv, for parsers that take those.
class Utf8Arguments {
public:
    Utf8Arguments(int argc, char** argv) : strings_(utf8Arguments(argc, argv))
    {
        for (std::string& text : strings_)
            pointers_.push_back(&text[0]);
        pointers_.push_back(nullptr);
    }
    int argc() const { return int(strings_.size()); }
    char** argv() { return pointers_.data(); }

private:
    std::vector<std::string> strings_;
    std::vector<char*> pointers_;
};

// Opens a file by its UTF-8 name, as std::fopen does.
inline std::FILE* openFile(const std::string& name, const char* mode)
{
#if defined(_WIN32)
    return _wfopen(widen(name).c_str(), widen(mode).c_str());
#else
    return std::fopen(name.c_str(), mode);
#endif
}

// What a name stands for, as far as readers care.
enum class FileKind { Regular, Directory, CharacterDevice, BlockDevice, Fifo, Socket, Other };

inline FileKind kindOfMode(unsigned mode)
{
#if defined(_WIN32)
    return (mode & _S_IFMT) == _S_IFREG ? FileKind::Regular
         : (mode & _S_IFMT) == _S_IFDIR ? FileKind::Directory
         : (mode & _S_IFMT) == _S_IFCHR ? FileKind::CharacterDevice
                                        : FileKind::Other;
#else
    return S_ISREG(mode) ? FileKind::Regular : S_ISDIR(mode) ? FileKind::Directory
         : S_ISCHR(mode) ? FileKind::CharacterDevice : S_ISBLK(mode) ? FileKind::BlockDevice
         : S_ISFIFO(mode) ? FileKind::Fifo : S_ISSOCK(mode) ? FileKind::Socket
                          : FileKind::Other;
#endif
}

// The kind of what `name` stands for (links followed); false when it does not exist.
inline bool fileKind(const std::string& name, FileKind& kind)
{
#if defined(_WIN32)
    struct __stat64 info;
    if (_wstat64(widen(name).c_str(), &info) != 0)
        return false;
#else
    struct stat info;
    if (::stat(name.c_str(), &info) != 0)
        return false;
#endif
    kind = kindOfMode(unsigned(info.st_mode));
    return true;
}

// The file-status query: true when the name exists, with `isDirectory` set.
inline bool fileStatus(const std::string& name, bool& isDirectory)
{
    FileKind kind;
    if (!fileKind(name, kind))
        return false;
    isDirectory = kind == FileKind::Directory;
    return true;
}

inline bool isFile(const std::string& name)
{
    bool directory = false;
    return fileStatus(name, directory) && !directory;
}

// Opens a regular file for reading in binary and gives its size. Null when it
// cannot be opened (`error` is the errno value) or is something else (`error`
// 0 and `kind` says what). POSIX opens without blocking, so a FIFO without a
// writer cannot stall the open, and checks the opened descriptor, so nothing
// can change between the check and the use.
inline std::FILE* openRegularFile(const std::string& name, uint64_t& size, FileKind& kind, int& error)
{
    error = 0;
#if defined(_WIN32)
    // Windows refuses to open a folder at all, so what the name is comes first.
    if (!fileKind(name, kind)) {
        error = errno;
        return nullptr;
    }
    if (kind != FileKind::Regular)
        return nullptr;
    std::FILE* file = _wfopen(widen(name).c_str(), L"rb");
    if (!file) {
        error = errno;
        return nullptr;
    }
    struct __stat64 info;
    if (_fstat64(_fileno(file), &info) != 0) {
        error = errno;
        std::fclose(file);
        return nullptr;
    }
#else
    const int fd = ::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        error = errno;
        return nullptr;
    }
    struct stat info;
    if (fstat(fd, &info) != 0) {
        error = errno;
        ::close(fd);
        return nullptr;
    }
    std::FILE* file = nullptr;
    if (S_ISREG(info.st_mode)) {
        const int flags = fcntl(fd, F_GETFL);
        if (flags >= 0)
            fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
        file = fdopen(fd, "rb");
        if (!file)
            error = errno;
    }
    if (!file) {
        ::close(fd);
        kind = kindOfMode(unsigned(info.st_mode));
        return nullptr;
    }
#endif
    kind = kindOfMode(unsigned(info.st_mode));
    if (kind != FileKind::Regular) {
        std::fclose(file);
        return nullptr;
    }
    size = uint64_t(info.st_size);
    return file;
}

// Creates `name` as a new empty file, failing when it exists: 0, or the errno value.
inline int createNewFile(const std::string& name)
{
#if defined(_WIN32)
    const int fd = _wopen(widen(name).c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
    if (fd < 0)
        return errno;
    _close(fd);
#else
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0)
        return errno;
    ::close(fd);
#endif
    return 0;
}

// Moves `from` to `to`, replacing a file there: "" or why not.
inline std::string renameFile(const std::string& from, const std::string& to)
{
#if defined(_WIN32)
    if (MoveFileExW(widen(from).c_str(), widen(to).c_str(), MOVEFILE_REPLACE_EXISTING))
        return std::string();
    return std::system_category().message(int(GetLastError()));
#else
    if (::rename(from.c_str(), to.c_str()) == 0)
        return std::string();
    return std::generic_category().message(errno);
#endif
}

inline void removeFile(const std::string& name)
{
#if defined(_WIN32)
    _wremove(widen(name).c_str());
#else
    std::remove(name.c_str());
#endif
}

inline long processId()
{
#if defined(_WIN32)
    return long(_getpid());
#else
    return long(getpid());
#endif
}

// True for a name that does not depend on the working folder (on Windows: a
// drive or a share, or a root of the current drive).
inline bool isAbsolutePath(const std::string& name)
{
#if defined(_WIN32)
    return (!name.empty() && isPathSeparator(name[0])) ||
           (name.size() > 2 && name[1] == ':' && isPathSeparator(name[2]));
#else
    return !name.empty() && name[0] == '/';
#endif
}

// The file's one real name (links and "." / ".." resolved), or the name as given.
inline std::string canonicalPath(const std::string& name)
{
#if defined(_WIN32)
    wchar_t buffer[MAX_PATH * 4];
    const DWORD n = GetFullPathNameW(widen(name).c_str(), DWORD(sizeof(buffer) / sizeof(buffer[0])), buffer, nullptr);
    if (n == 0 || n >= sizeof(buffer) / sizeof(buffer[0]))
        return name;
    return narrow(buffer, int(n));
#else
    char resolved[PATH_MAX];
    return realpath(name.c_str(), resolved) ? resolved : name;
#endif
}

// The running executable's file, or "" where it cannot be told.
inline std::string executablePath()
{
#if defined(_WIN32)
    wchar_t buffer[MAX_PATH * 4];
    const DWORD n = GetModuleFileNameW(nullptr, buffer, DWORD(sizeof(buffer) / sizeof(buffer[0])));
    return n > 0 && n < sizeof(buffer) / sizeof(buffer[0]) ? narrow(buffer, int(n)) : std::string();
#else
    char buffer[4096];
    const ssize_t n = readlink("/proc/self/exe", buffer, sizeof(buffer));
    return n > 0 && size_t(n) < sizeof(buffer) ? std::string(buffer, size_t(n)) : std::string();
#endif
}

// The most memory the process has held so far, in bytes (0 when unknown).
inline uint64_t peakMemoryBytes()
{
#if defined(_WIN32)
    PROCESS_MEMORY_COUNTERS counters;
    if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof(counters)))
        return 0;
    return uint64_t(counters.PeakWorkingSetSize);
#else
    struct rusage usage;
    if (getrusage(RUSAGE_SELF, &usage) != 0)
        return 0;
    return uint64_t(usage.ru_maxrss) * 1024u;
#endif
}

inline bool isTerminal(int fd)
{
#if defined(_WIN32)
    return _isatty(fd) != 0;
#else
    return isatty(fd) == 1;
#endif
}

// A descriptor of its own for standard input, in binary mode; -1 when there is none.
inline int duplicateStandardInput()
{
#if defined(_WIN32)
    const int fd = _dup(0);
    if (fd >= 0)
        _setmode(fd, _O_BINARY);
    return fd;
#else
    return dup(STDIN_FILENO);
#endif
}

inline void closeDescriptor(int fd)
{
#if defined(_WIN32)
    _close(fd);
#else
    ::close(fd);
#endif
}

inline std::string currentDirectory()
{
#if defined(_WIN32)
    wchar_t buffer[MAX_PATH * 4];
    const DWORD n = GetCurrentDirectoryW(DWORD(sizeof(buffer) / sizeof(buffer[0])), buffer);
    if (n == 0 || n >= sizeof(buffer) / sizeof(buffer[0]))
        return ".";
    return narrow(buffer, int(n));
#else
    char buffer[4096];
    return getcwd(buffer, sizeof(buffer)) ? buffer : ".";
#endif
}

// RIB and caches are bytes: no line-end translation on a descriptor (Windows).
inline void setBinaryMode(int fd)
{
#if defined(_WIN32)
    if (fd >= 0)
        _setmode(fd, _O_BINARY);
#else
    (void)fd;
#endif
}

// Standard output and error as bytes, "\n" as written, on every system.
inline void binaryStandardStreams()
{
    std::fflush(stdout);
    std::fflush(stderr);
    setBinaryMode(1);
    setBinaryMode(2);
}

// How a library is loaded. keepLoaded: it stays mapped until the process ends,
// whatever closes it. ownSymbolsFirst: it binds to its own dependencies before
// copies the process already has (the dynamic loader's deep binding; a Windows
// DLL always does).
enum LoadOption : unsigned { keepLoaded = 1u, ownSymbolsFirst = 2u };

// A loaded library: opened with its own symbols kept to itself.
inline void* openLibrary(const std::string& name, std::string& reason, unsigned options = 0)
{
#if defined(_WIN32)
    HMODULE handle = LoadLibraryW(widen(name).c_str());
    if (!handle) {
        const DWORD code = GetLastError();
        char text[512] = "";
        FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, text,
                       sizeof(text), nullptr);
        std::string why = text;
        while (!why.empty() && (why.back() == '\n' || why.back() == '\r' || why.back() == ' '))
            why.pop_back();
        reason = name + ": " + (why.empty() ? "cannot be loaded (error " + std::to_string(code) + ")" : why);
    } else if (options & keepLoaded) {
        HMODULE pinned = nullptr;
        GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                           reinterpret_cast<LPCWSTR>(handle), &pinned);
    }
    return reinterpret_cast<void*>(handle);
#else
    int flags = RTLD_NOW | RTLD_LOCAL;
#if defined(RTLD_NODELETE)
    if (options & keepLoaded)
        flags |= RTLD_NODELETE;
#endif
#if defined(RTLD_DEEPBIND)
    if (options & ownSymbolsFirst)
        flags |= RTLD_DEEPBIND;
#endif
    dlerror();
    void* handle = dlopen(name.c_str(), flags);
    if (!handle) {
        const char* why = dlerror();
        reason = why ? why : (name + ": cannot be loaded");
    }
    return handle;
#endif
}

inline void* findSymbol(void* library, const char* symbol)
{
#if defined(_WIN32)
    return reinterpret_cast<void*>(GetProcAddress(reinterpret_cast<HMODULE>(library), symbol));
#else
    return dlsym(library, symbol);
#endif
}

// 0 on success, as dlclose answers.
inline int closeLibrary(void* library)
{
#if defined(_WIN32)
    return FreeLibrary(reinterpret_cast<HMODULE>(library)) ? 0 : -1;
#else
    return dlclose(library);
#endif
}

// While alive (and active), what is written to descriptor 1 goes to descriptor 2.
class StdoutToStderr {
public:
    explicit StdoutToStderr(bool active)
    {
        if (!active)
            return;
        std::cout.flush();
        std::fflush(stdout);
#if defined(_WIN32)
        saved_ = _dup(1);
        if (saved_ >= 0 && _dup2(2, 1) < 0) {
            _close(saved_);
            saved_ = -1;
        }
#else
        saved_ = dup(STDOUT_FILENO);
        if (saved_ >= 0 && dup2(STDERR_FILENO, STDOUT_FILENO) < 0) {
            ::close(saved_);
            saved_ = -1;
        }
#endif
    }
    ~StdoutToStderr()
    {
        if (saved_ < 0)
            return;
        std::cout.flush();
        std::fflush(stdout);
#if defined(_WIN32)
        _dup2(saved_, 1);
        _close(saved_);
#else
        dup2(saved_, STDOUT_FILENO);
        ::close(saved_);
#endif
    }
    StdoutToStderr(const StdoutToStderr&) = delete;
    StdoutToStderr& operator=(const StdoutToStderr&) = delete;

private:
    int saved_ = -1;
};

}  // namespace motefall_system
