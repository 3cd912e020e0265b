// MFnPlugin: what a plug-in tells the host about itself while it loads and unloads.
// Including this header defines the plug-in's MApiVersion symbol; a plug-in's
// other units include it after defining MNoVersionString.
#ifndef MAYA_MFNPLUGIN_H
#define MAYA_MFNPLUGIN_H

#include <maya/MObject.h>
#include <maya/MStatus.h>
#include <maya/MString.h>
#include <maya/MSyntax.h>
#include <maya/MTypes.h>

class MHostPlugin;

class OPENMAYA_EXPORT MFnPlugin {
public:
    // object is the handle the host passed to initializePlugin or
    // uninitializePlugin. A required API version newer than the host's fails.
    MFnPlugin(MObject& object, const char* vendor = "Unknown", const char* version = "Unknown",
              const char* requiredApiVersion = "Any", MStatus* ReturnStatus = nullptr);

    // Fails when the name is taken, by a host command or another plug-in's.
    MStatus registerCommand(const MString& commandName, MCreatorFunction creatorFunction,
                            MCreateSyntaxFunction createSyntaxFunction = nullptr);
    // Fails unless this plug-in registered the command.
    MStatus deregisterCommand(const MString& commandName);

    MString vendor(MStatus* ReturnStatus = nullptr) const;
    MString version(MStatus* ReturnStatus = nullptr) const;
    MString apiVersion(MStatus* ReturnStatus = nullptr) const;
    MString name(MStatus* ReturnStatus = nullptr) const;
    MString loadPath(MStatus* ReturnStatus = nullptr) const;

private:
    MHostPlugin* plugin_ = nullptr;
};

#ifndef MNoVersionString
#define MAYA_API_VERSION_TEXT_(v) #v
#define MAYA_API_VERSION_TEXT(v) MAYA_API_VERSION_TEXT_(v)
PLUGIN_EXPORT const char MApiVersion[] =
    MAYA_API_VERSION_TEXT(MAYA_API_VERSION);
#endif

#endif
