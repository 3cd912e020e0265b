// Declarations of parameter tokens and their sizes.
#include "rib_declaration.h"

#include <charconv>
#include <vector>

namespace {

// Splits at spaces and tabs; runs of them count as one gap, and leading or trailing ones add no
// empty word. The results are views into text, so they must not outlive it.
std::vector<std::string_view> words(std::string_view text)
{
    std::vector<std::string_view> out;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
            ++i;
        size_t start = i;
        while (i < text.size() && text[i] != ' ' && text[i] != '\t')
            ++i;
        if (i > start)
            out.push_back(text.substr(start, i - start));
    }
    return out;
}

// The match is exact and case-sensitive; out keeps its value when the word is not found, as in
// typeFromWord.
bool classFromWord(std::string_view word, RibClass& out)
{
    static const std::pair<std::string_view, RibClass> table[] = {
        {"constant", RibClass::Constant}, {"uniform", RibClass::Uniform},
        {"varying", RibClass::Varying}, {"vertex", RibClass::Vertex},
        {"facevarying", RibClass::FaceVarying}, {"facevertex", RibClass::FaceVertex},
    };
    for (const auto& row : table)
        if (row.first == word) {
            out = row.second;
            return true;
        }
    return false;
}

bool typeFromWord(std::string_view word, RibType& out)
{
    static const std::pair<std::string_view, RibType> table[] = {
        {"float", RibType::Float}, {"integer", RibType::Integer}, {"int", RibType::Integer},
        {"string", RibType::String}, {"point", RibType::Point}, {"vector", RibType::Vector},
        {"normal", RibType::Normal}, {"color", RibType::Color}, {"hpoint", RibType::Hpoint},
        {"matrix", RibType::Matrix},
    };
    for (const auto& row : table)
        if (row.first == word) {
            out = row.second;
            return true;
        }
    return false;
}

// "type" or "type[n]"; an array size must be a positive integer.
bool typeWithSize(std::string_view word, RibType& type, int& size, std::string& reason)
{
    // Without a bracket, find gives npos and substr(0, npos) is the whole word, so one lookup
    // serves both forms. For "float[2]" the bracket is at 5, the type word is "float" and count
    // starts out as "2]".
    size_t bracket = word.find('[');
    if (!typeFromWord(word.substr(0, bracket), type)) {
        reason = "unknown type \"" + std::string(word.substr(0, bracket)) + "\"";
        return false;
    }
    // A plain type counts as an array of one, so componentsPerElement can multiply without a
    // special case.
    size = 1;
    if (bracket == std::string_view::npos)
        return true;
    std::string_view count = word.substr(bracket + 1);
    if (count.empty() || count.back() != ']') {
        reason = "array size of \"" + std::string(word) + "\" is not closed by \"]\"";
        return false;
    }
    count.remove_suffix(1);
    // The whole text between the brackets must be the number: "[]" gives no digits, "[2x]" stops
    // short of the end, a number too large for int sets ec, and "[0]" or "[-1]" falls to the size
    // test.
    auto r = std::from_chars(count.data(), count.data() + count.size(), size);
    if (r.ec != std::errc() || r.ptr != count.data() + count.size() || size < 1) {
        reason = "bad array size in \"" + std::string(word) + "\"";
        return false;
    }
    return true;
}

RibDeclaration make(RibClass storage, RibType type, const char* name, int size = 1)
{
    RibDeclaration d;
    d.storage = storage;
    d.type = type;
    d.arraySize = size;
    d.name = name;
    return d;
}

// Built once, at the first call, and never changed afterwards, so pointers to its entries stay
// valid while the program runs. Option and attribute rows are keyed "<scope>:<name>", the form
// that resolve looks up first.
const std::unordered_map<std::string, RibDeclaration>& standardTable()
{
    using C = RibClass;
    using T = RibType;
    static const std::unordered_map<std::string, RibDeclaration> table = [] {
        std::unordered_map<std::string, RibDeclaration> t;
        const RibDeclaration rows[] = {
            // Geometric primitive variables.
            make(C::Vertex, T::Point, "P"), make(C::Vertex, T::Float, "Pz"),
            make(C::Vertex, T::Hpoint, "Pw"), make(C::Varying, T::Normal, "N"),
            make(C::Uniform, T::Normal, "Np"), make(C::Varying, T::Color, "Cs"),
            make(C::Varying, T::Color, "Os"), make(C::Varying, T::Float, "s"),
            make(C::Varying, T::Float, "t"), make(C::Varying, T::Float, "st", 2),
            make(C::Varying, T::Float, "width"), make(C::Constant, T::Float, "constantwidth"),
            make(C::Uniform, T::Point, "Pp"),
            // Standard shader and projection parameters.
            make(C::Uniform, T::Float, "fov"), make(C::Uniform, T::Float, "Ka"),
            make(C::Uniform, T::Float, "Kd"), make(C::Uniform, T::Float, "Ks"),
            make(C::Uniform, T::Float, "Kr"), make(C::Uniform, T::Float, "Km"),
            make(C::Uniform, T::Float, "roughness"), make(C::Uniform, T::String, "texturename"),
            make(C::Uniform, T::Color, "specularcolor"), make(C::Uniform, T::Float, "intensity"),
            make(C::Uniform, T::Color, "lightcolor"), make(C::Uniform, T::Point, "from"),
            make(C::Uniform, T::Point, "to"), make(C::Uniform, T::Float, "coneangle"),
            make(C::Uniform, T::Float, "conedeltaangle"),
            make(C::Uniform, T::Float, "beamdistribution"),
            make(C::Uniform, T::Float, "mindistance"), make(C::Uniform, T::Float, "maxdistance"),
            make(C::Uniform, T::Float, "distance"), make(C::Uniform, T::Color, "background"),
            make(C::Uniform, T::Float, "amplitude"), make(C::Uniform, T::Float, "origin", 2),
            make(C::Uniform, T::Float, "quantize", 4), make(C::Uniform, T::Float, "dither"),
            make(C::Uniform, T::Float, "exposure", 2),
            // Options and attributes of this renderer.
            make(C::Uniform, T::Float, "shutter:offset"),
            make(C::Uniform, T::String, "searchpath:procedural"),
            make(C::Uniform, T::String, "searchpath:shader"),
            make(C::Uniform, T::String, "searchpath:texture"),
            make(C::Uniform, T::String, "searchpath:archive"),
            make(C::Uniform, T::String, "searchpath:display"),
            make(C::Uniform, T::String, "searchpath:resource"),
            make(C::Uniform, T::String, "searchpath:dirmap"),
            make(C::Uniform, T::Integer, "limits:bucketsize", 2),
            make(C::Uniform, T::Integer, "limits:gridsize"),
            make(C::Uniform, T::Integer, "limits:eyesplits"),
            make(C::Uniform, T::Integer, "limits:texturememory"),
            make(C::Uniform, T::Integer, "statistics:endofframe"),
            make(C::Uniform, T::String, "statistics:filename"),
            make(C::Uniform, T::String, "identifier:name"),
            make(C::Uniform, T::Integer, "visibility:camera"),
            make(C::Uniform, T::Integer, "visibility:diffuse"),
            make(C::Uniform, T::Integer, "visibility:specular"),
            make(C::Uniform, T::Integer, "visibility:transmission"),
            make(C::Uniform, T::Float, "displacementbound:sphere"),
            make(C::Uniform, T::String, "displacementbound:coordinatesystem"),
            make(C::Uniform, T::Float, "trace:bias"),
            make(C::Uniform, T::Integer, "dice:rasterorient"),
            make(C::Uniform, T::Float, "GeometricApproximation:motionfactor"),
        };
        // The key is the row's own name. emplace keeps the first of two rows with the same name,
        // so a second row added for a name would have no effect.
        for (const RibDeclaration& row : rows)
            t.emplace(row.name, row);
        return t;
    }();
    return table;
}

} // namespace

// A float[2] "st" has 1 * 2 = 2 components, a plain color 3 and a matrix[2] 16 * 2 = 32. The
// number of values a parameter holds is this times RibClassSizes::of for its class. A string
// counts as one component, a pointer rather than a number.
int RibDeclaration::componentsPerElement() const
{
    int per = 1;
    switch (type) {
    case RibType::Float: case RibType::Integer: case RibType::String: per = 1; break;
    case RibType::Point: case RibType::Vector: case RibType::Normal: case RibType::Color: per = 3; break;
    case RibType::Hpoint: per = 4; break;
    case RibType::Matrix: per = 16; break;
    }
    return per * arraySize;
}

// The switch has no default, so a compiler can warn when a class is added without a case here; the
// final return only serves values outside the enum.
int RibClassSizes::of(RibClass storage) const
{
    switch (storage) {
    case RibClass::Constant: return constant;
    case RibClass::Uniform: return uniform;
    case RibClass::Varying: return varying;
    case RibClass::Vertex: return vertex;
    case RibClass::FaceVarying: return faceVarying;
    case RibClass::FaceVertex: return faceVertex;
    }
    return 1;
}

// Each point carries its own value in the four classes set here, while constant and uniform stay
// at 1: for 100 points, a varying "width" has 100 elements and a "constantwidth" one.
RibClassSizes RibClassSizes::points(int npoints)
{
    RibClassSizes sizes;
    sizes.varying = sizes.vertex = sizes.faceVarying = sizes.faceVertex = npoints;
    return sizes;
}

// Works on a local declaration and moves it to out at the very end, so a failed parse leaves out
// as it was and sets only reason.
bool RibParseDeclaration(std::string_view text, RibDeclaration& out, std::string& reason)
{
    std::vector<std::string_view> w = words(text);
    RibDeclaration d;
    size_t next = 0;
    // An array size must be joined to its type: "vertex float [2] st" has four words and is
    // refused here, and "float [2] st" fails below because "float" is not a class.
    if (w.size() < 2 || w.size() > 3) {
        reason = "a declaration is \"[class] type name\"";
        return false;
    }
    // Three words mean that the class comes first. With two, storage keeps its default of Uniform
    // and the type is word 0, so "float Kd" is a uniform float.
    if (w.size() == 3) {
        if (!classFromWord(w[0], d.storage)) {
            reason = "unknown class \"" + std::string(w[0]) + "\"";
            return false;
        }
        next = 1;
    }
    if (!typeWithSize(w[next], d.type, d.arraySize, reason))
        return false;
    d.name.assign(w[next + 1]);
    out = std::move(d);
    return true;
}

// Null for an unknown name. The pointer is into the shared table, so a caller that wants to change
// the declaration has to copy it, as resolve does.
const RibDeclaration* RibStandardDeclaration(const std::string& name)
{
    auto it = standardTable().find(name);
    return it == standardTable().end() ? nullptr : &it->second;
}

bool RibDeclarations::declare(const std::string& name, std::string_view declaration, std::string& reason)
{
    // RiDeclare takes the class and type without the name: "vertex color".
    std::string full(declaration);
    // "vertex color" declared for "Cd" becomes "vertex color Cd", so the same parser serves
    // RiDeclare and inline tokens.
    full += ' ';
    full += name;
    RibDeclaration d;
    // A blank inside the name would shift the words that the parser counts, and an empty name
    // would leave it one short; both are refused with a reason about the name itself.
    if (name.empty() || name.find_first_of(" \t") != std::string::npos) {
        reason = "bad name \"" + name + "\"";
        return false;
    }
    if (!RibParseDeclaration(full, d, reason))
        return false;
    // A later declaration of the same name replaces the earlier one, while a failed one returns
    // before this and leaves the earlier one in force.
    declared_[name] = d;
    return true;
}

bool RibDeclarations::resolve(const std::string& token, const std::string& scope, RibDeclaration& out,
                              std::string& reason) const
{
    // A blank marks an inline declaration such as "vertex color Cd". It is used for this call only
    // and not recorded in declared_, and scope plays no part in it.
    if (token.find_first_of(" \t") != std::string::npos) {
        if (!RibParseDeclaration(token, out, reason))
            return false;
        return true;
    }
    // Declared names come before the standard ones, so RiDeclare can override a predeclared name
    // such as "Cs" for this context.
    auto lookup = [&](const std::string& name) -> const RibDeclaration* {
        auto it = declared_.find(name);
        if (it != declared_.end())
            return &it->second;
        return RibStandardDeclaration(name);
    };
    // With scope "limits", the token "gridsize" is found as "limits:gridsize", an integer. A
    // scoped standard name therefore wins over a bare declared one, and the bare name is tried
    // only when the scoped one is missing.
    const RibDeclaration* found = nullptr;
    if (!scope.empty())
        found = lookup(scope + ":" + token);
    if (!found)
        found = lookup(token);
    if (!found) {
        reason = "unknown token";
        return false;
    }
    // A copy, because the name is changed next: a token found as "limits:gridsize" is handed back
    // as "gridsize", the way the caller wrote it.
    out = *found;
    out.name = token;
    return true;
}
