// manualtables <catalog.xml> <output folder>
// Writes the user manual's tables at build time (ManualTables.h); fails the
// build when the catalog cannot be read.
#include "tools/manual/ManualTables.h"

#include <juce_events/juce_events.h>

#include <iostream>

int main (int argc, char** argv)
{
    if (argc != 3)
    {
        std::cerr << "usage: manualtables <catalog.xml> <output folder>\n";
        return 2;
    }

    // The preferences' broadcaster wants a message manager; nothing is dispatched.
    juce::MessageManager::getInstance();

    auto catalogXml = juce::parseXML (juce::File (juce::String (argv[1])));
    auto catalog = catalogXml != nullptr ? kq::Catalog::createFromXml (*catalogXml) : nullptr;
    const auto result = catalog != nullptr ? solavin2::manualtables::writeTables (*catalog, juce::File (juce::String (argv[2])))
                                           : juce::Result::fail ("cannot read the catalog " + juce::String (argv[1]));

    juce::MessageManager::deleteInstance();

    if (result.failed())
    {
        std::cerr << "manual tables: " << result.getErrorMessage() << "\n";
        return 1;
    }
    return 0;
}
