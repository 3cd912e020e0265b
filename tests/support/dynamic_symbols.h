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

}  // namespace symbols
