// Opens arbitrary bytes as a preset database file and walks every query and
// a few edits: a damaged file must be refused or answered, never crash.
#include "model/presets/PresetManager.h"

#include <cstdint>
#include <cstddef>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    // The path is static and is rewritten on every input. The process id keeps parallel fuzzing
    // processes from sharing one database file.
    static const juce::File file = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                       .getChildFile ("solavin2-fuzz-" + juce::String ((int) getpid()) + ".db");
    file.replaceWithData (data, size);

    // The read-only pass comes first, so its queries see the input bytes before the writable
    // pass's edits change the file.
    for (const bool writable : { false, true })
    {
        kq::PresetManager manager ("SOLAVIN 2", file);
        if (! manager.openDatabase (writable))
            continue;

        const int banks = manager.getNumBanks();
        // The indices run one past each end, from -1 to the count, so out-of-range lookups are
        // exercised as well. Their results are discarded, because only a crash counts.
        for (int b = -1; b <= banks; ++b)
        {
            manager.getBankId (b);
            manager.getBankName (b);
            manager.isBankEmpty (b);
            for (int p = -1; p <= manager.getNumPresets (b); ++p)
            {
                manager.getPresetName (b, p);
                int foundBank = 0, foundPreset = 0;
                // The id from the lookup goes straight back in, including ids for out-of-range
                // slots.
                manager.findPreset (manager.getPresetId (b, p), foundBank, foundPreset);
                juce::MemoryBlock content;
                if (! manager.isPresetEmpty (b, p))
                    manager.getPresetContent (b, p, content);
            }
        }

        if (writable && banks > 0)
        {
            // The edits run only when the file opened writable and reports a bank. At most the
            // first 64 input bytes become the content.
            manager.setPresetContent (0, 1, juce::MemoryBlock (data, size < 64 ? size : 64));
            manager.renamePreset (0, 1, "fuzz");
            manager.createBank (-1, "fuzz");
            manager.deleteBank (0);
        }
    }
    return 0;
}
