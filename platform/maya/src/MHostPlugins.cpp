// Loading and unloading plug-ins through the dynamic loader.
#include "MHostPlugins.h"

#include <maya/MGlobal.h>

#include "MHostCommands.h"

#include "motefall_system.h"

#include <algorithm>
#include <cstdlib>
#include <string>

namespace {

using motefall_system::isFile;
using motefall_system::librarySuffix;

// Finds plug-in libraries, loads them and takes them out again, holding one MHostPlugin for each
// in plugins_ in load order. load resolves the path, opens the library, checks its two entry
// points and calls initialize; unload calls uninitialize, clears leftover commands and closes the
// library. The plug-in's name, its file name without directory and suffix, is the key for both.
// MHostCommands::run brackets a command with enter and leave, and unload refuses while that count
// is above zero. Commands go before the library, since the table holds pointers into its code.
MString pluginName(const std::string& path)
{
    const std::string::size_type separator = motefall_system::lastPathSeparator(path);
    std::string base = separator == std::string::npos ? path : path.substr(separator + 1);
    const std::string suffix = librarySuffix;
    // Strictly longer, so a file named just like the suffix keeps its name. With the suffix .so,
    // foo.so becomes foo.
    if (base.size() > suffix.size() && base.compare(base.size() - suffix.size(), suffix.size(), suffix) == 0)
        base.resize(base.size() - suffix.size());
    return MString(base.c_str());
}

MStatus failure(const MString& message)
{
    MGlobal::displayError(message);
    return MStatus(MStatus::kFailure, message);
}

}  // namespace

MHostPlugins& MHostPlugins::instance()
{
    static MHostPlugins plugins;
    return plugins;
}

MStatus MHostPlugins::resolve(const MString& pathOrName, MString& path) const
{
    const std::string given = pathOrName.asChar();
    if (motefall_system::hasDirectory(given)) {
        path = pathOrName;
        return MStatus::kSuccess;
    }
    const char* searchPath = std::getenv("MAYA_PLUG_IN_PATH");
    std::string dirs = searchPath ? searchPath : "";
    size_t start = 0;
    // With ":" as separator, a:b takes start through 0 and 2, then 4 ends the loop. An unset
    // variable gives one pass over an empty entry, which is skipped.
    while (start <= dirs.size()) {
        size_t end = dirs.find(motefall_system::pathListSeparator, start);
        if (end == std::string::npos)
            end = dirs.size();
        const std::string dir = dirs.substr(start, end - start);
        if (!dir.empty()) {
            for (const std::string& candidate : {dir + "/" + given, dir + "/" + given + librarySuffix}) {
                if (isFile(candidate)) {
                    path = MString(candidate.c_str());
                    return MStatus::kSuccess;
                }
            }
        }
        start = end + 1;
    }
    return failure(MString("loadPlugin: no plug-in ") + pathOrName + " in MAYA_PLUG_IN_PATH (" +
                   dirs.c_str() + ")");
}

MStatus MHostPlugins::load(const MString& pathOrName, MString& loadedName)
{
    MString path;
    const MStatus resolved = resolve(pathOrName, path);
    if (resolved.error())
        return resolved;
    const MString name = pluginName(path.asChar());
    // Compared by name, not path: with the suffix .so, once /a/foo.so is loaded, asking for
    // /b/foo.so succeeds as foo and opens nothing.
    if (find(name)) {
        loadedName = name;
        return MStatus::kSuccess;
    }

    std::string reason;
    void* handle = motefall_system::openLibrary(path.asChar(), reason);
    if (!handle)
        return failure(MString("loadPlugin: ") + path + ": " + reason.c_str());
    auto plugin = std::make_unique<MHostPlugin>();
    plugin->name = name;
    plugin->path = path;
    plugin->handle = handle;
    plugin->initialize = reinterpret_cast<MStatus (*)(MObject)>(motefall_system::findSymbol(handle, "initializePlugin"));
    plugin->uninitialize = reinterpret_cast<MStatus (*)(MObject)>(motefall_system::findSymbol(handle, "uninitializePlugin"));
    // Both are required up front, so a library that offers no way to shut it down is never
    // started.
    if (!plugin->initialize || !plugin->uninitialize) {
        motefall_system::closeLibrary(handle);
        return failure(MString("loadPlugin: ") + path +
                       ": not a plug-in (initializePlugin or uninitializePlugin is missing)");
    }
    if (const char* version = static_cast<const char*>(motefall_system::findSymbol(handle, "MApiVersion")))
        plugin->apiVersion = version;
    else
        MGlobal::displayWarning(MString("loadPlugin: ") + path + ": no MApiVersion, built without the host API headers?");

    MHostPlugin* loading = plugin.get();
    // Listed before initialize runs, so find and contains already know it. The object stays put
    // when the vector grows, which keeps loading valid.
    plugins_.push_back(std::move(plugin));
    loading->initializing = true;
    const MStatus status = loading->initialize(MObject(loading));
    loading->initializing = false;
    if (status.error()) {
        MGlobal::displayError(MString("loadPlugin: ") + name + ": initializePlugin failed: " + status.errorString());
        // Commands registered before the failure point into the library, so they go first; close
        // then also frees loading.
        MHostCommands::instance().removeAll(loading);
        close(loading);
        return status;
    }
    loadedName = name;
    return MStatus::kSuccess;
}

MStatus MHostPlugins::unload(const MString& name)
{
    // The name as loadPlugin took it: bare, with the library suffix, or the library's path.
    MHostPlugin* plugin = find(name);
    if (!plugin)
        plugin = find(pluginName(name.asChar()));
    if (!plugin)
        return failure(MString("unloadPlugin: no plug-in named ") + name + " is loaded");
    // The count must be zero: unloading now would remove code that is still on the call stack.
    if (plugin->running)
        return failure(MString("unloadPlugin: ") + name + " is running a command");
    const MStatus status = plugin->uninitialize(MObject(plugin));
    if (status.error()) {
        MGlobal::displayError(MString("unloadPlugin: ") + name + ": uninitializePlugin failed: " +
                              status.errorString());
        return status;
    }
    // Commands left behind would point into the closed library.
    for (const MString& command : MHostCommands::instance().removeAll(plugin))
        MGlobal::displayWarning(MString("unloadPlugin: ") + name + " left command " + command +
                                " registered; removed");
    close(plugin);
    return MStatus::kSuccess;
}

void MHostPlugins::unloadAll()
{
    while (!plugins_.empty()) {
        MHostPlugin* last = plugins_.back().get();
        if (unload(last->name).error()) {
            // A failed unload leaves the entry in the list, so it is dropped here; otherwise the
            // loop would not end.
            MHostCommands::instance().removeAll(last);
            plugins_.pop_back();  // left open: its code may still be referenced
        }
    }
}

void MHostPlugins::close(MHostPlugin* plugin)
{
    motefall_system::closeLibrary(plugin->handle);
    // Destroys the MHostPlugin, so the handle is used first and the pointer is dead afterwards.
    plugins_.erase(std::find_if(plugins_.begin(), plugins_.end(),
                                [plugin](const std::unique_ptr<MHostPlugin>& p) { return p.get() == plugin; }));
}

MHostPlugin* MHostPlugins::find(const MString& name) const
{
    for (const auto& plugin : plugins_)
        if (plugin->name == name)
            return plugin.get();
    return nullptr;
}

bool MHostPlugins::contains(const MHostPlugin* plugin) const
{
    // Compares addresses without following the pointer, so one to a plug-in already unloaded may
    // be asked about.
    for (const auto& p : plugins_)
        if (p.get() == plugin)
            return true;
    return false;
}

std::vector<MString> MHostPlugins::names() const
{
    std::vector<MString> all;
    for (const auto& plugin : plugins_)
        all.push_back(plugin->name);
    return all;
}

void MHostPlugins::enter(MHostPlugin* plugin)
{
    // A count rather than a flag, since one command of a plug-in may run another; null stands for
    // a host command.
    if (plugin)
        ++plugin->running;
}

void MHostPlugins::leave(MHostPlugin* plugin)
{
    if (plugin)
        --plugin->running;
}
