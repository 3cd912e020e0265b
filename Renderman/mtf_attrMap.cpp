// The attribute map: construction, registration of cache attributes under
// their RenderMan declarations, and the constant attributes.
#include "mtf_attrMap.h"

#include "param.h"

#include <pystring/pystring.h>

#include <cstring>
#include <iostream>

namespace {

bool IsOneOf(const std::string& lower, std::initializer_list<const char*> names)
{
    for (const char* name : names)
        if (lower == name)
            return true;
    return false;
}

// A renderer sizes a "vertex float" at one value per point: an attribute of
// several components says how many, so that each point gets its own.
std::string FloatDeclaration(const Partio::ParticleAttribute& attr)
{
    if (attr.count > 1)
        return "vertex float[" + std::to_string(attr.count) + "] " + attr.name;
    return "vertex float " + attr.name;
}

// The text copy of a string constant lives in element 0 of its array and is
// freed together with the array.
struct ConstStringDeleter
{
    void operator()(char** texts) const
    {
        delete[] texts[0];
        delete[] texts;
    }
};

}  // namespace

mtf_attrMap::mtf_attrMap()
    : _NumAttributes(0),
      _NumParticles(0),
      _PositionIndex(-1),
      _NormalIndex(-1),
      _VelocityIndex(-1),
      _WidthIndex(-1),
      _IdIndex(-1),
      _NeighbourDistancesPending(true)
{
}

mtf_attrMap::~mtf_attrMap() = default;

void mtf_attrMap::AddPartioAttrs(Partio::ParticlesData* data)
{
    if (!data) {
        std::cerr << "mtf_attrMap::AddPartioAttrs error. No Particles Data\n";
        return;
    }
    _PositionIndex = _NormalIndex = _VelocityIndex = _WidthIndex = _IdIndex = -1;

    const int count = data->numAttributes();
    for (int index = 0; index < count; ++index) {
        Partio::ParticleAttribute attr;
        if (!data->attributeInfo(index, attr))
            continue;
        // Indexed strings have no per-particle float storage; an untyped
        // attribute has no values at all, and handing its token to the
        // renderer with no array behind it would be unsafe.
        if (attr.type == Partio::INDEXEDSTR || attr.type == Partio::NONE)
            continue;

        const int p = static_cast<int>(_Attributes.size());
        const std::string lower = pystring::lower(attr.name);

        if (IsOneOf(lower, {"velocity", "vel", "v", "speed"}))
            _VelocityIndex = p;
        else if (lower == "id" && attr.count == 1)
            _IdIndex = p;

        std::string declaration;
        if (IsOneOf(lower, {"position", "pos", "p"}) && attr.count == 3) {
            declaration = "P";
            _PositionIndex = p;
        } else if (IsOneOf(lower, {"n", "normal"}) && attr.count == 3) {
            declaration = "vertex normal N";
            _NormalIndex = p;
        } else if (IsOneOf(lower, {"rgbpp", "color"}) && attr.count == 3) {
            declaration = "Cs";
        } else if (IsOneOf(lower, {"opacitypp", "opacity", "density"})) {
            declaration = "Os";
            attr.count = 3;
        } else if (lower == "radiuspp" && attr.count == 1) {
            declaration = "varying float width";
            _WidthIndex = p;
        } else if (attr.type == Partio::VECTOR) {
            declaration = "vertex color " + attr.name;
        } else {
            declaration = FloatDeclaration(attr);  // FLOAT and INT
        }

        _Attributes.push_back(attr);
        _RI_Names.push_back(declaration);
    }
    _NumAttributes = static_cast<int>(_Attributes.size());
}

void mtf_attrMap::AddConstAttr_Float(std::string name, float value)
{
    _ConstNames.push_back(name);
    boost::shared_array<float> array(new float[1]);
    array[0] = value;
    _ConstFloatData[name] = array;
    _ConstTypes.push_back(Partio::FLOAT);
}

void mtf_attrMap::AddConstAttr_Int(std::string name, int value)
{
    _ConstNames.push_back(name);
    boost::shared_array<int> array(new int[1]);
    array[0] = value;
    _ConstIntData[name] = array;
    _ConstTypes.push_back(Partio::INT);
}

void mtf_attrMap::AddConstAttr_Vector(std::string name, float* value)
{
    _ConstNames.push_back(name);
    boost::shared_array<float> array(new float[3]);
    array[0] = value[0];
    array[1] = value[1];
    array[2] = value[2];
    _ConstFloatData[name] = array;
    _ConstTypes.push_back(Partio::VECTOR);
}

void mtf_attrMap::AddConstAttr_String(std::string name, const char* text)
{
    _ConstNames.push_back(name);
    char** texts = new char*[1];
    texts[0] = nullptr;
    boost::shared_array<char*> array(texts, ConstStringDeleter());
    const size_t length = std::strlen(text);
    texts[0] = new char[length + 1];
    std::memcpy(texts[0], text, length + 1);
    _ConstStringData[name] = array;
    _ConstTypes.push_back(Partio::INDEXEDSTR);
}

void mtf_attrMap::AddStandardAttributes(mtf_param* param)
{
    if (!param)
        return;
    AddConstAttr_String("string type", param->particle_type());
    AddConstAttr_String("constant string widthspace", param->radius_space());
    const float width = param->radius * param->radius_scale;
    AddConstAttr_Float("constant float width", width);
}
