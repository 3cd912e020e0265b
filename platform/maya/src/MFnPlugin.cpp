// MFnPlugin: records what the plug-in says about itself, registers its commands.
#define MNoVersionString
#include <maya/MFnPlugin.h>

#include "MHostCommands.h"
#include "MHostPlugins.h"

#include <cstring>
#include <string>

namespace {

void report(MStatus* out, const MStatus& status)
{
    if (out)
        *out = status;
}

MStatus notAPlugin() { return MStatus(MStatus::kInvalidParameter, "MFnPlugin: the object is not a loaded plug-in"); }

// "Any", or a version number no newer than this host's.
bool apiVersionSupported(const char* required)
{
    // A null version counts as "Any", so the message built in the constructor never appends a null
    // pointer.
    if (!required || std::strcmp(required, "Any") == 0)
        return true;
    const MString text(required);
    // Compared as numbers: where MAYA_API_VERSION is 201104, "201104" passes and "201208" is
    // refused. Text that is not an integer is refused too.
    return text.isInt() && text.asInt() <= MAYA_API_VERSION;
}

}  // namespace

MFnPlugin::MFnPlugin(MObject& object, const char* vendor, const char* version,
                     const char* requiredApiVersion, MStatus* ReturnStatus)
{
    MHostPlugin* plugin = static_cast<MHostPlugin*>(object.hostHandle());
    // The handle is an untyped pointer, so it must be found among the loaded plug-ins before
    // anything is read through it.
    if (!plugin || !MHostPlugins::instance().contains(plugin)) {
        report(ReturnStatus, notAPlugin());
        return;
    }
    // Set before the version check, so a version failure still leaves the object attached to its
    // plug-in; callers have to look at the status.
    plugin_ = plugin;
    // Only the load-time call describes the plug-in; the unload-time one
    // usually passes the defaults.
    if (plugin->initializing) {
        plugin->vendor = vendor ? vendor : "Unknown";
        plugin->version = version ? version : "Unknown";
    }
    if (!apiVersionSupported(requiredApiVersion)) {
        MString message = MString("MFnPlugin: ") + plugin->name + " needs API version " + requiredApiVersion +
                          ", this host has ";
        message += MAYA_API_VERSION;
        report(ReturnStatus, MStatus(MStatus::kFailure, message));
        return;
    }
    report(ReturnStatus, MStatus::kSuccess);
}

MStatus MFnPlugin::registerCommand(const MString& commandName, MCreatorFunction creatorFunction,
                                   MCreateSyntaxFunction createSyntaxFunction)
{
    if (!plugin_)
        return notAPlugin();
    // The plug-in is passed along with the command, here and on removal, so the registry is told
    // which one is asking.
    return MHostCommands::instance().add(commandName, creatorFunction, createSyntaxFunction, plugin_);
}

MStatus MFnPlugin::deregisterCommand(const MString& commandName)
{
    if (!plugin_)
        return notAPlugin();
    return MHostCommands::instance().remove(commandName, plugin_);
}

// Each use defines one getter that returns a field of the plug-in's record, or an empty string and
// an error status when no plug-in is attached.
#define MFNPLUGIN_FIELD(method, field)                          \
    MString MFnPlugin::method(MStatus* ReturnStatus) const      \
    {                                                           \
        report(ReturnStatus, plugin_ ? MStatus() : notAPlugin()); \
        return plugin_ ? plugin_->field : MString();            \
    }
MFNPLUGIN_FIELD(vendor, vendor)
MFNPLUGIN_FIELD(version, version)
MFNPLUGIN_FIELD(apiVersion, apiVersion)
MFNPLUGIN_FIELD(name, name)
#undef MFNPLUGIN_FIELD

MString MFnPlugin::loadPath(MStatus* ReturnStatus) const
{
    report(ReturnStatus, plugin_ ? MStatus() : notAPlugin());
    if (!plugin_)
        return MString();
    const int slash = plugin_->path.rindex('/');
    // The file name is cut off at the last slash: "/a/b.so" has it at 2, and the inclusive range 0
    // to 1 gives "/a". Without a slash the folder is "."; a slash at 0 gives "/", since the range
    // would otherwise end at -1.
    if (slash <= 0)
        return MString(slash < 0 ? "." : "/");
    return plugin_->path.substring(0, slash - 1);
}
