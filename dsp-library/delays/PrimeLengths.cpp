/*
 * Finds odd lengths with none of the 24 small odd primes as a factor, by trial division while
 * stepping up by two.
 */
#include "dsp-library/delays/PrimeLengths.h"

namespace
{
    constexpr int searchLimit = 10000;
}

const int smallPrimes[24] = { 3, 5, 7, 11, 13, 17, 19, 23, 29, 31, 37, 41, 43, 47,
                              53, 59, 61, 67, 71, 73, 79, 83, 89, 97 };

int hasSmallPrimeFactor (int n) noexcept
{
    for (int p : smallPrimes)
        if (n % p == 0)
            return 1;
    return 0;
}

int nextCoprimeLength (int n) noexcept
{
    if (n <= 1)
        return 1;

    // Any n from 2 to 101 gives 101, because every small prime counts as having a factor of
    // itself.
    int length = n | 1;
    while (length < searchLimit && hasSmallPrimeFactor (length) != 0)
        length += 2;
    return length;
}
