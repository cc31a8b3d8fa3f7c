/*
 * Tests how the load routine picks a format from the library's file name, from whether a host
 * module is loaded and from the word size. It also checks that each load reason is forwarded to
 * the chosen format's step. The environment supplies the file name, the library lookup and the
 * steps as callables, so the routine runs without a host; the last test uses the real values for
 * this library.
 */
#include "hosts/PluginLoadRoutine.h"

#include <gtest/gtest.h>

TEST (PluginLoadRoutine, ChoosesTheFormatByExtensionHostModuleAndWordSize)
{
    struct Case
    {
        const char* file;
        bool hostModuleLoaded, is32Bit;
        LoadFormat expected;
    };
    // The extension after the last dot decides, in any letter case. An aaxplugin extension always
    // gives aax; otherwise rtas needs both a loaded host module and a 32-bit library, and anything
    // else gives vst. For example, "SOLAVIN 2.aaxplugin.dll" counts as .dll, so it gives rtas only
    // with true, true.
    const Case cases[] = {
        { "C:\\Plug-Ins\\SOLAVIN 2.aaxplugin", false, false, LoadFormat::aax },
        { "/plug-ins/SOLAVIN 2.AAXPLUGIN", true, true, LoadFormat::aax },      // case ignored, wins over RTAS
        { "SOLAVIN 2.aaxplugin.dll", false, false, LoadFormat::vst },          // the last dot decides
        { "SOLAVIN 2.aaxplugin.dll", true, true, LoadFormat::rtas },
        { "SOLAVIN 2.dll", true, true, LoadFormat::rtas },
        { "SOLAVIN 2.dll", true, false, LoadFormat::vst },                     // 64-bit never takes RTAS
        { "SOLAVIN 2.dll", false, true, LoadFormat::vst },
        { "aaxplugin", false, false, LoadFormat::vst },                        // no dot: the whole name
        { ".aaxplugin", false, false, LoadFormat::aax },
        { "", false, false, LoadFormat::vst },
    };

    for (const auto& c : cases)
        EXPECT_EQ (chooseLoadFormat (c.file, c.hostModuleLoaded, c.is32Bit), c.expected) << c.file;
}

namespace
{
    struct Recorder
    {
        // lastReason stays -1 until a step runs, and askedFor keeps the last name the routine
        // looked up.
        int vstCalls = 0, rtasCalls = 0, lastReason = -1;
        std::string askedFor;

        LoadRoutineEnvironment environment (const std::string& file, bool hostLoaded, bool is32Bit)
        {
            LoadRoutineEnvironment e;
            e.moduleFileName = [file] { return file; };
            // The lambdas capture this, so the Recorder must outlive every environment it hands
            // out.
            e.isLibraryLoaded = [this, hostLoaded] (const std::string& name) { askedFor = name; return hostLoaded; };
            e.rtasLoadStep = [this] (void*, int reason) { ++rtasCalls; lastReason = reason; return true; };
            e.vstLoadStep = [this] (void*, int reason) { ++vstCalls; lastReason = reason; return true; };
            e.is32BitLibrary = is32Bit;
            return e;
        }
    };
}

TEST (PluginLoadRoutine, RunsTheChosenStepForEveryReason)
{
    Recorder r;
    int module = 0;

    EXPECT_TRUE (pluginLibraryLoadRoutine (&module, threadAttach, r.environment ("x.dll", true, true)));
    EXPECT_EQ (r.rtasCalls, 1);
    EXPECT_EQ (r.lastReason, threadAttach);
    EXPECT_EQ (r.askedFor, "DAE.DLL");

    // Clearing askedFor shows whether the next call looks up the module at all.
    r.askedFor.clear();
    EXPECT_TRUE (pluginLibraryLoadRoutine (&module, processDetach, r.environment ("x.dll", true, false)));
    EXPECT_EQ (r.vstCalls, 1);
    EXPECT_EQ (r.lastReason, processDetach);
    EXPECT_TRUE (r.askedFor.empty()); // a 64-bit library never looks for the legacy module

    EXPECT_TRUE (pluginLibraryLoadRoutine (&module, threadAttach, r.environment ("x.aaxplugin", true, true)));
    // The handle is process-wide, so this check relies on no process attach having run earlier in
    // this process.
    EXPECT_EQ (getAaxModuleHandle(), nullptr); // only process attach records the handle
    EXPECT_TRUE (pluginLibraryLoadRoutine (&module, processAttach, r.environment ("x.aaxplugin", true, true)));
    EXPECT_EQ (getAaxModuleHandle(), &module);
    // The total is still two because the two aaxplugin calls ran neither recorded step.
    EXPECT_EQ (r.vstCalls + r.rtasCalls, 2);
}

TEST (PluginLoadRoutine, ThisLibraryIsAPlainSharedObject)
{
    const auto environment = LoadRoutineEnvironment::forThisLibrary();
    EXPECT_FALSE (environment.moduleFileName().empty());
    // The word size is taken from this build's pointer size, so a 4-byte pointer means a 32-bit
    // library.
    EXPECT_EQ (environment.is32BitLibrary, sizeof (void*) == 4);
    EXPECT_EQ (chooseLoadFormat (environment.moduleFileName(), false, environment.is32BitLibrary), LoadFormat::vst);
}
