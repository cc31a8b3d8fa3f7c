/*
 * Fills the lane structure from designed filters and leaves the running to the vector kernels.
 * configure clamps the shape, and each setDesign copies one lane's coefficients. After any design
 * change the section's unity flag is checked again and its cached pair steps are marked stale, so
 * the kernels derive them again on next use. reset clears only the state and keeps the designs.
 */
#include "engine/dsp/FilterLanes.h"

#include "engine/dsp/BiquadFilter.h"
#include "engine/dsp/FirstOrderFilter.h"
#include "engine/dsp/VectorKernels.h"

void FilterLanes::configure (int lanes, int sections, const Kind* sectionKinds) noexcept
{
    // Out-of-range counts are clamped, e.g. 20 lanes become 16 and -1 becomes 0; sectionKinds must
    // hold at least the clamped section count.
    numLanes = lanes < 0 ? 0 : lanes > maxLanes ? maxLanes : lanes;
    numSections = sections < 0 ? 0 : sections > maxSections ? maxSections : sections;
    for (int s = 0; s < numSections; ++s)
    {
        kinds[s] = sectionKinds[s];
        // The lane count may have changed, so unity is checked again for every configured section.
        updateUnity (s);
    }
}

void FilterLanes::setDesign (int section, int lane, const BiquadFilter& design) noexcept
{
    const float* c = design.coefficientArray();
    for (int i = 0; i < 5; ++i)
        coefficients[section][i][lane] = c[i];
    updateUnity (section);
}

void FilterLanes::setDesign (int section, int lane, const FirstOrderFilter& design) noexcept
{
    coefficients[section][0][lane] = design.getB0();
    coefficients[section][1][lane] = design.getB1();
    // b2 and a2 are zeroed so that a unity first-order design passes the five-coefficient unity
    // test.
    coefficients[section][2][lane] = 0.0f;
    coefficients[section][3][lane] = design.getA1();
    coefficients[section][4][lane] = 0.0f;
    updateUnity (section);
}

void FilterLanes::updateUnity (int section) noexcept
{
    // With no lanes no section counts as unity; only lanes below numLanes are checked.
    bool allUnity = numLanes > 0;
    for (int lane = 0; lane < numLanes; ++lane)
    {
        const auto& c = coefficients[section];
        allUnity = allUnity && c[0][lane] == 1.0f && c[1][lane] == 0.0f && c[2][lane] == 0.0f
                   && c[3][lane] == 0.0f && c[4][lane] == 0.0f;
    }
    unity[section] = allUnity;
    pairSteps[section].kind = PairStepCache::notDerived;
    upperPairSteps[section].kind = PairStepCache::notDerived;
}

void FilterLanes::reset() noexcept
{
    for (auto& section : state)
        for (auto& values : section)
            for (auto& value : values)
                value = 0.0f;
}

void FilterLanes::process (float* const* blocks) noexcept
{
    vectorKernels().filterLanes (*this, blocks);
}
