// MDagPath: the path of one node through the scene's hierarchy.
#ifndef MAYA_MDAGPATH_H
#define MAYA_MDAGPATH_H

#include <maya/MObject.h>
#include <maya/MStatus.h>
#include <maya/MString.h>

class MHostNode;

class OPENMAYA_EXPORT MDagPath {
public:
    MDagPath() = default;

    // "|parent|child"; the empty string (and kFailure) for an empty path.
    MString fullPathName(MStatus* ReturnStatus = nullptr) const;
    // The shortest name that still names the node uniquely.
    MString partialPathName(MStatus* ReturnStatus = nullptr) const;
    bool isValid(MStatus* ReturnStatus = nullptr) const;
    unsigned int length(MStatus* ReturnStatus = nullptr) const;
    MObject node(MStatus* ReturnStatus = nullptr) const;
    bool operator==(const MDagPath& other) const;

    // Host side.
    explicit MDagPath(MHostNode* node);
    MHostNode* hostNode() const;

private:
    MHostNode* node_ = nullptr;
};

#endif
