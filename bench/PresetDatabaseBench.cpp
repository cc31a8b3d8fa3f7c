// Opening a user preset database of 20 full banks and reading every preset's
// content, as the browser does when a user pages through a library; the
// figure to quote is the time per preset ("per_preset").
#include "model/presets/PresetManager.h"

#include <benchmark/benchmark.h>

namespace
{
    // 20 banks of 128 give 2560 presets, the count that per_preset divides by.
    constexpr int numBanks = 20;
    constexpr int presetsPerBank = 128;

    // A preset block is a few kilobytes of XML.
    juce::MemoryBlock presetContent (int i)
    {
        juce::String xml ("<preset version=\"1\" reverb=\"TA_HALL\">");
        // Each of the 138 values depends on the preset's index i, so no two presets have the same
        // content.
        for (int p = 0; p < 138; ++p)
            xml << "<parameter name=\"p" << p << "\" user_value=\"" << (i * 0.001 + p) << "\"/>";
        xml << "</preset>";
        return juce::MemoryBlock (xml.toRawUTF8(), xml.getNumBytesAsUTF8());
    }

    const juce::File& libraryFile()
    {
        // Built once per process on first use. Any earlier file is deleted first, so every run
        // reads the same library.
        static const juce::File file = []
        {
            auto f = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("solavin2-bench-presets.db");
            f.deleteFile();
            kq::PresetManager::createDatabase (f);

            kq::PresetManager manager ("SOLAVIN 2", f);
            manager.openDatabase (true);
            for (int b = 0; b < numBanks; ++b)
            {
                std::vector<kq::PresetManager::SlotContent> slots;
                for (int p = 0; p < presetsPerBank; ++p)
                    slots.push_back ({ p, "Preset " + juce::String (p), 0, presetContent (b * presetsPerBank + p) });
                manager.insertBank (-1, "Bank " + juce::String (b), slots);
            }
            return f;
        }();
        return file;
    }
}

static void BM_OpenAndReadEveryPreset (benchmark::State& state)
{
    const auto& file = libraryFile();
    size_t bytes = 0;

    for (auto _ : state)
    {
        kq::PresetManager manager ("SOLAVIN 2", file);
        manager.openDatabase (false);
        // Banks come from the database, while slots per bank come from the constant used to fill
        // it.
        for (int b = 0; b < manager.getNumBanks(); ++b)
        {
            for (int p = 0; p < presetsPerBank; ++p)
            {
                juce::MemoryBlock content;
                manager.getPresetContent (b, p, content);
                bytes += content.getSize();
            }
        }
    }

    // Keeps the reads from being optimized away.
    benchmark::DoNotOptimize (bytes);
    // The 2560 presets are multiplied by the iterations, divided by time, then inverted, giving
    // seconds per preset: 128 ms per pass gives 50 µs.
    state.counters["per_preset"] = benchmark::Counter ((double) (numBanks * presetsPerBank),
                                                       benchmark::Counter::kIsIterationInvariantRate
                                                           | benchmark::Counter::kInvert);
}
BENCHMARK (BM_OpenAndReadEveryPreset)->Unit (benchmark::kMillisecond);

static void BM_OpenDatabase (benchmark::State& state)
{
    const auto& file = libraryFile();
    for (auto _ : state)
    {
        kq::PresetManager manager ("SOLAVIN 2", file);
        // Measures the open alone, with no preset read.
        benchmark::DoNotOptimize (manager.openDatabase (false));
    }
}
BENCHMARK (BM_OpenDatabase)->Unit (benchmark::kMillisecond);
