// Reads arbitrary bytes as an exchange document (a "*.ksp" or "*.ksb" file,
// the clipboard) and takes it into a database as a preset and as a bank:
// hostile text must be refused or stored, never crash, hang or grow memory.
#include "model/PresetExchange.h"

#include <cstddef>
#include <cstdint>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    static const juce::File file = []
    {
        auto f = juce::File::getSpecialLocation (juce::File::tempDirectory)
                     .getChildFile ("solavin2-exchange-fuzz-" + juce::String ((int) getpid()) + ".db");
        f.deleteFile();
        kq::PresetManager::createDatabase (f);
        return f;
    }();
    static kq::PresetManager manager ("SOLAVIN 2", file);
    static const bool opened = manager.openDatabase (true) && manager.createBank (-1, "Target");
    static kq::PresetExchange exchange (manager, kq::PresetExchange::unavailableImporter());
    if (! opened)
        return 0;

    // As a file is read: bytes that are not UTF-8 never become text.
    const auto* bytes = reinterpret_cast<const char*> (data);
    if (! juce::CharPointer_UTF8::isValidString (bytes, (int) size))
        return 0;
    const auto text = juce::String::fromUTF8 (bytes, (int) size);
    if (auto element = kq::PresetExchange::parseDocument (text))
    {
        exchange.importPresetXml (0, 0, *element, "fuzz");
        manager.clearPreset (0, 0);

        if (auto bank = kq::PresetExchange::parseDocument (text))
        {
            bool inserted = false;
            exchange.insertBankFromXml (-1, *bank, {}, &inserted);
            if (inserted)
                manager.deleteBank (manager.getNumBanks() - 1);
            exchange.replaceBankFromXml (0, *bank);
        }
    }
    return 0;
}
