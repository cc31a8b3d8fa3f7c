#pragma once

#include <pluginterfaces/base/ipluginbase.h>

// The VST3 bundle's entry point goes through a thin layer of ours around
// JUCE's component: JUCE 7.0.5's wrapper copies every host block into scratch
// buffers sized by the largest block the host set up (setupProcessing), so a
// host that then sends a longer block overflows them before any of our code
// runs. The layer hands such a block to the wrapper in pieces that fit
// (Vst3BlockGuard.cpp); everything else passes straight through.
//
// JUCE's own GetPluginFactory is compiled under this name (a definition on
// the wrapper's source in CMakeLists.txt), and ours, exported in its place,
// wraps the factory it returns.
extern "C" Steinberg::IPluginFactory* PLUGIN_API solavin2JuceGetPluginFactory();
