#pragma once

#include <juce_core/juce_core.h>

#include <map>

// The files of key and value pairs in the forms JUCE's PropertiesFile writes
// (XML "<PROPERTIES><VALUE name= val=/>...", binary "PROP" + count + pairs of
// NUL-ended UTF-8 strings, and the same compressed behind "CPRP"), read and
// written without JUCE's own reader and writer: those open a FIFO and wait
// for ever, read a file whole however large, parse XML without a bound on
// its nesting (also every value, when they write) and take keys one by one
// through a list walk, so a file of many keys costs the square of its size.
//
// Here a file is read as RegularFile.h reads it, up to the caller's bound,
// its XML nested no deeper than the caller allows; reading and writing take
// time in proportion to the file. Values are written as text, never as XML
// elements. A key that appears twice keeps its last value, as JUCE reads it.
//
// Any thread; the caller serialises access to one file.
namespace solavin2::platform
{
struct PropertiesFileRead
{
    enum class Outcome
    {
        read,     // values holds the file's pairs
        missing,  // no file at the path: nothing to read
        refused   // something is there that cannot be read; problem says why
    };

    Outcome outcome = Outcome::missing;
    // Sorted, so that a juce::StringPairArray takes them all at once
    // (addMap) in n log n, where setting them one by one would cost n squared.
    std::map<juce::String, juce::String> values;
    juce::String problem;
};

enum class PropertiesFileForm
{
    xml,
    binary
};

// maxXmlDepth: the deepest element a file in the XML form may hold
// (PROPERTIES is at depth 1, VALUE at 2; a value kept as an element lies
// deeper).
PropertiesFileRead readPropertiesFile (const juce::File& file, juce::int64 maxBytes, int maxXmlDepth);

// Writes beside the file and moves the result over it, so the file is
// always whole; false when it could not be written.
bool writePropertiesFile (const juce::File& file, const juce::StringPairArray& values, PropertiesFileForm form);
} // namespace solavin2::platform
