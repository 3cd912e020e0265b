// The host's scene: a hierarchy of named nodes under an implicit world root.
#ifndef MAYA_MHOSTSCENE_H
#define MAYA_MHOSTSCENE_H

#include <maya/MStatus.h>
#include <maya/MString.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

class MHostNode {
public:
    MString name;
    MString type;
    MHostNode* parent = nullptr;  // null under the world
    std::vector<MHostNode*> children;
};

// Nodes live until clear(); MDagPath and MSelectionList hold plain pointers to them.
class MHostScene {
public:
    static MHostScene& instance();

    // An empty name gives the type followed by the lowest free number. A name
    // taken by a sibling gets a number instead of its trailing digits. Names
    // are wider than the real host allows (any printable text without "|",
    // spaces or a leading digit or dash) so exporters' quoting can be tried.
    MStatus createNode(const MString& type, const MString& name, MHostNode* parent,
                       MHostNode*& created);
    // By short name, partial path "a|b" or full path "|a|b".
    MStatus find(const MString& name, MHostNode*& found) const;
    void clear();

    static MString fullPathName(const MHostNode* node);
    // The shortest trailing part of the full path that names only this node.
    MString partialPathName(const MHostNode* node) const;
    std::vector<MHostNode*> nodes() const;  // in creation order

private:
    bool nameTaken(const MString& name, const MHostNode* parent, bool anywhere) const;
    std::vector<MHostNode*> matches(const MString& name) const;

    std::vector<std::unique_ptr<MHostNode>> nodes_;
    // Nodes by short name: a lookup only walks the nodes whose name ends the pattern.
    std::multimap<std::string, MHostNode*> byName_;
};

#endif
