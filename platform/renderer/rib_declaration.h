// Parameter declarations ("[class] [type][[n]] name"), the standard names the
// interface predeclares, and the number of values a parameter holds.
#ifndef RIB_DECLARATION_H
#define RIB_DECLARATION_H

#include <string>
#include <string_view>
#include <unordered_map>

enum class RibClass { Constant, Uniform, Varying, Vertex, FaceVarying, FaceVertex };
enum class RibType { Float, Integer, String, Point, Vector, Normal, Color, Hpoint, Matrix };

struct RibDeclaration {
    RibClass storage = RibClass::Uniform;
    RibType type = RibType::Float;
    int arraySize = 1;
    std::string name;

    // Components of one element: 1, 3, 4 or 16, times the array size.
    int componentsPerElement() const;
};

// How many elements each class holds on one primitive.
struct RibClassSizes {
    int constant = 1, uniform = 1, varying = 1, vertex = 1, faceVarying = 1, faceVertex = 1;
    int of(RibClass storage) const;
    static RibClassSizes points(int npoints);
};

// Reads a declaration with a type ("vertex color Cd", "float[2] st",
// "string type"). False with a reason when malformed.
bool RibParseDeclaration(std::string_view text, RibDeclaration& out, std::string& reason);

// The names the interface knows without a declaration ("P", "Cs", "width", ...),
// and the option and attribute tokens of this renderer ("shutter:offset").
const RibDeclaration* RibStandardDeclaration(const std::string& name);

// Declarations in force for one context: RiDeclare'd names over the standard ones.
class RibDeclarations {
public:
    // Records a declaration given to RiDeclare; false with a reason when malformed.
    bool declare(const std::string& name, std::string_view declaration, std::string& reason);
    // Resolves a parameter token: an inline declaration, else a declared or
    // standard name, tried first as "<scope>:<name>" when scope is given (the
    // name space of an option or attribute). False with a reason when unknown.
    bool resolve(const std::string& token, const std::string& scope, RibDeclaration& out,
                 std::string& reason) const;

private:
    std::unordered_map<std::string, RibDeclaration> declared_;
};

#endif
