// Loading and unloading plug-ins through the dynamic loader.
#include "MHostPlugins.h"

#include <maya/MGlobal.h>

#include "MHostCommands.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <string>

namespace {

bool isFile(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

MString pluginName(const std::string& path)
{
    std::string base = path.substr(path.rfind('/') + 1);
    if (base.size() > 3 && base.compare(base.size() - 3, 3, ".so") == 0)
        base.resize(base.size() - 3);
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
    if (given.find('/') != std::string::npos) {
        path = pathOrName;
        return MStatus::kSuccess;
    }
    const char* searchPath = std::getenv("MAYA_PLUG_IN_PATH");
    std::string dirs = searchPath ? searchPath : "";
    size_t start = 0;
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos)
            end = dirs.size();
        const std::string dir = dirs.substr(start, end - start);
        if (!dir.empty()) {
            for (const std::string& candidate : {dir + "/" + given, dir + "/" + given + ".so"}) {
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
    if (find(name)) {
        loadedName = name;
        return MStatus::kSuccess;
    }

    void* handle = dlopen(path.asChar(), RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        return failure(MString("loadPlugin: ") + path + ": " + dlerror());
    auto plugin = std::make_unique<MHostPlugin>();
    plugin->name = name;
    plugin->path = path;
    plugin->handle = handle;
    plugin->initialize = reinterpret_cast<MStatus (*)(MObject)>(dlsym(handle, "initializePlugin"));
    plugin->uninitialize = reinterpret_cast<MStatus (*)(MObject)>(dlsym(handle, "uninitializePlugin"));
    if (!plugin->initialize || !plugin->uninitialize) {
        dlclose(handle);
        return failure(MString("loadPlugin: ") + path +
                       ": not a plug-in (initializePlugin or uninitializePlugin is missing)");
    }
    if (const char* version = static_cast<const char*>(dlsym(handle, "MApiVersion")))
        plugin->apiVersion = version;
    else
        MGlobal::displayWarning(MString("loadPlugin: ") + path + ": no MApiVersion, built without the host API headers?");

    MHostPlugin* loading = plugin.get();
    plugins_.push_back(std::move(plugin));
    loading->initializing = true;
    const MStatus status = loading->initialize(MObject(loading));
    loading->initializing = false;
    if (status.error()) {
        MGlobal::displayError(MString("loadPlugin: ") + name + ": initializePlugin failed: " + status.errorString());
        MHostCommands::instance().removeAll(loading);
        close(loading);
        return status;
    }
    loadedName = name;
    return MStatus::kSuccess;
}

MStatus MHostPlugins::unload(const MString& name)
{
    // The name as loadPlugin took it: bare, with ".so", or the library's path.
    MHostPlugin* plugin = find(name);
    if (!plugin)
        plugin = find(pluginName(name.asChar()));
    if (!plugin)
        return failure(MString("unloadPlugin: no plug-in named ") + name + " is loaded");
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
            MHostCommands::instance().removeAll(last);
            plugins_.pop_back();  // left open: its code may still be referenced
        }
    }
}

void MHostPlugins::close(MHostPlugin* plugin)
{
    dlclose(plugin->handle);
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
    if (plugin)
        ++plugin->running;
}

void MHostPlugins::leave(MHostPlugin* plugin)
{
    if (plugin)
        --plugin->running;
}
