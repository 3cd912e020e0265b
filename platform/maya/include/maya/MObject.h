// MObject: an opaque handle to something the host owns (a node, a loaded plug-in).
#ifndef MAYA_MOBJECT_H
#define MAYA_MOBJECT_H

#include <maya/MTypes.h>

class OPENMAYA_EXPORT MObject {
public:
    MObject() = default;
    bool isNull() const;
    bool operator==(const MObject& other) const;
    bool operator!=(const MObject& other) const;

    // The null handle, also the default "no component" argument.
    static MObject kNullObj;

    // Host side: wraps what the host hands to a plug-in; plug-ins never call these.
    explicit MObject(void* hostHandle);
    void* hostHandle() const;

private:
    void* handle_ = nullptr;
};

#endif
