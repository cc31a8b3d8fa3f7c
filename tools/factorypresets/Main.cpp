// factorypresets <catalog.xml> <output.db> <bank files...>
// Builds the factory preset database at build time; fails the build on any
// error in the bank files, naming the file and line.
#include "tools/factorypresets/FactoryPresetBuilder.h"

#include <juce_events/juce_events.h>

#include <iostream>

namespace
{
    // Arguments may be relative to where the tool is run.
    juce::File argumentFile (const char* argument)
    {
        return juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (argument));
    }
}

int main (int argc, char** argv)
{
    // The preset database announces its changes through JUCE's message
    // system, which must exist before it does.
    juce::ScopedJuceInitialiser_GUI messageSystem;

    if (argc < 4)
    {
        std::cerr << "usage: factorypresets <catalog.xml> <output.db> <bank files...>\n";
        return 2;
    }

    auto catalogXml = juce::parseXML (argumentFile (argv[1]));
    auto catalog = catalogXml != nullptr ? kq::Catalog::createFromXml (*catalogXml) : nullptr;
    if (catalog == nullptr)
    {
        std::cerr << "cannot read the catalog " << argv[1] << "\n";
        return 1;
    }

    juce::Array<juce::File> banks;
    for (int i = 3; i < argc; ++i)
        banks.add (argumentFile (argv[i]));

    const auto result = solavin2::factorypresets::buildDatabase (*catalog, banks, argumentFile (argv[2]));
    if (result.failed())
    {
        std::cerr << "factory presets: " << result.getErrorMessage() << "\n";
        return 1;
    }
    return 0;
}
