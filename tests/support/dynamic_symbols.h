// The dynamic symbol table of a built library, as the dynamic linker sees it:
// what the library exports, and what it leaves for the loading process.
#pragma once

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace symbols {

struct DynamicSymbol
{
    char kind = '?';      // nm's letter: T, R, W, U, w, ...
    std::string name;     // as linked (not demangled)
    std::string version;  // the version tag ("GLIBC_2.14"), empty when unversioned
};

enum class Which { kDefined, kUndefined };

// The library's dynamic symbols of one kind; `ok` false when nm could not read it.
inline std::vector<DynamicSymbol> DynamicSymbols(const std::string& library, Which which, bool& ok)
{
    const std::string command = std::string("nm -D --with-symbol-versions ") +
                                (which == Which::kDefined ? "--defined-only" : "--undefined-only") +
                                " '" + library + "'";
    std::vector<DynamicSymbol> found;
    FILE* pipe = popen(command.c_str(), "r");
    ok = pipe != nullptr;
    if (!pipe)
        return found;
    char line[8192];
    while (std::fgets(line, sizeof line, pipe)) {
        // "[address] kind name[@[@]version]"; undefined ones have no address.
        std::istringstream words(line);
        std::vector<std::string> parts;
        for (std::string word; words >> word;)
            parts.push_back(word);
        if (parts.size() < 2 || parts[parts.size() - 2].size() != 1)
            continue;
        DynamicSymbol symbol;
        symbol.kind = parts[parts.size() - 2][0];
        symbol.name = parts.back();
        const std::string::size_type at = symbol.name.find('@');
        if (at != std::string::npos) {
            symbol.version = symbol.name.substr(symbol.name.find_first_not_of('@', at));
            symbol.name.erase(at);
        }
        found.push_back(symbol);
    }
    ok = pclose(pipe) == 0 && ok;
    return found;
}

// The libraries the dynamic linker loads with this one (its DT_NEEDED entries).
inline std::vector<std::string> NeededLibraries(const std::string& library, bool& ok)
{
    std::vector<std::string> needed;
    FILE* pipe = popen(("readelf -d '" + library + "'").c_str(), "r");
    ok = pipe != nullptr;
    if (!pipe)
        return needed;
    char line[4096];
    while (std::fgets(line, sizeof line, pipe)) {
        const std::string text(line);
        const std::string::size_type open = text.find("(NEEDED)") == std::string::npos ? std::string::npos
                                                                                       : text.find('[');
        const std::string::size_type close = text.rfind(']');
        if (open != std::string::npos && close != std::string::npos && close > open)
            needed.push_back(text.substr(open + 1, close - open - 1));
    }
    ok = pclose(pipe) == 0 && ok;
    return needed;
}

}  // namespace symbols
