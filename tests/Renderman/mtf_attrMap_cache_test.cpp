// Reference caches through the attribute map: each file's attributes reach the
// renderer under their declarations, value for value against the cache itself.
#include "mtf_attrMap.h"
#include "param.h"

#include "../../platform/renderer/rib_parser.h"

#include <Partio.h>
#include <ri.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <unistd.h>

namespace {

// The values one particle attribute should show: its floats (integers
// converted), three equal components for a scalar opacity, `width` floats per
// particle as the declaration's type has them.
std::vector<float> ExpectedValues(const Partio::ParticlesData& data, const Partio::ParticleAttribute& attr,
                                  int width)
{
    const int n = data.numParticles();
    std::vector<float> all;
    for (int k = 0; k < n; ++k)
        for (int j = 0; j < attr.count; ++j) {
            // Values are read as one flat array from the first particle on: component j of
            // particle k sits at k * count + j, so component 1 of particle 2 in a three-component
            // attribute is element 7.
            const size_t i = size_t(k) * attr.count + j;
            all.push_back(attr.type == Partio::INT ? static_cast<float>(data.data<int>(attr, 0)[i])
                                                   : data.data<float>(attr, 0)[i]);
        }
    // A single component declared three wide is repeated: {0.5, 1} becomes {0.5, 0.5, 0.5, 1, 1,
    // 1}.
    if (width == 3 && attr.count == 1) {
        std::vector<float> expanded;
        for (float v : all)
            expanded.insert(expanded.end(), 3, v);
        return expanded;
    }
    // This changes nothing when the attribute already has `width` components per particle.
    all.resize(size_t(width) * n);
    return all;
}

TEST(AttrMapCache, ReferenceFilesReachTheRendererValueForValue)
{
    // tokens and sources run in parallel: sources[t] names the cache attribute whose values must
    // appear under tokens[t]. The order matters too, since parameters are compared by position.
    const struct {
        const char* file;
        std::vector<std::string> tokens;  // particle attributes only
        std::vector<std::string> sources;  // the cache attribute behind each token
    } cases[] = {
        {"small.bgeo",
         {"P", "vertex color velocity", "vertex float id", "varying float width", "Cs", "Os"},
         {"position", "velocity", "id", "radiusPP", "rgbPP", "opacityPP"}},
        {"small.pdc.gz",
         {"P", "vertex color velocity", "vertex float id", "varying float width", "Cs", "Os"},
         {"position", "velocity", "id", "radiusPP", "rgbPP", "opacityPP"}},
        {"small.bin",
         {"P", "vertex color velocity", "vertex color force", "vertex color vorticity", "vertex normal N",
          "vertex float neighbors", "vertex color uvw", "vertex float age", "vertex float isolationTime",
          "vertex float viscosity", "Os", "vertex float pressure", "vertex float mass", "vertex float temperature",
          "vertex float id"},
         {"position", "velocity", "force", "vorticity", "normal", "neighbors", "uvw", "age", "isolationTime",
          "viscosity", "density", "pressure", "mass", "temperature", "id"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = std::string(MOTEFALL_TEST_DATA_DIR) + "/partio/" + c.file;
        Partio::ParticlesDataMutable* data = Partio::read(path.c_str());
        ASSERT_NE(data, nullptr);
        mtf_param param;
        mtf_attrMap map;
        map.AddPartioAttrs(data);
        map.AddStandardAttributes(&param);
        // One partition covers the whole file. Reserve has to come before Load, which refuses a
        // partition that has no storage.
        map.Reserve({data->numParticles()});
        map.Load(data, 0);

        // The process id in the name keeps test processes that run at the same time from
        // overwriting each other's file.
        const std::string rib = testing::TempDir() + "mtf_cache_" + std::to_string(getpid()) + ".rib";
        // Equal times suppress the motion block, so Render emits the points once even though two
        // samples are asked for.
        float times[2] = {0.0f, 0.0f};
        RiBegin(const_cast<char*>(rib.c_str()));
        map.Render(2, 1.0f, times);
        RiEnd();
        std::vector<RibRequest> requests;
        std::vector<std::string> errors;
        ASSERT_TRUE(RibParseFile(rib, requests, errors));
        std::remove(rib.c_str());
        // Points into `requests`, which must stay alive and unmodified while the parameters are
        // compared.
        const RibRequest* points = nullptr;
        for (const RibRequest& request : requests)
            if (request.name == "Points")
                points = &request;
        ASSERT_NE(points, nullptr);

        // The extra three are the constants that AddStandardAttributes appends: type, width space
        // and constant width.
        ASSERT_EQ(points->params.size(), c.tokens.size() + 3);
        for (size_t t = 0; t < c.tokens.size(); ++t) {
            const RibParameter& parameter = points->params[t];
            EXPECT_EQ(parameter.token, c.tokens[t]);
            Partio::ParticleAttribute attr;
            ASSERT_TRUE(data->attributeInfo(c.sources[t].c_str(), attr)) << c.sources[t];
            // Tokens with "float" in them carry one value per particle here; P, Cs, Os and the
            // color and normal declarations carry three.
            const bool scalar = c.tokens[t].find("float") != std::string::npos;
            // Exact comparison is intended. ScaleRadius is not called, so even the widths must
            // come back as the cache holds them.
            EXPECT_EQ(parameter.value.floats, ExpectedValues(*data, attr, scalar ? 1 : 3)) << c.tokens[t];
        }
        // Constants come after the particle attributes, so the first one sits at index
        // tokens.size().
        EXPECT_EQ(points->params[c.tokens.size()].token, "string type");
        // Released only now, because the expected values are read from the data set during the
        // comparison.
        data->release();
    }
}

}  // namespace
