// Gathers the "token, value, ..., RI_NULL" tail of the variadic Ri calls into
// the arrays their V forms take.
#ifndef RI_VARARGS_H
#define RI_VARARGS_H

#include "ri.h"

#include <cstdarg>
#include <vector>

struct RiParameterList {
    std::vector<RtToken> tokens;
    std::vector<RtPointer> parms;
    RtInt count() const { return RtInt(tokens.size()); }
    RtToken* tokenArray() { return tokens.empty() ? nullptr : tokens.data(); }
    RtPointer* parmArray() { return parms.empty() ? nullptr : parms.data(); }
};

// Reads pairs from args up to a RI_NULL token. A pair count above the limit
// ends the list, so a missing terminator cannot read on forever.
inline RiParameterList RiCollectParameters(va_list args)
{
    RiParameterList list;
    for (int i = 0; i < 4096; ++i) {
        RtToken token = va_arg(args, RtToken);
        if (!token)
            break;
        list.tokens.push_back(token);
        list.parms.push_back(va_arg(args, RtPointer));
    }
    return list;
}

#endif
