// Inline declarations that give a standard primitive variable ("P", "v", "width", ...) another type
// or size than its standard one. The RIB stays as written, but some renderers crash on such a
// scene (a cache attribute named "v" emitted as "vertex color v", while the standard "v" is a
// float), so the run warns: once per token and context.
#ifndef RIB_VARIABLE_CHECK_H
#define RIB_VARIABLE_CHECK_H

#include "ri_context.h"

#include <string>

// Reports a warning through the Ri error handler, starting with `call`, when `token` is such a
// declaration and has not been reported in this context before.
void RiCheckInlineDeclaration(RiContext& context, const char* call, const std::string& token);

#endif
