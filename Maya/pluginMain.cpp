// Entry points of the motefall_maya plug-in: registers and deregisters motefall_export.
#include <maya/MFnPlugin.h>
#include <maya/MObject.h>
#include <maya/MStatus.h>

#include "motefall_maya.h"

PLUGIN_EXPORT MStatus initializePlugin(MObject obj)
{
    MFnPlugin plugin(obj, "motefall", "2012.0", "Any");
    // The name is the key Maya files the command under, so uninitializePlugin has to pass the same
    // string. Both functions are static members because Maya calls them without an existing
    // command object.
    MStatus status = plugin.registerCommand("motefall_export", motefall_maya::creator, motefall_maya::newSyntax);
    if (!status)
        status.perror("Failed to register command \"motefall_export\"\n");
    // A failing status returned here makes Maya treat the load as failed.
    return status;
}

PLUGIN_EXPORT MStatus uninitializePlugin(MObject obj)
{
    MFnPlugin plugin(obj);
    MStatus status = plugin.deregisterCommand("motefall_export");
    if (!status)
        status.perror("deregisterCommand motefall_export");
    return status;
}
