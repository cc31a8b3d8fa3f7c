// Converts the free fonts of the Debian font packages into the custom
// typefaces of the resource archive.
//
//   fontgen <resources/fonts folder>
#include <juce_graphics/juce_graphics.h>

#include "tools/fontgen/FontConverter.h"

int main (int argc, char* argv[])
{
    // Exactly one argument is accepted, the output folder. Anything else prints the usage and
    // exits with 2, before JUCE is initialised.
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: fontgen <output folder>\n");
        return 2;
    }

    juce::ScopedJuceInitialiser_GUI juce;
    const auto folder = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);
    // The result is not checked; a folder that cannot be made shows up later as a failed write.
    folder.createDirectory();

    for (const auto& source : solavin2::tools::fontSources())
    {
        juce::MemoryBlock ttf;
        // Each source font is read from its absolute system path. The first unreadable one ends
        // the run with 1, and faces already written stay in place.
        if (! juce::File (source.sourceFile).loadFileAsData (ttf))
        {
            std::fprintf (stderr, "fontgen: cannot read %s (is its font package installed?)\n", source.sourceFile);
            return 1;
        }

        const auto face = solavin2::tools::convertFont (ttf, source.familyName, source.bold);
        const auto target = folder.getChildFile (source.resourceFile);
        // Both an empty block (data that is not a readable font, or a failed serialisation) and a
        // failed write are reported as "cannot convert".
        if (face.isEmpty() || ! target.replaceWithData (face.getData(), face.getSize()))
        {
            std::fprintf (stderr, "fontgen: cannot convert %s\n", source.sourceFile);
            return 1;
        }
        std::printf ("%s <- %s (%d bytes)\n", source.resourceFile, source.sourceFile, (int) face.getSize());
    }
    return 0;
}
