/*
 * Checks the factory preset database and the bank text files it is built from. Each test opens the
 * database through kq::PresetManager, decodes a preset's XML with kq::readXmlBlock, loads it into
 * a Preset and renders audio in 256-sample stereo blocks. Every Preset shares one kq::Catalog,
 * parsed from resources/catalog.xml on first use. Separate cases check that the bank sources cover
 * every algorithm and reject authoring errors. Others check that switching presets does not click,
 * that source presets pass the dry signal straight through, and that halls keep their low octaves.
 */
#include "tests/support/ClickMeasure.h"
#include "tools/factorypresets/FactoryPresetBuilder.h"
#include "model/Preset.h"
#include "model/presets/PresetManager.h"
#include "model/XmlBlock.h"

#include <gtest/gtest.h>
#include <cmath>

namespace
{
    // Parses the catalog once per test process, on the first call, and hands every later caller
    // that same instance.
    const kq::Catalog& catalog()
    {
        static const auto instance = []
        {
            auto xml = juce::parseXML (juce::File (SOLAVIN2_SOURCE_DIR).getChildFile ("resources/catalog.xml"));
            // The parse result is dereferenced without a check, so a missing or malformed
            // catalog.xml stops the whole test run rather than failing one test.
            return kq::Catalog::createFromXml (*xml);
        }();
        return *instance;
    }

    juce::File banksFolder() { return juce::File (SOLAVIN2_SOURCE_DIR).getChildFile ("tools/factorypresets/banks"); }

    // Measurements from one render; the fields start so that any real output can only lower finite
    // or raise peak and tailEnergy.
    struct Rendering
    {
        // Stays false from the first NaN or infinite sample on, in either channel.
        bool finite = true;
        // Largest absolute sample over both channels and every block, the silent settle period
        // included.
        float peak = 0.0f;
        // Sum of squared samples of both channels, taken only in the blocks after the burst.
        double tailEnergy = 0.0;
    };

    // A -12 dBFS noise burst of 100 ms, then 300 ms of what the reverb leaves.
    Rendering render (Preset& preset, float rate)
    {
        // Configured before any block is processed; the same 2-in, 2-out layout and block size are
        // used by every render here.
        preset.configure (2, rate, 2);
        const int block = 256;
        std::vector<float> inL (block), inR (block), outL (block), outR (block);
        const float* ins[] = { inL.data(), inR.data() };
        float* outs[] = { outL.data(), outR.data() };
        juce::Random random (42);
        Rendering result;

        // Lengths are whole blocks, rounded down: at 44100 Hz, 17640 / 256 gives 68 blocks of
        // silence, 4410 / 256 gives 17 of burst, and 13230 / 256 gives 51 of tail. The 0.4 s of
        // silence comes first so that the preset's smoothing settles before the burst.
        const int settle = (int) (0.4f * rate) / block, burst = (int) (0.1f * rate) / block, tail = (int) (0.3f * rate) / block;
        for (int b = 0; b < settle + burst + tail; ++b)
        {
            const bool inBurst = b >= settle && b < settle + burst;
            for (int i = 0; i < block; ++i)
            {
                // A fixed seed (42) makes every preset hear the same noise, so results are
                // comparable and repeatable; the 0.25 scale gives a peak of ±0.25.
                inL[(size_t) i] = inBurst ? 0.25f * (2.0f * random.nextFloat() - 1.0f) : 0.0f;
                inR[(size_t) i] = inBurst ? 0.25f * (2.0f * random.nextFloat() - 1.0f) : 0.0f;
            }
            preset.process (block, ins, outs);

            for (int i = 0; i < block; ++i)
                for (float v : { outL[(size_t) i], outR[(size_t) i] })
                {
                    result.finite = result.finite && std::isfinite (v);
                    result.peak = std::max (result.peak, std::abs (v));
                    // The tail begins right after the last burst block, so tailEnergy measures
                    // only what the reverb sustains after its input stops.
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
    // False opens the database read-only; a failure ends the test, because nothing below can run
    // without it.
    ASSERT_TRUE (factory.openDatabase (false));
    ASSERT_GE (factory.getNumBanks(), 7);

    int presets = 0;
    for (int b = 0; b < factory.getNumBanks(); ++b)
    {
        for (int p = 0; p < factory.getNumPresets (b); ++p)
        {
            // Empty slots are skipped, so banks can have gaps without failing the count at the
            // end.
            if (factory.isPresetEmpty (b, p))
                continue;
            ++presets;
            const auto name = factory.getBankName (b) + " / " + factory.getPresetName (b, p);

            juce::MemoryBlock content;
            factory.getPresetContent (b, p, content);
            auto document = kq::readXmlBlock (content.getData(), content.getSize());
            ASSERT_NE (document, nullptr) << name;

            // Each rate gets a fresh Preset, so the 96 kHz render carries no state over from the
            // 44.1 kHz one.
            for (float rate : { 44100.0f, 96000.0f })
            {
                Preset preset (catalog());
                // numSkipped counts stored values the loader could not use. A preset can apply and
                // still drop some of them, which is why both are checked.
                const auto loaded = preset.restoreFromXml (*document, true);
                ASSERT_TRUE (loaded.applied) << name;
                EXPECT_EQ (loaded.numSkipped, 0) << name << " has a value this version cannot read";
                const auto r = render (preset, rate);
                EXPECT_TRUE (r.finite) << name << " at " << rate;
                EXPECT_LT (r.peak, 1.0f) << name << " clips at " << rate;
                // A tail energy of 1e-4 or less over both channels counts as silence, which
                // catches presets whose wet path is off or decays at once.
                EXPECT_GT (r.tailEnergy, 1e-4) << name << " leaves no tail at " << rate;
            }
        }
    }
    EXPECT_GE (presets, 35);
}

TEST (FactoryPresets, BanksCoverEveryAlgorithmInFileOrder)
{
    auto files = banksFolder().findChildFiles (juce::File::findFiles, false, "*.txt");
    // Sorting by file name fixes the order the banks are expected to take in the database, which
    // the loop at the end compares.
    files.sort();

    juce::StringArray reverbs, bankNames;
    for (const auto& file : files)
    {
        solavin2::factorypresets::BankSource bank;
        // Every bank file must parse. Bank names are collected in file order and reverb tags only
        // once, since addIfNotAlreadyThere skips duplicates.
        ASSERT_TRUE (solavin2::factorypresets::parseBank (file, bank).wasOk()) << file.getFileName();
        bankNames.add (bank.name);
        for (const auto& preset : bank.presets)
            reverbs.addIfNotAlreadyThere (preset.reverb);
    }

    for (auto tag : { "TA_HALL", "TA_PLATE", "TA_ROOM", "TA_INVERSE", "TA_SPACES_SMALL", "TA_SPACES_LARGE", "TA_SOURCE_REV" })
        EXPECT_TRUE (reverbs.contains (tag)) << tag;

    kq::PresetManager factory ("SOLAVIN 2", juce::File (SOLAVIN2_FACTORY_DATABASE));
    ASSERT_TRUE (factory.openDatabase (false));
    // The built database must hold exactly one bank per source file, with names in the same order
    // as the sorted files.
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
    // Each error message is matched by prefix only, so it must begin with the file name and the
    // offending line number; text after the expected part is free.
    const Case cases[] = {
        { "preset: X\n", "bad.txt:1: the file must start with" },
        { "bank: B\nTA_HALL.time = 2\n", "bad.txt:2: values must follow" },
        { "bank: B\npreset: X\nreverb: TA_HALL\nTA_HALL.tme = 2\n", "bad.txt:4: no parameter TA_HALL.tme" },
        { "bank: B\npreset: X\nreverb: TA_HALL\nTA_HALL.time = 99\n", "bad.txt:4: TA_HALL.time = 99 is outside its range" },
        { "bank: B\npreset: X\nreverb: TA_HALL\nTA_HALL.time = fast\n", "bad.txt:4: expected" },
        { "bank: B\npreset: X\nreverb: TA_HALL\nTA_HALL.wet = 50\n", "bad.txt:4: TA_HALL.wet is fixed" },
        { "bank: B\npreset: X\nreverb: TA_EQ\n", "bad.txt:2: \"X\" needs \"reverb: <algorithm tag>\"" },
        // A name that names an early pattern or a space must use it; the longest label named wins.
        { "bank: B\npreset: Slap Close\nreverb: TA_SPACES_SMALL\nTA_SPACES_SMALL.ely_type = 0\n",
          "bad.txt:2: \"Slap Close\" names the Early Type \"Slap Close\" (23) but uses \"Venue\" (0)" },
        { "bank: B\npreset: Old church nave\nreverb: TA_SPACES_LARGE\nTA_SPACES_LARGE.ely_type = 28\n",
          "bad.txt:2: \"Old church nave\" names the Early Type \"Church\" (32) but uses \"Near\" (28)" },
        { "bank: B\npreset: Vocal Booth\nreverb: TA_SPACES_SMALL\n",
          "bad.txt:2: \"Vocal Booth\" names the Space \"Booth\" (2) but uses \"Studio\" (0)" },
        { "bank: B\npreset: My Concert Hall\nreverb: TA_SOURCE_REV\nTA_SOURCE_REV.rev_space = 9\n",
          "bad.txt:2: \"My Concert Hall\" names the Space \"Concert Hall\" (4) but uses \"Venice Hall\" (9)" },
    };

    // createTempFile only picks an unused name; createDirectory makes it, and every case writes
    // into that one folder.
    const auto dir = juce::File::createTempFile ("banks");
    dir.createDirectory();
    const auto file = dir.getChildFile ("bad.txt");
    const auto database = dir.getChildFile ("factory-presets.db");

    // All failing cases run before any successful build, so the exists check below cannot see a
    // database left by a passing case.
    for (const auto& c : cases)
    {
        file.replaceWithText (c.text);
        const auto result = solavin2::factorypresets::buildDatabase (catalog(), { file }, database);
        EXPECT_TRUE (result.getErrorMessage().startsWith (c.error)) << result.getErrorMessage();
        EXPECT_FALSE (database.exists()); // nothing half-built is left where the installer looks
    }

    // Names that only contain a label's letters, or name it and use it, pass.
    for (const char* text : { "bank: B\npreset: Churches\nreverb: TA_SPACES_LARGE\n",
                              "bank: B\npreset: Slap Close\nreverb: TA_SPACES_SMALL\nTA_SPACES_SMALL.ely_type = 23\n" })
    {
        file.replaceWithText (text);
        EXPECT_TRUE (solavin2::factorypresets::buildDatabase (catalog(), { file }, database).wasOk()) << text;
        // Removed after each passing build so the next build writes a new file rather than meeting
        // an existing one.
        database.deleteFile();
    }
    dir.deleteRecursively();
}

namespace
{
    // The loudest preset change found so far, named by the presets loaded before and after it.
    struct Transition
    {
        juce::String from, to;
        // Starts at -240 dB so the first measured transition always replaces it; with one preset
        // in a bank no transition exists and this value is returned with empty names.
        double decibels = -240.0;
    };

    // Loads the bank's presets one after another into one instance fed with a
    // low sine, so that every ordered pair of presets is passed through once,
    // and returns the loudest thing above 3 kHz that a load left behind.
    Transition worstPresetSwitch (kq::PresetManager& factory, int bank, float rate)
    {
        std::vector<std::unique_ptr<juce::XmlElement>> documents;
        juce::StringArray names;
        for (int p = 0; p < factory.getNumPresets (bank); ++p)
        {
            if (factory.isPresetEmpty (bank, p))
                continue;
            juce::MemoryBlock content;
            factory.getPresetContent (bank, p, content);
            // Documents and names are pushed together, so an index into order selects both the XML
            // and the name of the same preset.
            documents.push_back (kq::readXmlBlock (content.getData(), content.getSize()));
            names.add (factory.getPresetName (bank, p));
        }

        // Builds a walk that returns to preset i between its later neighbours. With three presets
        // it is 0,1,0,2,0,1,2,1,2, and the check on order.back() avoids loading the same preset
        // twice in a row.
        std::vector<int> order { 0 };
        const int n = (int) documents.size();
        for (int i = 0; i < n; ++i)
        {
            if (order.back() != i)
                order.push_back (i);
            for (int j = i + 1; j < n; ++j)
            {
                order.push_back (j);
                order.push_back (i);
            }
        }

        Preset preset (catalog());
        preset.configure (2, rate, 2);
        // One detector per output channel, so the worst of left and right can be taken for each
        // load.
        clickmeasure::HighFrequencyPeak hf[2] { clickmeasure::HighFrequencyPeak (rate), clickmeasure::HighFrequencyPeak (rate) };

        const int block = 256;
        std::vector<float> inL (block), inR (block), outL (block), outR (block);
        const float* ins[] = { inL.data(), inR.data() };
        float* outs[] = { outL.data(), outR.data() };
        // Counts samples across every load, so the input sine keeps its phase through each preset
        // change and any high-frequency energy must come from the load, not from a jump in the
        // input.
        int sample = 0;

        Transition worst;
        for (size_t k = 0; k < order.size(); ++k)
        {
            // The same Preset object is reloaded while audio keeps running, which is the situation
            // a click would come from.
            preset.restoreFromXml (*documents[(size_t) order[k]], false);
            hf[0].resetPeak();
            hf[1].resetPeak();

            // Each preset plays for 0.45 s in whole blocks: 19845 / 256 gives 77 blocks at 44100
            // Hz.
            const int blocks = (int) (0.45f * rate) / block;
            for (int b = 0; b < blocks; ++b)
            {
                for (int i = 0; i < block; ++i)
                {
                    inL[(size_t) i] = clickmeasure::softSine (sample + i, rate, 220.0);
                    inR[(size_t) i] = clickmeasure::softSine (sample + i, rate, 330.0);
                }
                sample += block;
                preset.process (block, ins, outs);
                for (int i = 0; i < block; ++i)
                {
                    // The flag is false only while the first preset plays; that load has no
                    // predecessor, and its result is skipped below anyway.
                    hf[0].push (outL[(size_t) i], k > 0);
                    hf[1].push (outR[(size_t) i], k > 0);
                }
            }

            if (k == 0)
                continue;
            // order[k - 1] is the preset that was replaced, so the transition is named by the pair
            // that produced the peak.
            Transition t { names[order[k - 1]], names[order[k]],
                           std::max (hf[0].peakDecibels(), hf[1].peakDecibels()) };
            if (t.decibels > worst.decibels)
                worst = t;
        }
        return worst;
    }
}

// Loading a preset while audio runs never clicks, whatever it changes (a
// network's size, Shape, an early pattern, the EQ, the gate, the algorithm):
// nothing above 3 kHz that a low sine does not explain reaches -60 dBFS.
TEST (FactoryPresets, SwitchingPresetsOfABankLeavesNoClick)
{
    kq::PresetManager factory ("SOLAVIN 2", juce::File (SOLAVIN2_FACTORY_DATABASE));
    ASSERT_TRUE (factory.openDatabase (false));

    for (float rate : { 44100.0f, 96000.0f })
        for (int b = 0; b < factory.getNumBanks(); ++b)
        {
            const auto worst = worstPresetSwitch (factory, b, rate);
            // Each bank is walked separately at both rates; the message names the worst pair so a
            // failure points at a particular switch.
            EXPECT_LT (worst.decibels, -60.0) << factory.getBankName (b) << " at " << rate << ": " << worst.from << " -> " << worst.to;
        }
}

namespace
{
    // Collects the name and decoded XML of every non-empty factory preset whose reverb attribute
    // equals the given tag, across all banks in database order.
    std::vector<std::pair<juce::String, std::unique_ptr<juce::XmlElement>>> presetsOf (kq::PresetManager& factory, const juce::String& reverb)
    {
        std::vector<std::pair<juce::String, std::unique_ptr<juce::XmlElement>>> found;
        for (int b = 0; b < factory.getNumBanks(); ++b)
            for (int p = 0; p < factory.getNumPresets (b); ++p)
            {
                if (factory.isPresetEmpty (b, p))
                    continue;
                juce::MemoryBlock content;
                factory.getPresetContent (b, p, content);
                auto document = kq::readXmlBlock (content.getData(), content.getSize());
                // Presets whose content does not decode are skipped here, not reported as
                // failures.
                if (document != nullptr && document->getStringAttribute ("reverb") == reverb)
                    found.emplace_back (factory.getPresetName (b, p), std::move (document));
            }
        return found;
    }
}

// The source reverb places the dry signal by its sources' Radial. Every
// factory source preset keeps the left input left and the right input right,
// each at its own level.
TEST (FactoryPresets, SourcePresetsKeepTheDrySignalsImageAndLevel)
{
    kq::PresetManager factory ("SOLAVIN 2", juce::File (SOLAVIN2_FACTORY_DATABASE));
    ASSERT_TRUE (factory.openDatabase (false));
    const auto presets = presetsOf (factory, "TA_SOURCE_REV");
    ASSERT_GE (presets.size(), 4u);

    for (const auto& [name, document] : presets)
    {
        Preset preset (catalog());
        // Switches the wet path off so the outputs hold only the dry signal whose placement is
        // being checked.
        preset.setParameterBoolValue ("wet_power", 0, false); // the dry signal alone
        ASSERT_TRUE (preset.restoreFromXml (*document, false).applied) << name;
        // Configured after the preset is restored; the sine below is 0.03 rad per sample, about
        // 210 Hz at 44100 Hz.
        preset.configure (2, 44100.0f, 2);

        const int block = 256;
        std::vector<float> inL (block), inR (block), outL (block), outR (block);
        const float* ins[] = { inL.data(), inR.data() };
        float* outs[] = { outL.data(), outR.data() };
        for (int side = 0; side < 2; ++side)
        {
            // 100 blocks, 25600 samples, let smoothing settle, and only the final block, which is
            // still in the buffers, is compared.
            for (int b = 0; b < 100; ++b)
            {
                for (int i = 0; i < block; ++i)
                {
                    const float x = 0.5f * std::sin (0.03f * (float) (b * block + i));
                    inL[(size_t) i] = side == 0 ? x : 0.0f;
                    inR[(size_t) i] = side == 1 ? x : 0.0f;
                }
                preset.process (block, ins, outs);
            }
            const auto& in = side == 0 ? inL : inR;
            const auto& same = side == 0 ? outL : outR;
            const auto& other = side == 0 ? outR : outL;
            for (int i = 0; i < block; ++i)
            {
                // The driven side must match its input within 1e-4 and the other side must stay
                // silent, so any pan or gain change in the dry path fails.
                ASSERT_NEAR (same[(size_t) i], in[(size_t) i], 1e-4f) << name << " side " << side;
                ASSERT_NEAR (other[(size_t) i], 0.0f, 1e-4f) << name << " side " << side;
            }
        }
    }
}

namespace
{
    // Energy of x through a one-octave band-pass at centre Hz.
    double octaveEnergy (const std::vector<float>& x, double centre, double rate)
    {
        // A biquad band-pass with 0 dB peak gain and one octave of bandwidth (the 1.0 factor)
        // centred at centre Hz.
        const double w = 2.0 * clickmeasure::pi * centre / rate;
        const double alpha = std::sin (w) * std::sinh (std::log (2.0) / 2.0 * 1.0 * w / std::sin (w));
        const double a0 = 1.0 + alpha;
        const double b0 = alpha / a0, b2 = -alpha / a0, a1 = -2.0 * std::cos (w) / a0, a2 = (1.0 - alpha) / a0;
        double z1 = 0, z2 = 0, energy = 0;
        for (float v : x)
        {
            // Transposed direct form II; b1 is zero, so the input feeds z1 only through b2 via z2.
            const double y = b0 * v + z1;
            z1 = -a1 * y + z2;
            z2 = b2 * v - a2 * y;
            // An unnormalised sum of squares: the callers only take ratios of energies from
            // signals of the same length, so the length cancels.
            energy += y * y;
        }
        return energy;
    }
}

// Every factory hall sets a Low Cut that leaves its low end: its response's
// 125 Hz octave is within 5 dB of its 1 kHz octave (with the default Low Cut
// every hall was 7 to 9 dB down there).
TEST (FactoryPresets, HallPresetsKeepTheirLowEnd)
{
    kq::PresetManager factory ("SOLAVIN 2", juce::File (SOLAVIN2_FACTORY_DATABASE));
    ASSERT_TRUE (factory.openDatabase (false));
    const auto presets = presetsOf (factory, "TA_HALL");
    ASSERT_GE (presets.size(), 6u);

    for (const auto& [name, document] : presets)
    {
        Preset preset (catalog());
        // Switches the dry path off so the output is the reverb alone.
        preset.setParameterBoolValue ("dry_power", 0, false); // the reverb alone
        ASSERT_TRUE (preset.restoreFromXml (*document, false).applied) << name;
        const float rate = 44100.0f;
        preset.configure (2, rate, 2);

        const int block = 256;
        std::vector<float> inL (block), inR (block), outL (block), outR (block), tail, noise;
        const float* ins[] = { inL.data(), inR.data() };
        float* outs[] = { outL.data(), outR.data() };
        juce::Random random (7);
        // At 44100 Hz this is 68 blocks of silence, 86 blocks of noise, then 172 blocks of tail,
        // 326 blocks in all.
        const int settle = (int) (0.4f * rate) / block, burst = (int) (0.5f * rate) / block, total = settle + burst + (int) (1.0f * rate) / block;
        for (int b = 0; b < total; ++b)
        {
            for (int i = 0; i < block; ++i)
                inL[(size_t) i] = inR[(size_t) i] = b >= settle && b < settle + burst ? 0.1f * (2.0f * random.nextFloat() - 1.0f) : 0.0f;
            preset.process (block, ins, outs);
            // Output and input are both recorded from the first noise block on, so the two
            // collected signals line up and span the burst and the tail.
            if (b >= settle)
            {
                tail.insert (tail.end(), outL.begin(), outL.end());
                noise.insert (noise.end(), inL.begin(), inL.end());
            }
        }

        // The hall's response: the octaves of the output against those of the input.
        const auto ratio = [rate] (const std::vector<float>& x) { return octaveEnergy (x, 125.0, rate) / octaveEnergy (x, 1000.0, rate); };
        // Dividing by the input's own 125 Hz to 1 kHz ratio removes the noise's spectral tilt,
        // leaving the reverb's low-to-mid balance in dB. -5 means the 125 Hz octave is at most 5
        // dB below the 1 kHz octave.
        const double lowToMid = 10.0 * std::log10 (ratio (tail) / ratio (noise));
        EXPECT_GT (lowToMid, -5.0) << name;
    }
}
