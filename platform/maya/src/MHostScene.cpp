// The host's scene: node creation, naming and lookup by path.
#include "MHostScene.h"

#include <cctype>
#include <string>

namespace {

// "|" is refused because it separates path parts, and a leading dash because it marks a flag.
// Comparing as unsigned char lets bytes from 0x80 up pass, so UTF-8 names are accepted.
bool validName(const MString& name)
{
    const std::string text = name.asChar();
    if (text.empty() || std::isdigit(static_cast<unsigned char>(text[0])) || text[0] == '-')
        return false;
    for (unsigned char c : text)
        if (c == '|' || c <= ' ' || c == 0x7F)
            return false;
    return true;
}

bool endsWith(const std::string& text, const std::string& tail)
{
    // The size test comes first because the subtraction would wrap around for a text shorter than
    // the tail.
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

MHostScene& MHostScene::instance()
{
    static MHostScene scene;
    return scene;
}

// With anywhere set the whole scene counts; otherwise only children of parent do, where null
// stands for the world.
bool MHostScene::nameTaken(const MString& name, const MHostNode* parent, bool anywhere) const
{
    const auto range = byName_.equal_range(name.asChar());
    for (auto it = range.first; it != range.second; ++it)
        if (anywhere || it->second->parent == parent)
            return true;
    return false;
}

MStatus MHostScene::createNode(const MString& type, const MString& name, MHostNode* parent,
                               MHostNode*& created)
{
    if (!validName(type))
        return MStatus(MStatus::kInvalidParameter, MString("createNode: invalid node type '") + type + "'");
    MString chosen = name;
    if (name.length() == 0) {
        // Generated names are unique in the whole scene, not just among siblings: with mesh1 and
        // mesh2 present, type mesh gives mesh3.
        for (unsigned int n = 1;; ++n) {
            chosen = type;
            chosen += n;
            if (!nameTaken(chosen, nullptr, true))
                break;
        }
    } else if (!validName(name)) {
        return MStatus(MStatus::kInvalidParameter, MString("createNode: invalid node name '") + name + "'");
    } else if (nameTaken(name, parent, false)) {
        // If arm7 is taken, the digits go and arm1, arm2 and so on are tried among the siblings.
        // The base cannot become empty, since validName refused a leading digit.
        std::string base = name.asChar();
        while (!base.empty() && std::isdigit(static_cast<unsigned char>(base.back())))
            base.pop_back();
        for (unsigned int n = 1;; ++n) {
            chosen = MString(base.c_str());
            chosen += n;
            if (!nameTaken(chosen, parent, false))
                break;
        }
    }
    // nodes_ owns the node, while the parent, the index and the caller hold plain pointers. These
    // stay good when the vector grows because the node itself does not move.
    auto node = std::make_unique<MHostNode>();
    node->name = chosen;
    node->type = type;
    node->parent = parent;
    if (parent)
        parent->children.push_back(node.get());
    created = node.get();
    byName_.emplace(chosen.asChar(), created);
    nodes_.push_back(std::move(node));
    return MStatus::kSuccess;
}

std::vector<MHostNode*> MHostScene::matches(const MString& name) const
{
    std::vector<MHostNode*> found;
    const std::string wanted = name.asChar();
    if (wanted.empty())
        return found;
    // The added bar makes the match start at a whole name: "b|c" matches "|a|b|c" but not "|ab|c".
    const std::string tail = wanted[0] == '|' ? wanted : "|" + wanted;
    // Without a bar, rfind gives npos and adding 1 wraps to 0, so the whole text is the key.
    const auto range = byName_.equal_range(wanted.substr(wanted.rfind('|') + 1));
    for (auto it = range.first; it != range.second; ++it) {
        const std::string path = fullPathName(it->second).asChar();
        if (wanted[0] == '|' ? path == wanted : endsWith(path, tail))
            found.push_back(it->second);
    }
    return found;
}

// found is written only on success; an unknown or ambiguous name leaves it alone.
MStatus MHostScene::find(const MString& name, MHostNode*& found) const
{
    const std::vector<MHostNode*> candidates = matches(name);
    if (candidates.empty())
        return MStatus(MStatus::kInvalidParameter, MString("No object matches name: ") + name);
    if (candidates.size() > 1)
        return MStatus(MStatus::kInvalidParameter, MString("More than one object matches name: ") + name);
    found = candidates.front();
    return MStatus::kSuccess;
}

void MHostScene::clear()
{
    // The index goes first so that it never points at destroyed nodes.
    byName_.clear();
    nodes_.clear();
}

// Climbs from the node to the root, putting each name in front. A null node gives an empty string.
MString MHostScene::fullPathName(const MHostNode* node)
{
    std::string path;
    for (; node; node = node->parent)
        path = "|" + std::string(node->name.asChar()) + path;
    return MString(path.c_str());
}

MString MHostScene::partialPathName(const MHostNode* node) const
{
    const std::string full = fullPathName(node).asChar();
    // Try ever longer tails: "c", "b|c", ... and finally the full path.
    for (size_t bar = full.size(); bar > 0;) {
        // For "|a|b|c" the bars at 4, 2 and 0 give "c", "b|c" and "a|b|c". The full path is needed
        // when even the last is ambiguous, as "a" is with both "|a" and "|b|a" in the scene.
        bar = full.rfind('|', bar - 1);
        if (bar == std::string::npos)
            break;
        const MString tail(full.c_str() + bar + 1);
        if (matches(tail).size() == 1)
            return tail;
    }
    return MString(full.c_str());
}

std::vector<MHostNode*> MHostScene::nodes() const
{
    std::vector<MHostNode*> all;
    for (const auto& node : nodes_)
        all.push_back(node.get());
    return all;
}
