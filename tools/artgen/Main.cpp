// Draws every picture of the resource archive into resources/images.
//
//   artgen <resources folder> [contact-sheet.png]
//
// The pictures are committed; run this after changing a painter or the
// editor layout, and review the contact sheet.
#include "tools/artgen/ArtCatalog.h"

int main (int argc, char* argv[])
{
    // The tool takes one or two arguments. A wrong count exits with 2, kept apart from the 1 that
    // every failure at run time returns.
    if (argc < 2 || argc > 3)
    {
        std::fprintf (stderr, "usage: artgen <resources folder> [contact-sheet.png]\n");
        return 2;
    }

    // Relative arguments resolve against the working directory.
    const auto resources = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);
    const auto fonts = resources.getChildFile ("fonts");
    const auto images = resources.getChildFile ("images");

    solavin2::art::ArtFonts artFonts;
    // Fonts are loaded first because every painter and every sheet draws text with artFonts.
    if (! artFonts.load (fonts))
    {
        std::fprintf (stderr, "artgen: cannot read the fonts in %s\n", fonts.getFullPathName().toRawUTF8());
        return 1;
    }

    // generateArt reports failure as a non-empty message, and an empty string means success.
    if (const auto error = solavin2::art::generateArt (artFonts, images); error.isNotEmpty())
    {
        std::fprintf (stderr, "artgen: %s\n", error.toRawUTF8());
        return 1;
    }

    // The sheets read back the images folder that generateArt has just filled, so they show the
    // fresh pictures.
    if (argc == 3)
    {
        const auto sheet = juce::File::getCurrentWorkingDirectory().getChildFile (argv[2]);
        // Names derive from the sheet's base name, always with ".png": "sheet.png" gives
        // "sheet-editor-open.png".
        auto sibling = [&sheet] (const char* suffix)
        { return sheet.getSiblingFile (sheet.getFileNameWithoutExtension() + suffix + ".png"); };

        const std::pair<juce::File, juce::Image> outputs[] {
            { sheet, solavin2::art::makeContactSheet (images, artFonts) },
            { sibling ("-editor-open"), solavin2::art::makeEditorPreview (images, artFonts, true) },
            { sibling ("-editor-closed"), solavin2::art::makeEditorPreview (images, artFonts, false) },
            { sibling ("-details"), solavin2::art::makeDetailSheet (images, artFonts) },
            { sibling ("-fonts"), solavin2::art::makeFontSheet (artFonts) },
        };
        for (const auto& [target, image] : outputs)
        {
            // FileOutputStream appends to an existing file, so without the delete a longer old PNG
            // would keep its tail.
            target.deleteFile();
            juce::FileOutputStream out (target);
            juce::PNGImageFormat png;
            // The first failed write stops the run, and files written before it stay on disk.
            if (! out.openedOk() || ! png.writeImageToStream (image, out))
            {
                std::fprintf (stderr, "artgen: cannot write %s\n", target.getFullPathName().toRawUTF8());
                return 1;
            }
        }
    }
    return 0;
}
