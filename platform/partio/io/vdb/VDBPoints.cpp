// .vdb point caches through OpenVDB: the first point data grid (grids come by ascending name), its
// points leaf by leaf in world space, every attribute mapped to a particle attribute, groups as 0/1
// attributes after them, grid metadata as fixed attributes. Built as a module of its own; it
// touches the particle set only through its virtual interface.
#include "../vdb_module.h"

#include <openvdb/openvdb.h>
#include <openvdb/points/AttributeArrayString.h>
#include <openvdb/points/PointDataGrid.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <cstdint>
#include <cstring>
#include <limits>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

// OpenVDB reads its file through a stream whose failures it does not check: past the end of a cut
// file it goes on with whatever its length variables held, and may allocate gigabytes. Its File class
// befriends a class of this name (for the library's own tests); through it the library's parsing of
// the header and the grid descriptors runs here on a stream that throws at the end instead, which
// gives where the last grid ends without reading any grid.
class TestFile {
public:
    // The end offset of the file's last grid (0 when the file records none); throws when the header
    // or a descriptor is cut short.
    static int64_t gridDataEnd(const std::string& path)
    {
        // The stream is set to throw on end of file, so a short read inside the library surfaces
        // as std::ios_base::failure, which complete() reports as truncation. If the file did not
        // open, setting the mask throws at once.
        std::ifstream in(path, std::ios::binary);
        in.exceptions(std::ios::failbit | std::ios::badbit | std::ios::eofbit);
        // The probe is not opened itself; it lends its parsing functions and keeps what they find,
        // while the bytes come from `in`.
        openvdb::io::File probe(path);
        probe.readHeader(in);
        // Files from before grid offsets were written hold no end offsets to check.
        if (!probe.inputHasGridOffsets()) return 0;
        // The calls follow the file's layout: header, file metadata, grid descriptors. The
        // versions found in the header are attached to the stream first because later parsing
        // consults them. The metadata goes into a temporary, read just to move the stream past it.
        openvdb::io::setVersion(in, probe.libraryVersion(), probe.fileVersion());
        openvdb::MetaMap().readMeta(in);
        probe.readGridDescriptors(in);
        int64_t end = 0;
        // The descriptors are keyed by grid name, not by place in the file, so the last one in the
        // map need not end last and the maximum is taken.
        for (const auto& entry : probe.gridDescriptors()) end = std::max(end, entry.second.getEndPos());
        return end;
    }
};

namespace Partio {

namespace {

using openvdb::Index;
using openvdb::points::AttributeArray;
using openvdb::points::AttributeHandle;
using openvdb::points::PointDataGrid;
using openvdb::points::PointDataTree;
using LeafNode = PointDataTree::LeafNodeType;
using AttributeSet = openvdb::points::AttributeSet;
using Descriptor = AttributeSet::Descriptor;

// How the values of one VDB attribute become particle values.
enum class Conversion {
    Float, Double, Vec3f, Vec3d, Bool, Int8, Int16, Int32, Int64, Vec3i, Quatf, Quatd,
    Mat3f, Mat3d, Mat4f, Mat4d, String
};

// One mapped attribute, planned once from the first leaf's descriptor and then applied to every
// leaf. read() refuses leaves whose descriptors differ, which is what keeps `position` valid for
// all of them.
struct AttributePlan {
    size_t position;      // in the descriptor
    Conversion conversion;
    Index stride;
    ParticleAttribute attribute;
    bool clamped = false; // int64 values met outside the int32 range
};

// One point group. Its bits are looked up by name in each leaf and written as an int attribute.
struct GroupPlan {
    std::string name;
    ParticleAttribute attribute;
};

// One particle attribute per value type, as (type, components per stored element); false for a
// type this reader does not map.
bool conversionFor(const std::string& valueType, const std::string& codec, Conversion& conversion,
                   ParticleAttributeType& type, int& components)
{
    struct Row {
        const char* valueType;
        Conversion conversion;
        ParticleAttributeType type;
        int components;
    };
    // The codec does not matter for these rows, since AttributeHandle decodes values as they are
    // read. The component counts must agree with those passed in readAttribute, or the output
    // pointers would step by the wrong width.
    static const Row rows[] = {
        {"float", Conversion::Float, FLOAT, 1},   {"double", Conversion::Double, FLOAT, 1},
        {"vec3s", Conversion::Vec3f, VECTOR, 3},  {"vec3d", Conversion::Vec3d, VECTOR, 3},
        {"bool", Conversion::Bool, INT, 1},       {"int8", Conversion::Int8, INT, 1},
        {"int16", Conversion::Int16, INT, 1},     {"int32", Conversion::Int32, INT, 1},
        {"int64", Conversion::Int64, INT, 1},     {"vec3i", Conversion::Vec3i, INT, 3},
        {"quats", Conversion::Quatf, FLOAT, 4},   {"quatd", Conversion::Quatd, FLOAT, 4},
        {"mat3s", Conversion::Mat3f, FLOAT, 9},   {"mat3d", Conversion::Mat3d, FLOAT, 9},
        {"mat4s", Conversion::Mat4f, FLOAT, 16},  {"mat4d", Conversion::Mat4d, FLOAT, 16},
    };
    // String attributes are stored as uint32 indices and are told apart by their codec. A plain
    // uint32 attribute has no row in the table and falls through to false.
    if (valueType == "uint32" && codec == "str") {
        conversion = Conversion::String;
        type = INDEXEDSTR;
        components = 1;
        return true;
    }
    for (const Row& row : rows)
        if (valueType == row.valueType) {
            conversion = row.conversion;
            type = row.type;
            components = row.components;
            return true;
        }
    return false;
}

// Clamps to the int32 range: 3000000000 becomes 2147483647. The flag is set but not cleared here,
// so one flag can collect the outcome of many calls.
int32_t saturated(int64_t value, bool& clamped)
{
    if (value > std::numeric_limits<int32_t>::max()) {
        clamped = true;
        return std::numeric_limits<int32_t>::max();
    }
    if (value < std::numeric_limits<int32_t>::min()) {
        clamped = true;
        return std::numeric_limits<int32_t>::min();
    }
    return int32_t(value);
}

// Components of one stored element, in the order the particle attribute keeps them.
template <class T>
void components(const T& value, float* out, int)
{
    *out = float(value);
}
// The overloads below are more specialised than the scalar one above, so the stored type alone
// picks the layout.
template <class T>
void components(const openvdb::math::Vec3<T>& value, float* out, int)
{
    for (int c = 0; c < 3; ++c) out[c] = float(value[c]);
}
template <class T>
void components(const openvdb::math::Quat<T>& value, float* out, int)
{
    for (int c = 0; c < 4; ++c) out[c] = float(value[c]);
}
template <class T>
void components(const openvdb::math::Mat3<T>& value, float* out, int)
{
    // Row by row: element (1, 2) goes to out[5].
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) out[3 * r + c] = float(value(r, c));
}
template <class T>
void components(const openvdb::math::Mat4<T>& value, float* out, int)
{
    // Row by row: element (3, 0) goes to out[12].
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) out[4 * r + c] = float(value(r, c));
}

// Uncompressed arrays whose elements are laid out as the particle values are copied whole.
template <class T, class Out>
bool copyUncompressed(const AttributeArray& array, Index count, Index stride, Out* out)
{
    using Typed = openvdb::points::TypedAttributeArray<T, openvdb::points::NullCodec>;
    // A uniform array holds a single value for all its elements, so copying the full length would
    // read past it. Values under another codec are not stored as T. In these cases the caller
    // falls back to the element loop.
    if (sizeof(T) % sizeof(Out) != 0 || array.isUniform() || !array.hasValueType<T>() ||
        array.codecType() != openvdb::points::NullCodec::name())
        return false;
    // With delayed loading the array may still be on disk, so it is brought into memory before its
    // raw pointer is taken.
    array.loadData();
    // The length counts stored elements, not particles: 100 points with stride 2 of 12-byte
    // vectors copy 2400 bytes.
    std::memcpy(out, static_cast<const Typed&>(array).constData(), size_t(count) * stride * sizeof(T));
    return true;
}

template <class T>
void copyFloats(const AttributeArray& array, Index count, Index stride, int components_, float* out)
{
    // The type test is needed besides the checks in copyUncompressed: a double passes the size
    // test, 8 being a multiple of 4, yet its bytes are not floats.
    if ((std::is_same<T, float>::value || std::is_same<T, openvdb::Vec3f>::value) &&
        copyUncompressed<T>(array, count, stride, out))
        return;
    AttributeHandle<T> handle(array);
    // A particle's stride elements lie side by side. With stride 2 and 3 components, particle 1
    // begins 6 floats after particle 0.
    for (Index i = 0; i < count; ++i)
        for (Index m = 0; m < stride; ++m, out += components_) components(handle.get(i, m), out, components_);
}

template <class T>
void copyInts(const AttributeArray& array, Index count, Index stride, int* out)
{
    // Just int32 can be copied whole. The narrower types are widened one by one below, and string
    // indices take that path too.
    if (std::is_same<T, int32_t>::value && copyUncompressed<T>(array, count, stride, out)) return;
    AttributeHandle<T> handle(array);
    for (Index i = 0; i < count; ++i)
        for (Index m = 0; m < stride; ++m) *out++ = int(handle.get(i, m));
}

// Carries out one read. The plans and leaf pointers pile up in the members, so an instance serves
// a single call of read(), and the request must outlive it. Planning fills attributes_ and groups_
// from the first leaf; the leaf loop then uses them to write each leaf's points into its own range
// of particles.
class VdbPointsReader {
public:
    explicit VdbPointsReader(const VdbReadRequest& request) : request_(request), p_(*request.particles) {}

    bool read()
    {
        // Registers the grid, metadata and attribute types that the library looks up while
        // parsing, so it comes before complete(), which already parses descriptors.
        openvdb::initialize();
        // Must precede file.open(), because the library itself would read on past the end of a cut
        // file.
        if (!complete()) return false;
        openvdb::io::File file(request_.filename);
        // Delayed loading straight from the file: leaf data stays on disk until it is touched.
        file.setCopyMaxBytes(0);
        try {
            file.open(true);
        } catch (const openvdb::Exception& e) {
            return fail(std::string("not a readable VDB file (") + e.what() + ")");
        }
        // Errors from here on are not caught locally; they pass to the handlers in
        // partioReadVdbPoints.
        openvdb::GridPtrVecPtr grids = file.getGrids();
        file.close();

        PointDataGrid::Ptr grid = firstPointGrid(*grids);
        if (!grid) return fail("no point data grid in the file");
        // Lets go of the other grids before any points are converted. The chosen one stays alive
        // through its own shared pointer.
        grids.reset();

        // Tree order fixes particle order. The pointers stay valid because the grid lives until
        // read() returns and its tree gains or loses no leaves.
        for (auto leaf = grid->tree().beginLeaf(); leaf; ++leaf) leaves_.push_back(&*leaf);
        uint64_t total = 0;
        for (const LeafNode* leaf : leaves_) {
            // The plan holds attribute positions taken from the first leaf. In a leaf with another
            // layout the same position could be a different attribute of a different type.
            if (leaf->attributeSet().descriptor() != leaves_.front()->attributeSet().descriptor())
                return fail("point leaves with different attribute descriptors");
            total += leaf->pointCount();
        }
        // The sum is kept in 64 bits, so it cannot wrap before this test. Past it, the total and
        // every partial sum fit the int indices used below.
        if (total > uint64_t(std::numeric_limits<int>::max())) return fail("more points than a particle set holds");

        if (!planAttributes()) return false;
        addFixedAttributes(*grid);
        p_.addParticles(int(total));
        // Headers alone need the attributes and the particle count, both set by now. A grid
        // without points also ends here, with its fixed attributes already filled in.
        if (request_.headersOnly || total == 0) return true;
        registerStrings();
        // Index of the leaf's first particle. Leaves of 100, 50 and 20 points start at 0, 100 and
        // 150.
        int first = 0;
        for (LeafNode* leaf : leaves_) {
            readLeaf(*leaf, grid->transform(), first);
            // The count is taken before the arrays are cleared, since clearing also resets the
            // voxel offsets it comes from.
            first += int(leaf->pointCount());
            // Converted: the leaf's arrays go, so the read never holds a second copy of the points.
            leaf->clearAttributes(false);
        }
        // Reported after all leaves, so an attribute gives one warning however many of its values
        // were clamped.
        for (const AttributePlan& plan : attributes_)
            if (plan.clamped) warn("vdb attribute '" + name(plan.position) + "': int64 values outside the int32 range clamped");
        return true;
    }

private:
    // Returns false so that a caller can report and leave in one statement. warn() also writes to
    // the error stream but lets the read go on.
    bool fail(const std::string& what)
    {
        request_.report(request_.errors, std::string(request_.filename) + ": " + what);
        return false;
    }
    void warn(const std::string& what) { request_.report(request_.errors, what); }

    // False after a message when the file cannot be read, is not a VDB file or ends before its last
    // grid does.
    bool complete()
    {
        // The error_code form reports a missing or unreadable file without throwing, which keeps
        // this case apart from the parsing errors below.
        std::error_code error;
        const uintmax_t size = std::filesystem::file_size(request_.filename, error);
        if (error) return fail("cannot be read: " + error.message());
        int64_t end = 0;
        try {
            end = TestFile::gridDataEnd(request_.filename);
        } catch (const std::ios_base::failure&) {
            return fail("not a VDB file, or its header ends early (file is truncated)");
        } catch (const openvdb::Exception& e) {
            return fail(std::string("not a readable VDB file (") + e.what() + ")");
        }
        // The end starts at 0 and can but grow, so the cast to unsigned is exact. An end of 0,
        // meaning no recorded offsets, passes for any size. A grid ending at byte 1200 in a file
        // of 900 bytes is refused; an end equal to the size is accepted.
        if (uintmax_t(end) > size)
            return fail("grid data ends early (file is truncated: " + std::to_string(size) + " of " +
                        std::to_string(end) + " bytes)");
        return true;
    }

    PointDataGrid::Ptr firstPointGrid(const openvdb::GridPtrVec& grids)
    {
        PointDataGrid::Ptr first;
        int count = 0;
        // The cast gives null for grids of other types, which are passed over. Counting goes on
        // after the first match so the warning can state how many there are.
        for (const openvdb::GridBase::Ptr& grid : grids)
            if (PointDataGrid::Ptr points = openvdb::gridPtrCast<PointDataGrid>(grid)) {
                if (!first) first = points;
                ++count;
            }
        if (count > 1)
            warn("vdb file has " + std::to_string(count) + " point data grids, reading only the first ('" +
                 first->getName() + "')");
        return first;
    }

    // Needs at least one leaf. With none, planAttributes() returns early and leaves attributes_
    // empty, so the later steps do not get here.
    const Descriptor& descriptor() const { return leaves_.front()->attributeSet().descriptor(); }

    // The map runs from name to position, so the reverse lookup is a linear search. It serves
    // planning and messages, not the per-point loops.
    std::string name(size_t position) const
    {
        for (const auto& entry : descriptor().map())
            if (entry.second == position) return entry.first;
        return "";
    }

    // Attributes and groups share one set of names. Attributes are planned first, so an attribute
    // wins over a group of the same name, and either loses to the reserved "position".
    bool claim(const std::string& name, const char* kind)
    {
        if (used_.insert(name).second) return true;
        warn(std::string("vdb ") + kind + " '" + name + "': the name is already used, skipped");
        return false;
    }

    // position first, then the other attributes in descriptor order, then the groups.
    bool planAttributes()
    {
        // Added before the test for leaves, so even an empty grid yields a particle set with a
        // position attribute.
        position_ = p_.addAttribute("position", VECTOR, 3);
        used_.insert("position");
        if (leaves_.empty()) return true;
        const Descriptor& desc = descriptor();
        positionIndex_ = desc.find("P");
        // Without P there is nothing to place the points with, so this fails the whole read, while
        // other attributes that cannot be mapped are skipped with a warning.
        if (positionIndex_ == size_t(AttributeSet::INVALID_POS)) return fail("the point grid has no P attribute");
        const std::string positionType = desc.type(positionIndex_).first;
        if (positionType != "vec3s" && positionType != "vec3d") return fail("P is " + positionType + ", not a vector");
        positionIsDouble_ = positionType == "vec3d";

        for (size_t pos = 0; pos < desc.size(); ++pos) {
            if (pos == positionIndex_) continue;
            const std::string& valueType = desc.type(pos).first;
            const std::string& codec = desc.type(pos).second;
            // Such an array packs the membership bits of several groups and has no value of its
            // own. The groups are planned by name after this loop.
            if (codec == "grp") continue;
            const std::string attributeName = name(pos);
            AttributePlan plan;
            ParticleAttributeType type;
            int width;
            if (!conversionFor(valueType, codec, plan.conversion, type, width)) {
                warn("vdb attribute '" + attributeName + "': type " + valueType + "/" + codec + " not read, skipped");
                continue;
            }
            plan.position = pos;
            // The library reports a stride of 0 when the number of elements varies from point to
            // point, and a particle attribute has one fixed count.
            plan.stride = leaves_.front()->constAttributeArray(pos).stride();
            if (plan.stride == 0) {
                warn("vdb attribute '" + attributeName + "': variable stride not read, skipped");
                continue;
            }
            // A VECTOR has three components, so several vectors per point become plain floats:
            // vec3s with stride 2 turns into FLOAT with 6 values.
            if (type == VECTOR && plan.stride > 1) type = FLOAT;
            // The name is claimed after the type and stride tests, so an attribute skipped by them
            // does not block a later group of the same name.
            if (!claim(attributeName, "attribute")) continue;
            plan.attribute = p_.addAttribute(attributeName.c_str(), type, width * int(plan.stride));
            attributes_.push_back(plan);
        }

        // The map is ordered by name. Pairs with the offset first sort into the order of the
        // groups' bits instead: with "b" at 0 and "a" at 1, "b" is added first.
        std::vector<std::pair<size_t, std::string>> groups;
        for (const auto& entry : desc.groupMap()) groups.emplace_back(entry.second, entry.first);
        std::sort(groups.begin(), groups.end());
        for (const auto& group : groups) {
            if (!claim(group.second, "group")) continue;
            groups_.push_back({group.second, p_.addAttribute(group.second.c_str(), INT, 1)});
        }
        return true;
    }

    // The string table every string attribute shares: "" and then string:0, string:1, ...
    std::vector<std::string> stringTable() const
    {
        // Slot 0 is the empty string, the meaning of index 0 in the library's string attributes.
        // This is why the metadata entries are shifted by one.
        std::vector<std::string> table(1);
        const openvdb::MetaMap& meta = descriptor().getMetadata();
        for (auto it = meta.beginMeta(); it != meta.endMeta(); ++it) {
            // The type name is checked as well as the key, because the cast below is unchecked and
            // needs a string entry.
            if (it->first.compare(0, 7, "string:") != 0 || it->second->typeName() != "string") continue;
            const std::string digits = it->first.substr(7);
            // Keys that do not end in plain digits are passed over. Nine digits at most keep the
            // number within what stoul and an int can hold.
            if (digits.empty() || digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos)
                continue;
            // "string:0" fills slot 1 and "string:12" fills slot 13. Entries can come in any
            // numeric order, and numbers missing between them stay empty strings.
            const size_t index = size_t(std::stoul(digits)) + 1;
            if (index >= table.size()) table.resize(index + 1);
            table[index] = static_cast<const openvdb::StringMetadata&>(*it->second).value();
        }
        return table;
    }

    // Entries go in by index; the table may repeat a string, so each slot is taken by a name no entry
    // has and then set.
    void registerStrings()
    {
        bool anyString = false;
        for (const AttributePlan& plan : attributes_) anyString = anyString || plan.conversion == Conversion::String;
        // Without a string attribute the metadata is not searched at all.
        if (!anyString) return;
        const std::vector<std::string> table = stringTable();
        // Each string attribute gets the full table, with table index k registered as k. The
        // indices stored in the leaves can then be copied as they are by copyInts, with no
        // translation.
        for (const AttributePlan& plan : attributes_) {
            if (plan.conversion != Conversion::String) continue;
            for (size_t k = 0; k < table.size(); ++k) {
                std::string slot = "\x01" + std::to_string(k);
                while (p_.registerIndexedStr(plan.attribute, slot.c_str()) != int(k)) slot += '\x01';
                p_.setIndexedStr(plan.attribute, int(k), table[k].c_str());
            }
        }
    }

    // Fills particles first to first + count - 1. Each writer takes one pointer at `first` and
    // advances it across the whole leaf, so it relies on an attribute's values being contiguous
    // over that range.
    void readLeaf(const LeafNode& leaf, const openvdb::math::Transform& transform, int first)
    {
        const Index count = Index(leaf.pointCount());
        if (count == 0) return;
        readPositions(leaf, transform, p_.dataWrite<float>(position_, first));
        for (AttributePlan& plan : attributes_) readAttribute(leaf.constAttributeArray(plan.position), count, plan, first);
        for (const GroupPlan& group : groups_) {
            // The handle is made anew for each leaf because it refers to that leaf's own group
            // array.
            const openvdb::points::GroupHandle handle = leaf.groupHandle(group.name);
            int* out = p_.dataWrite<int>(group.attribute, first);
            for (Index i = 0; i < count; ++i) out[i] = handle.get(i) ? 1 : 0;
        }
    }

    // World position: the index-space offset inside the voxel plus the voxel's coordinate, through
    // the grid's transform, in double; then rounded to float.
    void readPositions(const LeafNode& leaf, const openvdb::math::Transform& transform, float* out)
    {
        const AttributeArray& array = leaf.constAttributeArray(positionIndex_);
        // Exactly one of the two handles is set, matching the type of P. The loop tests `wide` to
        // choose.
        std::unique_ptr<AttributeHandle<openvdb::Vec3f>> single;
        std::unique_ptr<AttributeHandle<openvdb::Vec3d>> wide;
        if (positionIsDouble_)
            wide.reset(new AttributeHandle<openvdb::Vec3d>(array));
        else
            single.reset(new AttributeHandle<openvdb::Vec3f>(array));
        Index start = 0;
        for (Index voxel = 0; voxel < LeafNode::SIZE; ++voxel) {
            // A voxel's value is the index just past its last point. Values 2, 2, 5 give points 0
            // and 1 to the first voxel, none to the second and 2 to 4 to the third. Points are
            // thus visited in array order, which keeps positions in step with the attributes
            // copied by plain index.
            const Index end = leaf.getValue(voxel);
            if (end <= start) continue;
            const openvdb::Vec3d ijk = leaf.offsetToGlobalCoord(voxel).asVec3d();
            for (Index i = start; i < end; ++i, out += 3) {
                const openvdb::Vec3d offset = wide ? wide->get(i) : openvdb::Vec3d(single->get(i));
                // With a uniform voxel size of 0.1, a point at offset 0.25 in voxel 10 lies at
                // 10.25 in index space and 1.025 in the world. Adding in double keeps the small
                // offset exact enough even at large voxel coordinates.
                const openvdb::Vec3d world = transform.indexToWorld(offset + ijk);
                for (int c = 0; c < 3; ++c) out[c] = float(world[c]);
            }
            start = end;
        }
    }

    // Turns the conversion chosen at run time into a typed copy. The plan is not const because the
    // int64 case records clamping in it.
    void readAttribute(const AttributeArray& array, Index count, AttributePlan& plan, int first)
    {
        const Index s = plan.stride;
        switch (plan.conversion) {
        case Conversion::Float: return copyFloats<float>(array, count, s, 1, floats(plan, first));
        case Conversion::Double: return copyFloats<double>(array, count, s, 1, floats(plan, first));
        case Conversion::Vec3f: return copyFloats<openvdb::Vec3f>(array, count, s, 3, floats(plan, first));
        case Conversion::Vec3d: return copyFloats<openvdb::Vec3d>(array, count, s, 3, floats(plan, first));
        case Conversion::Quatf: return copyFloats<openvdb::math::Quats>(array, count, s, 4, floats(plan, first));
        case Conversion::Quatd: return copyFloats<openvdb::math::Quatd>(array, count, s, 4, floats(plan, first));
        case Conversion::Mat3f: return copyFloats<openvdb::math::Mat3s>(array, count, s, 9, floats(plan, first));
        case Conversion::Mat3d: return copyFloats<openvdb::math::Mat3d>(array, count, s, 9, floats(plan, first));
        case Conversion::Mat4f: return copyFloats<openvdb::math::Mat4s>(array, count, s, 16, floats(plan, first));
        case Conversion::Mat4d: return copyFloats<openvdb::math::Mat4d>(array, count, s, 16, floats(plan, first));
        case Conversion::Bool: return copyInts<bool>(array, count, s, ints(plan, first));
        case Conversion::Int8: return copyInts<int8_t>(array, count, s, ints(plan, first));
        case Conversion::Int16: return copyInts<int16_t>(array, count, s, ints(plan, first));
        case Conversion::Int32: return copyInts<int32_t>(array, count, s, ints(plan, first));
        // The stored numbers already equal the indices set up by registerStrings(), so they are
        // copied like other integers.
        case Conversion::String: return copyInts<uint32_t>(array, count, s, ints(plan, first));
        case Conversion::Vec3i: {
            AttributeHandle<openvdb::Vec3i> handle(array);
            int* out = ints(plan, first);
            // Vectors of ints have their own loop because copyInts writes one int per element.
            // With stride 2, each particle takes 6 ints.
            for (Index i = 0; i < count; ++i)
                for (Index m = 0; m < s; ++m, out += 3)
                    for (int c = 0; c < 3; ++c) out[c] = handle.get(i, m)[c];
            return;
        }
        case Conversion::Int64: {
            AttributeHandle<int64_t> handle(array);
            int* out = ints(plan, first);
            for (Index i = 0; i < count; ++i)
                for (Index m = 0; m < s; ++m) *out++ = saturated(handle.get(i, m), plan.clamped);
            return;
        }
        }
    }

    // The pointer type must match the attribute's type as chosen in conversionFor: floats for
    // FLOAT and VECTOR, ints for INT and INDEXEDSTR.
    float* floats(const AttributePlan& plan, int first) const { return p_.dataWrite<float>(plan.attribute, first); }
    int* ints(const AttributePlan& plan, int first) const { return p_.dataWrite<int>(plan.attribute, first); }

    // The grid's metadata by name, less what the library writes at save time (file_*).
    void addFixedAttributes(const PointDataGrid& grid)
    {
        for (auto it = grid.beginMeta(); it != grid.endMeta(); ++it) {
            const std::string& key = it->first;
            if (key.compare(0, 5, "file_") == 0) continue;
            addFixed(key, *it->second);
        }
    }

    // The cast is unchecked, so the caller must have compared typeName() with T's name first.
    template <class T>
    static const T& metaValue(const openvdb::Metadata& meta)
    {
        return static_cast<const openvdb::TypedMetadata<T>&>(meta).value();
    }

    template <class T>
    void setFixed(const FixedAttribute& attribute, const T* values, int count)
    {
        // In a headers-only read the attribute is still declared with its type and count, but no
        // value is stored.
        if (request_.headersOnly) return;
        T* out = p_.fixedDataWrite<T>(attribute);
        for (int c = 0; c < count; ++c) out[c] = values[c];
    }

    void addFixed(const std::string& key, const openvdb::Metadata& meta)
    {
        const std::string type = meta.typeName();
        const char* name = key.c_str();
        if (type == "bool" || type == "int32" || type == "int64") {
            int value = 0;
            if (type == "bool") {
                value = metaValue<bool>(meta) ? 1 : 0;
            } else if (type == "int32") {
                value = metaValue<int32_t>(meta);
            } else {
                // A local flag suffices here: metadata is a single value, so the warning can be
                // given at once.
                bool clamped = false;
                value = saturated(metaValue<int64_t>(meta), clamped);
                if (clamped) warn("vdb grid metadata '" + key + "': int64 value outside the int32 range clamped");
            }
            setFixed(p_.addFixedAttribute(name, INT, 1), &value, 1);
        } else if (type == "float" || type == "double") {
            const float value = type == "float" ? metaValue<float>(meta) : float(metaValue<double>(meta));
            setFixed(p_.addFixedAttribute(name, FLOAT, 1), &value, 1);
        } else if (type == "string") {
            const FixedAttribute attribute = p_.addFixedAttribute(name, INDEXEDSTR, 1);
            // Returns before the string is registered, so a headers-only read adds no string
            // either.
            if (request_.headersOnly) return;
            // The attribute holds the index that registration returns, not the text.
            const int index = p_.registerFixedIndexedStr(attribute, metaValue<std::string>(meta).c_str());
            setFixed(attribute, &index, 1);
        } else if (type == "vec3i" || type == "vec2i") {
            // Room for the larger case. A vec2i fills and passes on the first two values, and
            // setFixed reads no further than count.
            int values[3];
            const int count = type == "vec3i" ? 3 : 2;
            for (int c = 0; c < count; ++c)
                values[c] = count == 3 ? metaValue<openvdb::Vec3i>(meta)[c] : metaValue<openvdb::Vec2i>(meta)[c];
            setFixed(p_.addFixedAttribute(name, INT, count), values, count);
        } else if (type == "vec3s" || type == "vec3d") {
            float values[3];
            // Both branches are brought to double so that the conditional has one type. A float
            // survives the trip through double and back unchanged.
            components(type == "vec3s" ? openvdb::Vec3d(metaValue<openvdb::Vec3f>(meta)) : metaValue<openvdb::Vec3d>(meta),
                       values, 3);
            setFixed(p_.addFixedAttribute(name, VECTOR, 3), values, 3);
        } else if (type == "vec2s" || type == "vec2d") {
            const openvdb::Vec2d v =
                type == "vec2s" ? openvdb::Vec2d(metaValue<openvdb::Vec2f>(meta)) : metaValue<openvdb::Vec2d>(meta);
            const float values[2] = {float(v[0]), float(v[1])};
            setFixed(p_.addFixedAttribute(name, FLOAT, 2), values, 2);
        } else if (type == "mat4s" || type == "mat4d") {
            float values[16];
            // Written row by row, the same order as matrix attributes of the points.
            components(type == "mat4s" ? openvdb::Mat4d(metaValue<openvdb::Mat4s>(meta)) : metaValue<openvdb::Mat4d>(meta),
                       values, 16);
            setFixed(p_.addFixedAttribute(name, FLOAT, 16), values, 16);
        } else {
            // An unknown type costs this one entry and a warning; the read goes on.
            warn("vdb grid metadata '" + key + "': type " + type + " not read, skipped");
        }
    }

    const VdbReadRequest& request_;
    ParticlesDataMutable& p_;
    // Not owned: these point into the tree of the grid held by read().
    std::vector<LeafNode*> leaves_;
    ParticleAttribute position_;
    // Place of P in the shared descriptor. Planning skips it there, and readPositions() converts
    // it separately.
    size_t positionIndex_ = 0;
    bool positionIsDouble_ = false;
    std::vector<AttributePlan> attributes_;
    std::vector<GroupPlan> groups_;
    // Names taken by particle attributes. Fixed attributes are not entered here.
    std::set<std::string> used_;
};

} // namespace

// The entry point of the module, with C linkage so it can be found by its plain name. False comes
// with a message sent through the request's report function. The particle set may by then hold
// attributes or part of the points, since nothing is rolled back.
extern "C" __attribute__((visibility("default"))) bool partioReadVdbPoints(const VdbReadRequest& request)
{
    // The library's exceptions stop here: the particle library's caller sees null and one line.
    try {
        // The library's parallel loops run in an arena of the calling thread alone: reading a cache
        // starts no threads, and a host's own task scheduler is left as it is.
        tbb::task_arena callerOnly(1);
        // An exception thrown inside the arena is passed on by execute(), so the handlers below
        // still see it. The reader is a temporary and lives for this one call.
        return callerOnly.execute([&request] { return VdbPointsReader(request).read(); });
    } catch (const std::exception& e) {
        request.report(request.errors, std::string(request.filename) + ": " + e.what());
    } catch (...) {
        request.report(request.errors, std::string(request.filename) + ": the OpenVDB library failed");
    }
    return false;
}

} // namespace Partio
