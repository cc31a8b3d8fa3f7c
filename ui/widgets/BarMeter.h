#pragma once

#include "ui/widgets/EditorLayout.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace kq
{
// A level meter drawn from two pictures, all segments off and all on, of
// which it shows the lit part filling upwards from a base line, with a clip
// lamp at the top that lights while the level is at 1. Falls at a set rate.
// The pictures belong to the caller and must outlive the meter.
//
// Message thread only.
class BarMeter : public juce::Component,
                 public juce::SettableTooltipClient
{
public:
    // Milliseconds of a monotonic clock; the meter measures its fall with it.
    using Clock = std::function<juce::int64()>;

    // The segments as the meter pictures are drawn.
    static constexpr int segmentCount = solavin2::layout::meterSegmentCount;        // 31
    static constexpr int firstSegmentSize = solavin2::layout::meterSegmentSize;     // 5
    static constexpr int segmentStep = solavin2::layout::meterSegmentStep;          // 6
    static constexpr int baseLine = solavin2::layout::meterBaseLine;                // 201
    static constexpr int clipPosition = solavin2::layout::meterClipPosition;        // 15
    static constexpr int clipSize = solavin2::layout::meterClipSize;                // 10

    BarMeter (const juce::String& componentName, const juce::Image* offPicture, const juce::Image* onPicture,
              Clock clock = {});
    ~BarMeter() override;

    // Level units per second; 0 (the start) follows the input at once.
    void setDecayRate (float unitsPerSecond) noexcept { decayRate = unitsPerSecond; }

    // Takes a new input level (0..1; above 1 counts as 1 and lights the clip
    // lamp). The shown level falls by the elapsed time times the decay rate
    // and jumps up to any higher input. Returns whether the picture changed
    // (and so was repainted).
    bool setLevel (float newLevel);

    float getLevel() const noexcept { return level; }
    int getLitSegments() const noexcept { return litSegments; }

    // Segments lit at a level: the nearest whole number of 31 x level,
    // halves to the even neighbour.
    static int litSegmentsFor (float level) noexcept;

    // Pixels from the base line upwards that n lit segments cover.
    static int litExtent (int lit) noexcept { return lit > 0 ? (lit - 1) * segmentStep + firstSegmentSize : 0; }

    void paint (juce::Graphics&) override;

private:
    const juce::Image* const offPicture;
    const juce::Image* const onPicture;
    float level = 0.0f;
    int litSegments = 0;
    float decayRate = 0.0f;
    const Clock clock;
    juce::int64 lastUpdate;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BarMeter)
};
} // namespace kq
