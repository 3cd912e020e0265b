// MSelectionList: DAG paths resolved from names through the scene.
#include <maya/MSelectionList.h>

#include "MHostScene.h"

// The name must match exactly one node. An unknown or ambiguous one returns the scene's error and
// leaves the list as it was.
MStatus MSelectionList::add(const MString& matchString, bool)
{
    MHostNode* node = nullptr;
    const MStatus found = MHostScene::instance().find(matchString, node);
    if (found.error())
        return found;
    items_.emplace_back(node);
    return MStatus::kSuccess;
}

MStatus MSelectionList::add(const MDagPath& object, const MObject&, bool mergeWithExisting)
{
    if (!object.isValid())
        return MStatus(MStatus::kInvalidParameter, "MSelectionList::add: empty path");
    // Merging a path that is already listed succeeds without adding it; without merging, the list
    // may hold duplicates.
    if (mergeWithExisting)
        for (const MDagPath& item : items_)
            if (item == object)
                return MStatus::kSuccess;
    items_.push_back(object);
    return MStatus::kSuccess;
}

MStatus MSelectionList::clear()
{
    items_.clear();
    return MStatus::kSuccess;
}

bool MSelectionList::isEmpty(MStatus* ReturnStatus) const
{
    // The status pointer is optional, and null means the caller does not want it.
    if (ReturnStatus)
        *ReturnStatus = MStatus::kSuccess;
    return items_.empty();
}

unsigned int MSelectionList::length(MStatus* ReturnStatus) const
{
    if (ReturnStatus)
        *ReturnStatus = MStatus::kSuccess;
    return static_cast<unsigned int>(items_.size());
}

MStatus MSelectionList::getDagPath(unsigned int index, MDagPath& dagPath, MObject& component) const
{
    // The index is unsigned, so a negative number from the caller turns into a huge one and is
    // refused here too.
    if (index >= items_.size())
        return MStatus(MStatus::kFailure, "MSelectionList::getDagPath: index out of range");
    dagPath = items_[index];
    // Callers with no interest in the component may pass the shared kNullObj. Comparing addresses
    // keeps that object from being written to.
    if (&component != &MObject::kNullObj)
        component = MObject();
    return MStatus::kSuccess;
}

MStatus MSelectionList::getDependNode(unsigned int index, MObject& depNode) const
{
    if (index >= items_.size())
        return MStatus(MStatus::kFailure, "MSelectionList::getDependNode: index out of range");
    // The object wraps the node's pointer without owning it, so it is good only until the scene is
    // cleared.
    depNode = MObject(items_[index].hostNode());
    return MStatus::kSuccess;
}

MStatus MSelectionList::getSelectionStrings(MStringArray& array) const
{
    // Earlier contents are dropped, so the strings line up with the list's indices.
    array.clear();
    for (const MDagPath& item : items_)
        array.append(item.partialPathName());
    return MStatus::kSuccess;
}
