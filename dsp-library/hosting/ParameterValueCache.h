#pragma once

#include "engine/dsp/ReverbAlgorithm.h"

#include <cstddef>
#include <vector>

// One float per row of an algorithm's parameter table (plus two spare), for
// callers that keep the last value of each parameter beside the algorithm.
// Every row starts at -1, "not known yet".
//
// Threads: build allocates; call it where allocation is allowed, never on
// the audio thread.
class ParameterValueCache
{
public:
    // Asks the algorithm for its table. A table with rows gets count + 2
    // floats, the first count of them -1; no table, or an empty one, leaves
    // the cache empty. A second call replaces the first one's values.
    // Returns the row count.
    int build (ReverbAlgorithm& algorithm);

    int getCount() const noexcept { return count; }
    float* data() noexcept { return values.empty() ? nullptr : values.data(); }
    float& operator[] (int index) noexcept { return values[(std::size_t) index]; }

private:
    std::vector<float> values;
    int count = 0;
};
