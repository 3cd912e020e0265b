// MDagPath: a pointer to a scene node; names come from the scene.
#include <maya/MDagPath.h>

#include "MHostScene.h"

namespace {

void report(MStatus* out, const MStatus& status)
{
    if (out)
        *out = status;
}

MStatus emptyPath() { return MStatus(MStatus::kFailure, "MDagPath: the path is empty"); }

}  // namespace

// A null node is allowed and makes the empty path, which the methods below check for before using
// the scene.
MDagPath::MDagPath(MHostNode* node) : node_(node) {}
MHostNode* MDagPath::hostNode() const { return node_; }

MString MDagPath::fullPathName(MStatus* ReturnStatus) const
{
    report(ReturnStatus, node_ ? MStatus(MStatus::kSuccess) : emptyPath());
    return node_ ? MHostScene::fullPathName(node_) : MString();
}

MString MDagPath::partialPathName(MStatus* ReturnStatus) const
{
    report(ReturnStatus, node_ ? MStatus(MStatus::kSuccess) : emptyPath());
    return node_ ? MHostScene::instance().partialPathName(node_) : MString();
}

bool MDagPath::isValid(MStatus* ReturnStatus) const
{
    // An empty path is an answer here, not an error, so the status is kSuccess either way.
    report(ReturnStatus, MStatus::kSuccess);
    return node_ != nullptr;
}

unsigned int MDagPath::length(MStatus* ReturnStatus) const
{
    report(ReturnStatus, node_ ? MStatus(MStatus::kSuccess) : emptyPath());
    unsigned int depth = 0;
    // Counts the node itself and each ancestor: a node with a parent and a grandparent gives 3, a
    // node without a parent gives 1, and an empty path gives 0 with kFailure.
    for (const MHostNode* node = node_; node; node = node->parent)
        ++depth;
    return depth;
}

MObject MDagPath::node(MStatus* ReturnStatus) const
{
    report(ReturnStatus, node_ ? MStatus(MStatus::kSuccess) : emptyPath());
    return MObject(node_);
}

// Compares node identity, not names; two empty paths are equal.
bool MDagPath::operator==(const MDagPath& other) const { return node_ == other.node_; }
