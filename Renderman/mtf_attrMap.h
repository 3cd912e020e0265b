// The attribute map: the primitive variables of one points primitive, with the
// particle attributes of all partitions merged into one float array each.
#pragma once

#include "mtf_rand.h"

#include <Partio.h>

#include <boost/shared_array.hpp>

#include <map>
#include <string>
#include <vector>

class mtf_param;

// One map per Subdivide call, used by that call's thread only. Partition q of
// attribute d (count c) occupies floats c * _PartitionOffsets[q] up to
// c * (_PartitionOffsets[q] + _PartitionSizes[q]) of _ParticleData[d], the
// components of one particle interleaved. The members are public: the
// particle modifiers and the emission work on them in place.
class mtf_attrMap
{
public:
    mtf_attrMap();
    ~mtf_attrMap();
    mtf_attrMap(const mtf_attrMap&) = delete;
    mtf_attrMap& operator=(const mtf_attrMap&) = delete;

    // Registration (once per map, before Reserve).
    // Registers the attributes of `data` under their RenderMan declarations;
    // a null data set is reported on standard error and changes nothing.
    void AddPartioAttrs(Partio::ParticlesData* data);
    void AddConstAttr_Float(std::string name, float value);
    void AddConstAttr_Int(std::string name, int value);
    void AddConstAttr_Vector(std::string name, float* value);  // reads 3 floats
    void AddConstAttr_String(std::string name, const char* text);  // copies text
    // "string type", "constant string widthspace" and "constant float width"
    // from the block, in this order; nothing for a null block.
    void AddStandardAttributes(mtf_param* param);

    int NumParticles() const { return _NumParticles; }
    int NumAttributes() const { return _NumAttributes; }
    int NumPartitions() const { return static_cast<int>(_PartitionSizes.size()); }
    int NumAttributesTotal() const { return _NumAttributes + static_cast<int>(_ConstNames.size()); }

    // Storage. Reserve lays out the partitions and reallocates the arrays
    // (contents undefined) unless the total particle count is unchanged.
    void Reserve(const std::vector<int>& partitionSizes);
    // Copies the first _PartitionSizes[partition] particles of `data` into the
    // partition's slice and returns true. A null data set, an unknown
    // partition, a data set holding fewer particles than the partition or
    // one that lacks a registered attribute is reported on standard error,
    // loads nothing and returns false.
    bool Load(Partio::ParticlesData* data, int partition);
    // Name of the first registered attribute that `data` lacks or holds with
    // another type or count (any count for "Os"); empty when all match.
    std::string MismatchedAttribute(Partio::ParticlesData* data) const;
    // Floats the table holds per particle, over all registered attributes.
    size_t FloatsPerParticle() const;
    // Particles of the partition with a NaN or infinite position, width or
    // velocity component.
    int CountNonFinite(int partition) const;

    // Emission. RI_tokens returns NumAttributesTotal() new[]-allocated copies
    // of the declarations (particle attributes, then constants); the caller
    // delete[]s each. RI_parms returns as many pointers into the map's own
    // arrays, valid until the next reallocating Reserve or destruction.
    std::vector<char*> RI_tokens() const;
    std::vector<void*> RI_parms(int partition) const;
    // One RiPointsV of the whole table, or two inside a motion block when
    // nsamples > 1, times[0] != times[1] and velocityScale != 0; the
    // positions are moved along the velocity in place.
    void Render(int nsamples, float velocityScale, float* times);
    void MotionStep(float time, float scale, int partition);
    void ScaleRadius(float scale, int partition);

    // Modifiers.
    // Makes every partition a copy of the first.
    void Replicate();
    // Moves every particle by an offset drawn from the table position its id
    // selects; `partition` is the seed offset of a single-partition map.
    void Jitter(float amount, bool adaptive, float bound, int partition);
    // Nearest-other-particle distance of each particle of the first
    // partition, computed on the first call only.
    void ComputeNeighbourDistances();

    std::vector<Partio::ParticleAttribute> _Attributes;
    std::vector<std::string> _RI_Names;
    std::vector<std::string> _ConstNames;
    std::vector<Partio::ParticleAttributeType> _ConstTypes;
    std::map<std::string, boost::shared_array<float>> _ParticleData;
    std::map<std::string, boost::shared_array<char*>> _ParticleStrings;
    std::map<std::string, boost::shared_array<float>> _ConstFloatData;
    std::map<std::string, boost::shared_array<int>> _ConstIntData;
    // Element 0 points to the map's own copy of the text, freed with the array.
    std::map<std::string, boost::shared_array<char*>> _ConstStringData;
    int _NumAttributes;
    int _NumParticles;
    std::vector<int> _PartitionSizes;
    std::vector<int> _PartitionOffsets;
    int _PositionIndex;
    int _NormalIndex;
    int _VelocityIndex;
    int _WidthIndex;
    int _IdIndex;
    mtf_rand _Rand;
    std::vector<float> _NeighbourDistances;
    bool _NeighbourDistancesPending;
};

// Converts `count` 32-bit signed integers at `buffer` to floats in place.
void int_to_float_inplace(void* buffer, int count);
// Writes each of `count` source values three times in a row to `target`.
void scalar_to_color(const float* source, float* target, int count);
