// Feeds arbitrary bytes to the state reader: as an XML block when they begin
// with its magic, else as preset XML text, then loads the document as host
// state and as a stored preset. A document that loads must save and load
// again to the same bytes; anything else must be refused, never crash.
#include "model/Core.h"
#include "model/XmlBlock.h"
#include "platform/BoundedXml.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace
{
Core& fuzzedCore()
{
    static const bool environmentReady = []
    {
        const auto root = juce::File::getSpecialLocation (juce::File::tempDirectory)
                              .getChildFile ("solavin2-state-fuzz-" + juce::String ((int) getpid()));
        setenv ("SOLAVIN2_USER_DATA", root.getChildFile ("user").getFullPathName().toRawUTF8(), 1);
        setenv ("SOLAVIN2_COMMON_DATA", root.getChildFile ("common").getFullPathName().toRawUTF8(), 1);
        Core::setTooltipsAtSetUp (false); // no display here
        return true;
    }();

    // Kept to the end of the process on purpose: static destructors would run
    // after JUCE's own statics are gone.
    static auto* gui = new juce::ScopedJuceInitialiser_GUI();
    static auto* core = new Core();
    juce::ignoreUnused (environmentReady, gui);
    return *core;
}

juce::MemoryBlock saved (const Core& core)
{
    juce::MemoryBlock block;
    kq::writeXmlBlock (*core.getState (Core::hostStateMode), block);
    return block;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    auto& core = fuzzedCore();

    const auto* text = reinterpret_cast<const char*> (data);
    const bool isBlock = size >= 4 && juce::ByteOrder::littleEndianInt (data) == kq::xmlBlockMagic;

    if (! isBlock && ! juce::CharPointer_UTF8::isValidString (text, (int) size))
        return 0; // JUCE decodes only valid UTF-8 safely; the block reader checks for itself

    auto document = isBlock ? kq::readXmlBlock (data, size)
                            : solavin2::platform::parseXmlWithinDepth (juce::String::fromUTF8 (text, (int) size), kq::presetXmlMaxDepth);

    if (document == nullptr)
        return 0;

    core.setState (Core::storedPresetMode, *document);

    if (core.setState (Core::hostStateMode, *document))
    {
        const auto first = saved (core);
        auto reread = kq::readXmlBlock (first.getData(), first.getSize());

        if (reread == nullptr || ! core.setState (Core::hostStateMode, *reread))
            std::abort();

        // Both saves go to the log before the abort: a difference that needs
        // the state left by earlier inputs cannot be shown by this input alone.
        if (const auto second = saved (core); second != first)
        {
            std::fprintf (stderr, "state saved after reloading differs\n--- first\n%.*s\n--- second\n%.*s\n",
                          (int) first.getSize(), static_cast<const char*> (first.getData()),
                          (int) second.getSize(), static_cast<const char*> (second.getData()));
            std::abort();
        }
    }

    return 0;
}
