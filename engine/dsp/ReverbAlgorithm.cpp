/*
 * Gives reverb algorithms their shared defaults: parameter setting driven by a descriptor table,
 * where the normal form passes through the user form so that both end in applyParameter, and the
 * handling of delay-line memory lent by the engine. Borrowed lines get consecutive slices of one
 * zeroed arena, each rounded up to 16 floats, and lendLineMemory walks them in the same order and
 * sizes that borrowedLineFloats counts.
 */
#include "engine/dsp/ReverbAlgorithm.h"

#include "engine/dsp/DelayLine.h"

namespace
{
    // Each line's slice starts at a 64-byte boundary.
    constexpr std::size_t sliceAlignment = 16;

    std::size_t sliceOf (const DelayLine& line) noexcept
    {
        // Rounds the size up to a multiple of 16 floats: a 1000-float line takes 1008.
        return ((std::size_t) line.getSize() + sliceAlignment - 1) / sliceAlignment * sliceAlignment;
    }
}

ReverbAlgorithm::~ReverbAlgorithm() = default;

void ReverbAlgorithm::restart()
{
    reset();
}

void ReverbAlgorithm::prepare (float, int, int) {}

const ParameterDescriptor* ReverbAlgorithm::getParameterInfo (ParameterTableInfo* info)
{
    // info is filled only when a table exists; otherwise the return is null and info is untouched.
    if (parameterTable != nullptr && info != nullptr)
    {
        info->table = parameterTable;
        info->count = parameterCount;
        info->kind = 4;
        info->flag = 1;
        info->reserved = 0;
    }
    return parameterTable;
}

float ReverbAlgorithm::setParameterNormalValue (int index, float normalValue, int convertOnly)
{
    if (parameterTable == nullptr || index < 0 || index >= parameterCount)
        return normalValue;

    const float user = parameterTable[index].normalToUser (normalValue);
    // Going through the virtual setParameterUserValue lets a derived override of it see
    // normal-value changes too.
    if (convertOnly == 0)
        setParameterUserValue (index, user, 0);
    return user;
}

float ReverbAlgorithm::setParameterUserValue (int index, float userValue, int queryOnly)
{
    if (parameterTable == nullptr || index < 0 || index >= parameterCount)
        return -1.0f;

    // userToNormal takes the user value by address, so the value applied is the one it leaves
    // there.
    const float normal = parameterTable[index].userToNormal (&userValue);
    if (queryOnly == 0)
        applyParameter (index, userValue, normal);
    return normal;
}

void ReverbAlgorithm::applyParameter (int, float, float) {}

void ReverbAlgorithm::setTempo (float) {}

float ReverbAlgorithm::getMeterLevel (int) { return 0.0f; }

void ReverbAlgorithm::setActive (int flag)
{
    // Without this check a repeated 0 would reset an already silent algorithm again.
    if (flag == active)
        return;

    active = flag;
    if (flag == 0)
        reset();
}

int ReverbAlgorithm::findParameter (const char* name) const noexcept
{
    return findParameterIndex (parameterTable, parameterCount, name);
}

void ReverbAlgorithm::setBorrowedLines (std::vector<DelayLine*> lines)
{
    borrowedLines = std::move (lines);
}

std::size_t ReverbAlgorithm::borrowedLineFloats() const noexcept
{
    std::size_t total = 0;
    for (const auto* line : borrowedLines)
        total += sliceOf (*line);
    return total;
}

void ReverbAlgorithm::lendLineMemory (float* zeroed) noexcept
{
    for (auto* line : borrowedLines)
    {
        line->lend (zeroed);
        zeroed += sliceOf (*line);
    }
}

void ReverbAlgorithm::prefetch (int samples) noexcept
{
    for (const auto* line : borrowedLines)
        line->prefetch (samples);
}

void ReverbAlgorithm::takeBackLineMemory() noexcept
{
    for (auto* line : borrowedLines)
        line->takeBack();
}
