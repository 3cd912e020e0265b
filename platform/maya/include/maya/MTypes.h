// Basic types and the API version of the host stand-in's plug-in interface.
#ifndef MAYA_MTYPES_H
#define MAYA_MTYPES_H

// The API version plug-ins are built against; MFnPlugin.h exports it as MApiVersion.
#if defined(_WIN32)
#define MAYA_API_VERSION 201104
#else
#define MAYA_API_VERSION 201208
#endif

// Strings and statuses live in the Foundation library, the rest in OpenMaya.
#if defined(_WIN32)
#  if defined(FOUNDATION_BUILD)
#    define FND_EXPORT __declspec(dllexport)
#  else
#    define FND_EXPORT __declspec(dllimport)
#  endif
#  if defined(OPENMAYA_BUILD)
#    define OPENMAYA_EXPORT __declspec(dllexport)
#  else
#    define OPENMAYA_EXPORT __declspec(dllimport)
#  endif
// What a plug-in exports to the host: its entry points and MApiVersion.
#  define PLUGIN_EXPORT extern "C" __declspec(dllexport)
#else
#  define FND_EXPORT __attribute__((visibility("default")))
#  define OPENMAYA_EXPORT __attribute__((visibility("default")))
#  define PLUGIN_EXPORT extern "C" __attribute__((visibility("default")))
#endif

class MArgList;
class MDagPath;
class MObject;
class MSelectionList;
class MStatus;
class MString;
class MStringArray;
class MSyntax;

// What a plug-in registers a command with.
typedef void* (*MCreatorFunction)();
typedef MSyntax (*MCreateSyntaxFunction)();

#endif
