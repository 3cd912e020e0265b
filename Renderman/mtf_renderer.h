// The renderer's optional queries. They are looked up in the loading process
// when first needed, so that a renderer lacking one still loads the procedural.
#pragma once

#include <string>

// Reads the float option `name` ("Shutter": two values, "shutter:offset": one)
// into `result`, `size` bytes. False when the renderer fails the query, or has
// no RxOption at all; the latter is told once per process on standard error.
bool RendererOption(const char* name, float* result, int size);

// The name under which the renderer wants `name` opened (a local copy, or the
// name itself); `name` unchanged when the renderer has no RxCacheFile.
std::string RendererCacheFile(const std::string& name);
