// Replication: every partition of the merged table becomes a copy of the first.
#include "mtf_attrMap.h"
#include "mtf_trace.h"

#include <algorithm>
#include <cstring>

using mtf_trace::log;

void mtf_attrMap::Replicate()
{
    if (NumPartitions() <= 1)
        return;
    log("Replicate");
    const int firstSize = _PartitionSizes[0];
    for (int i = 0; i < _NumAttributes; ++i) {
        const Partio::ParticleAttribute& attr = _Attributes[i];
        if (attr.type == Partio::INDEXEDSTR)
            continue;
        auto stored = _ParticleData.find(_RI_Names[i]);
        if (stored == _ParticleData.end())
            continue;
        log("Replicate RI_Name");
        log("Replicate attr.count", attr.count);
        const size_t c = size_t(attr.count);
        float* array = stored->second.get();
        const float* source = array;
        for (int j = 0; j < NumPartitions(); ++j) {
            log("Replicate _PartitionSizes[part]", _PartitionSizes[j]);
            if (j == 0)
                continue;
            float* dest = array + c * size_t(_PartitionOffsets[j]);
            // The partition takes the leading particles of the table; all
            // partitions of the first one's size take exactly the first.
            if (_PartitionSizes[j] <= _PartitionOffsets[j]) {
                std::memcpy(dest, source, c * size_t(_PartitionSizes[j]) * sizeof(float));
                continue;
            }
            // A partition larger than all before it together would overlap
            // its own source: it is filled with the first partition's
            // particles over again instead.
            if (firstSize <= 0)
                continue;
            for (int done = 0; done < _PartitionSizes[j];) {
                const int chunk = std::min(firstSize, _PartitionSizes[j] - done);
                std::memcpy(dest + c * size_t(done), source, c * size_t(chunk) * sizeof(float));
                done += chunk;
            }
        }
    }
}
