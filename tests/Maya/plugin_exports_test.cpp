// The plug-in's dynamic symbol table: the host finds its entry points and
// API version there, and nothing else of it can bind to the host's symbols.
#include <gtest/gtest.h>

#include <set>
#include <string>

#if defined(__linux__)

#include "../support/dynamic_symbols.h"

namespace {

TEST(PluginExports, OnlyTheEntryPointsAndTheApiVersion)
{
    bool ok = false;
    std::set<std::string> names;
    for (const symbols::DynamicSymbol& symbol :
         symbols::DynamicSymbols(MOTEFALL_PLUGIN, symbols::Which::kDefined, ok))
        names.insert(symbol.name);
    ASSERT_TRUE(ok);
    EXPECT_EQ((std::set<std::string>{"MApiVersion", "initializePlugin", "uninitializePlugin"}), names);
}

}  // namespace

#endif
