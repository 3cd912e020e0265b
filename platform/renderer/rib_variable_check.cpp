// The standard primitive variables and the check of inline declarations against them.
#include "rib_variable_check.h"

#include <cstring>

namespace {

struct StandardVariable {
    const char* name;
    RibType type;
    int arraySize;
    const char* text; // its standard declaration, for the message
};

// The interface's geometric primitive variables, with their standard types.
const StandardVariable standardVariables[] = {
    {"P", RibType::Point, 1, "point"},      {"Pw", RibType::Hpoint, 1, "hpoint"}, {"Pz", RibType::Float, 1, "float"},
    {"N", RibType::Normal, 1, "normal"},    {"Ng", RibType::Normal, 1, "normal"}, {"Np", RibType::Normal, 1, "normal"},
    {"Cs", RibType::Color, 1, "color"},     {"Os", RibType::Color, 1, "color"},   {"s", RibType::Float, 1, "float"},
    {"t", RibType::Float, 1, "float"},      {"u", RibType::Float, 1, "float"},    {"v", RibType::Float, 1, "float"},
    {"st", RibType::Float, 2, "float[2]"},  {"width", RibType::Float, 1, "float"},
    {"constantwidth", RibType::Float, 1, "float"},
};

const StandardVariable* standardVariable(const std::string& name)
{
    for (const StandardVariable& variable : standardVariables)
        if (name == variable.name) return &variable;
    return nullptr;
}

} // namespace

void RiCheckInlineDeclaration(RiContext& context, const char* call, const std::string& token)
{
    // Only a token with a type in it declares inline; a bare name takes the standard declaration.
    if (token.find_first_of(" \t") == std::string::npos) return;
    RibDeclaration decl;
    std::string reason;
    if (!RibParseDeclaration(token, decl, reason)) return;
    const StandardVariable* standard = standardVariable(decl.name);
    if (!standard || (decl.type == standard->type && decl.arraySize == standard->arraySize)) return;
    if (!context.warnedDeclarations.insert(token).second) return;
    RiReport(RIE_CONSISTENCY, RIE_WARNING,
             std::string(call) + ": \"" + token + "\" gives the standard variable \"" + decl.name +
                 "\" (" + standard->text + ") another type or size; some renderers fail on such a scene");
}
