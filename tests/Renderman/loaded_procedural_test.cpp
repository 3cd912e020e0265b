// The built procedural inside other processes: a renderer with or without the
// optional Rx calls, one that carries another particle library, and what the
// library leaves for its loader to supply.
#include "runner_fixture.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#if defined(MOTEFALL_LOADER_WITH_RX)

#include "../support/dynamic_symbols.h"

#include <link.h>

namespace {

using runner::Folder;
using runner::ReadFile;

struct Loaded
{
    int status = -1;
    std::string calls;  // what the loader was handed, as text
    std::string stderr_text;
};

// Runs `loader` on the procedural with one parameter string per instance.
Loaded Load(const Folder& dir, const char* loader, const std::vector<std::string>& instances,
            const std::string& global = "", bool reload = false)
{
    std::string command = std::string("cd '") + dir.path() + "' && '" + loader + "'";
    if (!global.empty())
        command += " --global '" + global + "'";
    if (reload)
        command += " --reload yes";
    command += " --out calls.txt '" MOTEFALL_LOADED_PROCEDURAL "'";
    for (const std::string& parameters : instances)
        command += " '" + parameters + "'";
    command += " >stdout.txt 2>stderr.txt";
    std::remove(dir.File("calls.txt").c_str());
    Loaded run;
    run.status = std::system(command.c_str());
    run.calls = ReadFile(dir.File("calls.txt"));
    run.stderr_text = ReadFile(dir.File("stderr.txt"));
    return run;
}

int Occurrences(const std::string& text, const std::string& part)
{
    int count = 0;
    for (std::string::size_type at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

const char kNoRxOption[] = "motefall: the renderer has no RxOption: no motion blur\n";

TEST(LoadedProcedural, RendererWithoutRxOptionGetsNoMotionAndOneLine)
{
    Folder dir;
    const std::string file = dir.WriteCache("moving.bgeo", runner::Line(3, 0));
    const std::vector<std::string> twice = {"--file " + file, "--file " + file + " --velocity_scale 2"};
    struct Case {
        const char* loader;
        int motionBlocks;
        int noRxLines;
    };
    // The library is loaded again for the second string, as between scenes.
    const Case cases[] = {{MOTEFALL_LOADER_WITHOUT_RX, 0, 1}, {MOTEFALL_LOADER_WITH_RX, 2, 0}};
    for (const Case& c : cases) {
        const Loaded run = Load(dir, c.loader, twice, "", true);
        ASSERT_EQ(0, run.status) << c.loader << ": " << run.stderr_text;
        EXPECT_EQ(c.motionBlocks, Occurrences(run.calls, "MotionBegin 0 1\n")) << c.loader << run.calls;
        EXPECT_EQ(c.motionBlocks ? 4 : 2, Occurrences(run.calls, "Points 3\n")) << c.loader << run.calls;
        EXPECT_EQ(c.noRxLines, Occurrences(run.stderr_text, kNoRxOption)) << c.loader << run.stderr_text;
    }
}

TEST(LoadedProcedural, RendererWithoutRxCacheFileOpensTheNamesThemselves)
{
    // The loader with Rx calls keeps its local copy of "NAME.remote" in NAME.
    Folder dir;
    const std::string file = dir.WriteCache("copy.bgeo", runner::Line(2, 0));
    const std::vector<std::string> remote = {"--file " + file + ".remote"};

    const Loaded without = Load(dir, MOTEFALL_LOADER_WITHOUT_RX, remote);
    EXPECT_EQ(0, without.status) << without.stderr_text;
    EXPECT_NE(std::string::npos, without.stderr_text.find("motefall: File does not exist: " + file + ".remote\n"))
        << without.stderr_text;
    EXPECT_EQ(0, Occurrences(without.calls, "Points"));

    const Loaded with = Load(dir, MOTEFALL_LOADER_WITH_RX, remote);
    EXPECT_EQ(0, with.status) << with.stderr_text;
    EXPECT_EQ(2, Occurrences(with.calls, "Points 2\n")) << with.calls;
}

TEST(LoadedProcedural, AnotherParticleLibraryInTheProcessChangesNothing)
{
    Folder dir;
    const std::string first = dir.WriteCache("part.1.bgeo", runner::Line(3, 0));
    dir.WriteCache("part.2.bgeo", runner::Line(2, 10, 1.0f));
    const std::string pattern = dir.File("part.$PART.bgeo");
    const std::vector<std::string> instances = {"--file " + first + " --jitter 0.1",
                                                "--file " + pattern + " --partitions 2 --merge_partitions 1"};
    const Loaded alone = Load(dir, MOTEFALL_LOADER_WITH_RX, instances);
    ASSERT_EQ(0, alone.status) << alone.stderr_text;
    ASSERT_EQ(4, Occurrences(alone.calls, "Points")) << alone.calls;

    const Loaded beside = Load(dir, MOTEFALL_LOADER_WITH_RX, instances, MOTEFALL_FAKE_PARTIO);
    EXPECT_EQ(0, beside.status) << beside.stderr_text;
    EXPECT_EQ(std::string::npos, beside.stderr_text.find("fake particle library")) << beside.stderr_text;
    EXPECT_EQ(alone.calls, beside.calls);
}

bool StartsWith(const std::string& text, const char* head) { return text.rfind(head, 0) == 0; }

#if defined(MOTEFALL_SANITIZED_BUILD)
// What the sanitizer runtimes this process runs with define: they take over
// the C library's allocation and string calls, without version tags.
std::set<std::string> SanitizerRuntimeSymbols()
{
    std::vector<std::string> runtimes;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* found) {
            const std::string name = info->dlpi_name ? info->dlpi_name : "";
            if (name.find("libasan") != std::string::npos || name.find("libubsan") != std::string::npos)
                static_cast<std::vector<std::string>*>(found)->push_back(name);
            return 0;
        },
        &runtimes);
    std::set<std::string> names;
    for (const std::string& runtime : runtimes) {
        bool ok = false;
        for (const symbols::DynamicSymbol& symbol : symbols::DynamicSymbols(runtime, symbols::Which::kDefined, ok))
            names.insert(symbol.name);
    }
    return names;
}
#endif

// The C, C++ and OpenMP runtimes version every symbol they export.
bool FromARuntime(const symbols::DynamicSymbol& symbol)
{
    for (const char* tag : {"GLIBC_", "GLIBCXX_", "CXXABI_", "GCC_", "GOMP_", "OMP_"})
        if (StartsWith(symbol.version, tag))
            return true;
    // Weak hooks of the C runtime's start files, bound only where they exist.
    if (symbol.kind == 'w')
        for (const char* hook : {"__gmon_start__", "_ITM_deregisterTMCloneTable", "_ITM_registerTMCloneTable"})
            if (symbol.name == hook)
                return true;
#if defined(MOTEFALL_SANITIZED_BUILD)
    static const std::set<std::string> sanitizer = SanitizerRuntimeSymbols();
    if (symbol.version.empty() && sanitizer.count(symbol.name))
        return true;
#endif
    return false;
}

TEST(LoadedProcedural, LeavesOnlyRiCallsAndRuntimesToItsLoader)
{
#if defined(MOTEFALL_SHARED_PARTIO) || defined(MOTEFALL_RENDERER_LIBRARY_LINKED)
    GTEST_SKIP() << "this build links the procedural to a shared particle or renderer library";
#endif
    bool ok = false;
    std::vector<std::string> unexpected;
    int riCalls = 0;
    for (const symbols::DynamicSymbol& symbol :
         symbols::DynamicSymbols(MOTEFALL_LOADED_PROCEDURAL, symbols::Which::kUndefined, ok)) {
        // The Rx calls are looked up at run time, never bound at load time.
        if (StartsWith(symbol.name, "Ri") && symbol.version.empty())
            ++riCalls;
        // The distribution ships the string helpers, ISA-L's inflate and blosc (whose own codecs
        // come as shared libraries) as shared libraries only; all three have C or stable names.
        else if (!FromARuntime(symbol) && !StartsWith(symbol.name, "_ZN8pystring") &&
                 !StartsWith(symbol.name, "isal_") && !StartsWith(symbol.name, "blosc_"))
            unexpected.push_back(symbol.name + (symbol.version.empty() ? "" : "@" + symbol.version));
    }
    ASSERT_TRUE(ok);
    EXPECT_GT(riCalls, 0);
    EXPECT_EQ(std::vector<std::string>{}, unexpected);

    // Neither a renderer library nor a particle library comes along.
    std::vector<std::string> libraries;
    for (const std::string& needed : symbols::NeededLibraries(MOTEFALL_LOADED_PROCEDURAL, ok)) {
        bool runtime = false;
        for (const char* head : {"libc.so", "libm.so", "libstdc++.so", "libgcc_s.so", "libgomp.so", "ld-linux",
                                 "libdl.so", "libpthread.so", "libpystring.so", "libisal.so", "libblosc.so",
                                 "libasan.so",
                                 "libubsan.so"})
            runtime = runtime || StartsWith(needed, head);
        if (!runtime)
            libraries.push_back(needed);
    }
    ASSERT_TRUE(ok);
    EXPECT_EQ(std::vector<std::string>{}, libraries);
}

}  // namespace

#endif
