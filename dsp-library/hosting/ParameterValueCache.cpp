/*
 * Sizes one float for each row of an algorithm's parameter table, marks every row -1, and adds two
 * spare zeros at the end.
 */
#include "dsp-library/hosting/ParameterValueCache.h"

#include <algorithm>

int ParameterValueCache::build (ReverbAlgorithm& algorithm)
{
    ParameterTableInfo info;
    const ParameterDescriptor* table = algorithm.getParameterInfo (&info);

    values.clear();
    count = 0;

    if (table == nullptr || info.count <= 0)
        return 0;

    count = info.count;
    values.assign ((size_t) count + 2, 0.0f);
    std::fill (values.begin(), values.begin() + count, -1.0f);
    return count;
}
