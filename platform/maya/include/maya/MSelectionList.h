// MSelectionList: an ordered list of scene objects.
#ifndef MAYA_MSELECTIONLIST_H
#define MAYA_MSELECTIONLIST_H

#include <maya/MDagPath.h>
#include <maya/MObject.h>
#include <maya/MStatus.h>
#include <maya/MString.h>
#include <maya/MStringArray.h>

#include <vector>

class OPENMAYA_EXPORT MSelectionList {
public:
    MSelectionList() = default;

    // Adds the object a short name, partial or full path names; kInvalidParameter
    // when it names none or more than one.
    MStatus add(const MString& matchString, bool searchChildNamespacesToo = false);
    MStatus add(const MDagPath& object, const MObject& component = MObject::kNullObj,
                bool mergeWithExisting = false);
    MStatus clear();
    bool isEmpty(MStatus* ReturnStatus = nullptr) const;
    unsigned int length(MStatus* ReturnStatus = nullptr) const;

    // kFailure, with dagPath unchanged, when index is out of range.
    MStatus getDagPath(unsigned int index, MDagPath& dagPath,
                       MObject& component = MObject::kNullObj) const;
    MStatus getDependNode(unsigned int index, MObject& depNode) const;
    MStatus getSelectionStrings(MStringArray& array) const;

private:
    std::vector<MDagPath> items_;
};

#endif
