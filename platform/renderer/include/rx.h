/* Queries a procedural makes of the renderer. */
#ifndef RX_H
#define RX_H

#include "ri.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef enum {
    RxInfoFloat,
    RxInfoInteger,
    RxInfoStringV,
    RxInfoColor,
    RxInfoNormal,
    RxInfoVector,
    RxInfoPoint,
    RxInfoHPoint,
    RxInfoMPoint,
    RxInfoMatrix
} RxInfoType_t;

/* Answers "Shutter" (two floats) and "shutter:offset" (one float).
 * Returns 0 on success, -1 for an unknown name, and the size in bytes the
 * answer needs when resultlen is smaller (the buffer is then left alone). */
RI_EXPORT int RxOption(const char *name, void *result, int resultlen, RxInfoType_t *resulttype, int *resultcount);

/* The name under which a scene file is to be opened: a local copy, or the given
 * name itself. Never null. */
RI_EXPORT const char *RxCacheFile(const char *name);

#ifdef __cplusplus
}
#endif

#endif
