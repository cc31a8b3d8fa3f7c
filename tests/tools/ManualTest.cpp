#include "model/Preset.h"

#include <gtest/gtest.h>

// The user manual as a reader gets it, the typeset PDF's text: every
// control of every section beside its default as the editor shows it (the
// tables come from the program's own), each algorithm by its menu name, and
// the product's version.
namespace
{
// The PDF's text, one string a line, with the typeset minus and infinity
// read back as the editor writes them.
juce::StringArray manualLines()
{
    juce::ChildProcess pdftotext;
    if (! pdftotext.start (juce::StringArray { "pdftotext", "-layout", SOLAVIN2_MANUAL, "-" }))
        return {};
    const auto text = pdftotext.readAllProcessOutput()
                          .replace (juce::String::fromUTF8 ("\xe2\x88\x92"), "-")
                          .replace (juce::String::fromUTF8 ("\xe2\x88\x9e"), "oo");
    return juce::StringArray::fromLines (text);
}

TEST (UserManual, ListsEveryControlWithItsDefaultAndEveryAlgorithm)
{
    const auto lines = manualLines();
    ASSERT_GT (lines.size(), 100) << "no text read from " << SOLAVIN2_MANUAL;
    const auto has = [&] (const juce::String& a, const juce::String& b)
    {
        for (const auto& line : lines)
            if (line.contains (a) && line.contains (b))
                return true;
        return false;
    };

    const auto xml = juce::parseXML (juce::File (SOLAVIN2_SOURCE_DIR).getChildFile ("resources/catalog.xml"));
    ASSERT_NE (xml, nullptr);
    const auto catalog = kq::Catalog::createFromXml (*xml);
    const Preset fresh (*catalog);

    int controls = 0;
    for (const auto& section : solavin2::effectsections::table)
    {
        SCOPED_TRACE (section.tag);
        if (*section.menuName != 0)
        {
            EXPECT_TRUE (has (section.menuName, section.menuName)) << section.menuName;
        }

        for (int group = 0; group < fresh.getNumParamGroups (section.slot); ++group)
            for (const auto& name : fresh.getParamGroupParameterNames (section.slot, group))
            {
                if (fresh.isParameterConstant (name, section.slot))
                    continue;
                const auto label = fresh.getParameterLabel (name, section.slot);
                const auto value = fresh.getParameterText (name, section.slot, true);
                EXPECT_TRUE (has (label, value)) << label << " with " << value;
                ++controls;
            }
    }
    EXPECT_GT (controls, 100);
    EXPECT_TRUE (has ("Version", SOLAVIN2_VERSION));
}
} // namespace
