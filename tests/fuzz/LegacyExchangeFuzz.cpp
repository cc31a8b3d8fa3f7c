// Reads arbitrary bytes as a file that the preset browser imports: through
// the exchange reader (a byte order mark allowed), into the user's database,
// whose earlier-generation importer converts what has no format version, as
// "*.slv" files come in; as a preset and as a bank. Hostile files must be
// refused or stored, never crash, hang or grow memory.
#include "model/PresetExchange.h"
#include "model/SharedRes.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstddef>
#include <cstdint>
#include <unistd.h>

namespace
{
kq::PresetManager* userDatabase()
{
    static const juce::File root = []
    {
        const auto made = juce::File::getSpecialLocation (juce::File::tempDirectory)
                              .getChildFile ("solavin2-legacy-fuzz-" + juce::String ((int) getpid()));
        setenv ("SOLAVIN2_USER_DATA", made.getChildFile ("user").getFullPathName().toRawUTF8(), 1);
        setenv ("SOLAVIN2_COMMON_DATA", made.getChildFile ("common").getFullPathName().toRawUTF8(), 1);
        return made;
    }();

    // Kept to the end of the process on purpose: static destructors would run
    // after JUCE's own statics are gone.
    static auto* gui = new juce::ScopedJuceInitialiser_GUI();
    static auto* shared = SharedRes::getInstance();
    static const bool ready = shared != nullptr && shared->getUserPresetManager()->isOpen()
                              && shared->getUserPresetManager()->getLegacyPresetImporter() != nullptr
                              && (shared->getUserPresetManager()->getNumBanks() > 0
                                  || shared->getUserPresetManager()->createBank (-1, "Target"));
    juce::ignoreUnused (root, gui);
    return ready ? shared->getUserPresetManager() : nullptr;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    auto* user = userDatabase();
    if (user == nullptr)
        return 0;

    // The browser's own importer: the database's earlier-generation converter.
    static kq::PresetExchange exchange (*user, [user] (const juce::XmlElement& element, const juce::String& name)
                                        { return user->getLegacyPresetImporter()->importPreset (element, name, 0); });

    static const juce::File file = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                       .getChildFile ("solavin2-legacy-fuzz-" + juce::String ((int) getpid()) + ".slv");
    file.replaceWithData (data, size);

    juce::String problem;
    if (auto element = kq::PresetExchange::readDocument (file, &problem))
    {
        exchange.importPresetXml (0, 0, *element, "fuzz", &problem);
        user->clearPreset (0, 0);
    }

    if (auto bank = kq::PresetExchange::readDocument (file))
    {
        const int banks = user->getNumBanks();
        exchange.insertBankFromXml (-1, *bank, "fuzz");
        while (user->getNumBanks() > banks)
            user->deleteBank (user->getNumBanks() - 1);
    }
    return 0;
}
