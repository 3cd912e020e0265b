// Loading and unloading plug-ins: dlopen, then initializePlugin / uninitializePlugin.
#ifndef MAYA_MHOSTPLUGINS_H
#define MAYA_MHOSTPLUGINS_H

#include <maya/MObject.h>
#include <maya/MStatus.h>
#include <maya/MString.h>

#include <memory>
#include <vector>

class MHostPlugin {
public:
    MString name;  // file name without directory and ".so"
    MString path;
    MString vendor = "Unknown";
    MString version = "Unknown";
    MString apiVersion;  // the plug-in's MApiVersion text
    void* handle = nullptr;
    MStatus (*initialize)(MObject) = nullptr;
    MStatus (*uninitialize)(MObject) = nullptr;
    bool initializing = false;
    int running = 0;  // commands of this plug-in running now
};

class MHostPlugins {
public:
    static MHostPlugins& instance();

    // A path with a "/" is opened as given; a bare name is looked for, with
    // and without ".so", in the directories of MAYA_PLUG_IN_PATH. Loading a
    // plug-in that is loaded already does nothing. When initializePlugin
    // fails, what it registered is removed and the library closed.
    MStatus load(const MString& pathOrName, MString& loadedName);
    // The name may also carry ".so" or be the path it was loaded from. When
    // uninitializePlugin fails the plug-in stays loaded.
    MStatus unload(const MString& name);
    // At host exit, last loaded first; failures are shown and passed over.
    void unloadAll();

    MHostPlugin* find(const MString& name) const;
    bool contains(const MHostPlugin* plugin) const;
    std::vector<MString> names() const;

    // Brackets a command of the plug-in, which must not be unloaded meanwhile.
    void enter(MHostPlugin* plugin);
    void leave(MHostPlugin* plugin);

private:
    MStatus resolve(const MString& pathOrName, MString& path) const;
    void close(MHostPlugin* plugin);

    std::vector<std::unique_ptr<MHostPlugin>> plugins_;
};

#endif
