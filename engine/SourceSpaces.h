#pragma once

// The ten modelled spaces of the source-position reverb. Delays are sample
// counts at 44.1 kHz; the source units convert them to the running rate.
//
// A tap list's last entry is its longest delay and doubles as the list's
// window length; a list with fewer taps repeats that delay with gain 0.

struct SourceSpaceTap
{
    int delay;
    float gain;
};

struct SourceSpace
{
    static constexpr int longListLength = 16;  // lists 1 (left) and 2 (right)
    static constexpr int shortListLength = 12; // lists 3 (left) and 4 (right)

    const char* name;

    float baseDirectDelay;
    float baseLeftReflection;
    float baseRightReflection;
    float directSpread;
    float reflectionShift;

    // 0: lists 1 and 2 (gain -0.42); 1: first of lists 3 and 4 (-0.42);
    // 2: second of lists 3 and 4 (+0.32).
    int diffuserDelays[3];

    float listLevelsDb[4];
    float lowColourHz;
    float highColourHz;

    int tapCounts[4]; // taps with a non-zero gain, per list

    SourceSpaceTap list1[longListLength];
    SourceSpaceTap list2[longListLength];
    SourceSpaceTap list3[shortListLength];
    SourceSpaceTap list4[shortListLength];

    // list 0..3 (lists 1 to 4)
    const SourceSpaceTap* taps (int list) const noexcept
    {
        return list == 0 ? list1 : list == 1 ? list2 : list == 2 ? list3 : list4;
    }

    static constexpr int listLength (int list) noexcept { return list < 2 ? longListLength : shortListLength; }

    int windowLength (int list) const noexcept { return taps (list)[listLength (list) - 1].delay; }
};

constexpr int numSourceSpaces = 10;

extern const SourceSpace sourceSpaces[numSourceSpaces];
