// Feeds arbitrary bytes to the state reader: as an XML block when they begin
// with its magic, else as preset XML text, then loads the document as host
// state and as a stored preset. A document that loads must save and load
// again to the same bytes; anything else must be refused, never crash.
#include "Core.h"
#include "XmlBlock.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstddef>
#include <cstdint>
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

    static juce::ScopedJuceInitialiser_GUI gui;
    static Core core;
    juce::ignoreUnused (environmentReady);
    return core;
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

    auto document = size >= 4 && juce::ByteOrder::littleEndianInt (data) == kq::xmlBlockMagic
                        ? kq::readXmlBlock (data, size)
                        : juce::parseXML (juce::String::fromUTF8 (reinterpret_cast<const char*> (data), (int) size));

    if (document == nullptr)
        return 0;

    core.setState (Core::storedPresetMode, *document);

    if (core.setState (Core::hostStateMode, *document))
    {
        const auto first = saved (core);
        auto reread = kq::readXmlBlock (first.getData(), first.getSize());

        if (reread == nullptr || ! core.setState (Core::hostStateMode, *reread) || saved (core) != first)
            std::abort();
    }

    return 0;
}
