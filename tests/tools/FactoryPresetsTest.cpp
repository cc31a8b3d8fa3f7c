#include "FactoryPresetBuilder.h"
#include "Preset.h"
#include "PresetManager.h"
#include "XmlBlock.h"

#include <gtest/gtest.h>
#include <cmath>

namespace
{
    const kq::Catalog& catalog()
    {
        static const auto instance = []
        {
            auto xml = juce::parseXML (juce::File (SOLAVIN2_SOURCE_DIR).getChildFile ("resources/catalog.xml"));
            return kq::Catalog::createFromXml (*xml);
        }();
        return *instance;
    }

    juce::File banksFolder() { return juce::File (SOLAVIN2_SOURCE_DIR).getChildFile ("tools/factorypresets/banks"); }

    struct Rendering
    {
        bool finite = true;
        float peak = 0.0f;
        double tailEnergy = 0.0;
    };

    // A -12 dBFS noise burst of 100 ms, then 300 ms of what the reverb leaves.
    Rendering render (Preset& preset, float rate)
    {
        preset.configure (2, rate, 2);
        const int block = 256;
        std::vector<float> inL (block), inR (block), outL (block), outR (block);
        const float* ins[] = { inL.data(), inR.data() };
        float* outs[] = { outL.data(), outR.data() };
        juce::Random random (42);
        Rendering result;

        const int settle = (int) (0.4f * rate) / block, burst = (int) (0.1f * rate) / block, tail = (int) (0.3f * rate) / block;
        for (int b = 0; b < settle + burst + tail; ++b)
        {
            const bool inBurst = b >= settle && b < settle + burst;
            for (int i = 0; i < block; ++i)
            {
                inL[(size_t) i] = inBurst ? 0.25f * (2.0f * random.nextFloat() - 1.0f) : 0.0f;
                inR[(size_t) i] = inBurst ? 0.25f * (2.0f * random.nextFloat() - 1.0f) : 0.0f;
            }
            preset.process (block, ins, outs);

            for (int i = 0; i < block; ++i)
                for (float v : { outL[(size_t) i], outR[(size_t) i] })
                {
                    result.finite = result.finite && std::isfinite (v);
                    result.peak = std::max (result.peak, std::abs (v));
                    if (b >= settle + burst)
                        result.tailEnergy += (double) v * v;
                }
        }
        return result;
    }
}

TEST (FactoryPresets, EveryPresetLoadsAndSoundsWithoutClipping)
{
    kq::PresetManager factory ("SOLAVIN 2", juce::File (SOLAVIN2_FACTORY_DATABASE));
    ASSERT_TRUE (factory.openDatabase (false));
    ASSERT_GE (factory.getNumBanks(), 7);

    int presets = 0;
    for (int b = 0; b < factory.getNumBanks(); ++b)
    {
        for (int p = 0; p < factory.getNumPresets (b); ++p)
        {
            if (factory.isPresetEmpty (b, p))
                continue;
            ++presets;
            const auto name = factory.getBankName (b) + " / " + factory.getPresetName (b, p);

            juce::MemoryBlock content;
            factory.getPresetContent (b, p, content);
            auto document = kq::readXmlBlock (content.getData(), content.getSize());
            ASSERT_NE (document, nullptr) << name;

            for (float rate : { 44100.0f, 96000.0f })
            {
                Preset preset (catalog());
                ASSERT_TRUE (preset.restoreFromXml (*document, true)) << name;
                const auto r = render (preset, rate);
                EXPECT_TRUE (r.finite) << name << " at " << rate;
                EXPECT_LT (r.peak, 1.0f) << name << " clips at " << rate;
                EXPECT_GT (r.tailEnergy, 1e-4) << name << " leaves no tail at " << rate;
            }
        }
    }
    EXPECT_GE (presets, 35);
}

TEST (FactoryPresets, BanksCoverEveryAlgorithmInFileOrder)
{
    auto files = banksFolder().findChildFiles (juce::File::findFiles, false, "*.txt");
    files.sort();

    juce::StringArray reverbs, bankNames;
    for (const auto& file : files)
    {
        factorypresets::BankSource bank;
        ASSERT_TRUE (factorypresets::parseBank (file, bank).wasOk()) << file.getFileName();
        bankNames.add (bank.name);
        for (const auto& preset : bank.presets)
            reverbs.addIfNotAlreadyThere (preset.reverb);
    }

    for (auto tag : { "TA_HALL", "TA_PLATE", "TA_ROOM", "TA_INVERSE", "TA_SPACES_SMALL", "TA_SPACES_LARGE", "TA_SOURCE_REV" })
        EXPECT_TRUE (reverbs.contains (tag)) << tag;

    kq::PresetManager factory ("SOLAVIN 2", juce::File (SOLAVIN2_FACTORY_DATABASE));
    ASSERT_TRUE (factory.openDatabase (false));
    ASSERT_EQ (factory.getNumBanks(), bankNames.size());
    for (int b = 0; b < bankNames.size(); ++b)
        EXPECT_EQ (factory.getBankName (b), bankNames[b]);
}

TEST (FactoryPresets, AuthoringMistakesFailTheBuildWithFileAndLine)
{
    struct Case
    {
        const char* text;
        const char* error;
    };
    const Case cases[] = {
        { "preset: X\n", "bad.txt:1: the file must start with" },
        { "bank: B\nTA_HALL.time = 2\n", "bad.txt:2: values must follow" },
        { "bank: B\npreset: X\nreverb: TA_HALL\nTA_HALL.tme = 2\n", "bad.txt:4: no parameter TA_HALL.tme" },
        { "bank: B\npreset: X\nreverb: TA_HALL\nTA_HALL.time = 99\n", "bad.txt:4: TA_HALL.time = 99 is outside its range" },
        { "bank: B\npreset: X\nreverb: TA_HALL\nTA_HALL.time = fast\n", "bad.txt:4: expected" },
        { "bank: B\npreset: X\nreverb: TA_HALL\nTA_HALL.wet = 50\n", "bad.txt:4: TA_HALL.wet is fixed" },
        { "bank: B\npreset: X\nreverb: TA_EQ\n", "bad.txt:2: \"X\" needs \"reverb: <algorithm tag>\"" },
    };

    const auto dir = juce::File::createTempFile ("banks");
    dir.createDirectory();
    const auto file = dir.getChildFile ("bad.txt");
    const auto database = dir.getChildFile ("factory-presets.db");

    for (const auto& c : cases)
    {
        file.replaceWithText (c.text);
        const auto result = factorypresets::buildDatabase (catalog(), { file }, database);
        EXPECT_TRUE (result.getErrorMessage().startsWith (c.error)) << result.getErrorMessage();
        EXPECT_FALSE (database.exists()); // nothing half-built is left where the installer looks
    }
    dir.deleteRecursively();
}
