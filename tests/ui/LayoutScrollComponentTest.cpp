#include "resources/EmbeddedResources.h"
#include "ui/widgets/LayoutScrollComponent.h"
#include "model/StuffRepository.h"

#include <gtest/gtest.h>

// The about box's text flow and scrolling, headless: the tokenizer and the
// wrap rules as tables over tokens of fixed sizes, one flow in the product's
// font, and the scrolled picture. Dragging it and its timer run in a real
// window (DisplayPointerTest.cpp).
namespace
{
// A token of a fixed size that draws nothing.
struct Box : kq::LayoutToken
{
    Box (int w, int h, bool isWhitespace = false, bool breakAfter = false)
    {
        width = w;
        height = h;
        whitespace = isWhitespace;
        lineBreakAfter = breakAfter;
    }
    void draw (juce::Graphics&, int, int) const override {}
};

std::unique_ptr<kq::LayoutToken> word (int w, int h = 10) { return std::make_unique<Box> (w, h); }
std::unique_ptr<kq::LayoutToken> space (int w) { return std::make_unique<Box> (w, 10, true); }
std::unique_ptr<kq::LayoutToken> lineBreak (int h = 10) { return std::make_unique<Box> (0, h, true, true); }

// "line:x" for every token.
juce::StringArray places (const kq::LayoutTokenList& list)
{
    juce::StringArray out;
    for (int i = 0; i < list.size(); ++i)
        out.add (juce::String (list[i].line) + ":" + juce::String (list[i].x));
    return out;
}

juce::Font productFont (const kq::StuffRepository& resources, float height)
{
    return juce::Font (resources.getFont ("Myriad Web Pro Bold")).withHeight (height);
}
} // namespace

TEST (LayoutTokenList, TextSplitsIntoWordsSpaceRunsAndLineBreaks)
{
    const struct
    {
        const char* text;
        juce::StringArray pieces; // spaces and breaks shown as _ and |
    } cases[] {
        { "Hello  world", { "Hello", "__", "world" } },
        { "a\r\nb", { "a", "|", "b" } },      // one break, not two
        { "\n\n", { "|", "|" } },
        { "a\r\rb", { "a", "|", "|", "b" } },
        { "\r\n\n", { "|", "|" } },
        { " x\t", { "_", "x", "_" } },
        { "", {} },
    };

    for (const auto& c : cases)
    {
        juce::StringArray pieces;
        for (const auto& piece : kq::LayoutTokenList::split (c.text))
        {
            const bool isBreak = piece.text.containsAnyOf ("\r\n");
            EXPECT_EQ (piece.whitespace, isBreak || piece.text.trim().isEmpty()) << c.text;
            pieces.add (isBreak ? "|" : piece.whitespace ? juce::String::repeatedString ("_", piece.text.length()) : piece.text);
        }
        EXPECT_EQ (pieces, c.pieces) << juce::String (c.text).replace ("\r", "\\r").replace ("\n", "\\n");
    }

    // Characters beyond ASCII stay whole within their word.
    const auto pieces = kq::LayoutTokenList::split (juce::String (juce::CharPointer_UTF8 ("Caf\xc3\xa9 na\xc3\xafve")));
    ASSERT_EQ (pieces.size(), 3u);
    EXPECT_EQ (pieces[2].text, juce::String (juce::CharPointer_UTF8 ("na\xc3\xafve")));
}

// Width 30, words 10, spaces 5 unless said: a word that would cross the
// width starts a new line; a space never does; a word wider than the width
// stands alone and overflows; a break token ends its line.
TEST (LayoutTokenList, LinesWrapBeforeWordsNeverBeforeSpaces)
{
    kq::LayoutTokenList list;
    list.add (word (10));
    list.add (space (5));
    list.add (word (10)); // ends at 25
    list.add (space (10)); // to 35: beyond the width, and still no wrap
    list.add (word (10)); // wraps
    list.add (space (5));
    list.add (word (50)); // wider than the width: a line of its own
    list.add (space (5));
    list.add (word (10));
    list.add (lineBreak());
    list.add (lineBreak (14)); // an empty line as high as its break
    list.add (word (10, 12));
    list.layout (30, juce::Justification::left);

    EXPECT_EQ (places (list), juce::StringArray ({ "0:0", "0:10", "0:15", "0:25", "1:0", "1:10", "2:0", "2:50", "3:0", "3:10", "4:0", "5:0" }));
    EXPECT_EQ (list.getNumLines(), 6);
    EXPECT_EQ (list.getLineWidth (0), 25); // the trailing space does not count
    EXPECT_EQ (list.getLineWidth (2), 50);
    EXPECT_EQ (list.getLayoutWidth(), 30);
    EXPECT_EQ (list[10].y, 40);
    EXPECT_EQ (list[10].lineHeight, 14);
    EXPECT_EQ (list[11].y, 54);
    EXPECT_EQ (list.getHeight(), 66);

    list.add (word (5));
    EXPECT_EQ (list.getLayoutWidth(), -1) << "a new token waits for the next layout";
}

// Centred lines move by half their free space (whole pixels), right-justified
// ones by all of it; a picture is centred on its own.
TEST (LayoutTokenList, JustificationMovesLinesAndCentresPictures)
{
    const struct
    {
        juce::Justification justification;
        juce::StringArray places;
    } cases[] {
        { juce::Justification::left, { "0:0", "0:10", "0:15", "1:0", "2:0", "2:50" } },
        { juce::Justification::centred, { "0:2", "0:12", "0:17", "1:5", "2:-10", "2:40" } },
        { juce::Justification::centredRight, { "0:5", "0:15", "0:20", "1:5", "2:-20", "2:30" } },
    };

    for (const auto& c : cases)
    {
        kq::LayoutTokenList list;
        list.add (word (10));
        list.add (space (5));
        list.add (word (10));
        const juce::Image picture (juce::Image::ARGB, 20, 8, true);
        list.addImage (&picture); // ends its line: the next word starts a new one
        list.add (word (50));
        list.add (lineBreak());
        list.layout (30, c.justification);
        EXPECT_EQ (places (list), c.places) << c.justification.getFlags();
    }
}

// A flow in the product's font: every line of a long text fits the about
// box's column of 330 pixels, and no line could have taken the next word.
TEST (LayoutTokenList, ProductFontFlowFillsTheColumnGreedily)
{
    juce::ScopedJuceInitialiser_GUI gui;
    kq::StuffRepository resources;
    resources.loadArchive (solavin2::getResourceArchiveData(), (size_t) solavin2::getResourceArchiveSize());
    const auto font = productFont (resources, 15.0f);
    ASSERT_TRUE (font.getTypefacePtr() != nullptr);

    kq::LayoutTokenList list;
    list.addText ("The reverb places two sources in one of ten modelled spaces and lets the listener hear them "
                  "from the front, at a distance and an angle of their own, with early reflections that follow.",
                  font, juce::Colours::white, true);
    constexpr int column = 330;
    list.layout (column, juce::Justification::left);

    ASSERT_GT (list.getNumLines(), 2);
    for (int line = 0; line < list.getNumLines(); ++line)
    {
        EXPECT_LE (list.getLineWidth (line), column) << line;
        // The first word of the next line would not have fitted after this one's last space.
        for (int i = 1; i < list.size(); ++i)
            if (list[i].line == line + 1 && list[i - 1].line == line)
            {
                int end = 0;
                for (int k = 0; k < i; ++k)
                    if (list[k].line == line)
                        end = list[k].x + list[k].width;
                EXPECT_GT (end + list[i].width, column) << line;
            }
    }
    EXPECT_EQ (list[0].height, 15);
}

// At offset 0 the text waits just below the visible area; every tick moves it
// up by one pixel; once it has gone by the text's and the component's height
// it starts again from below.
TEST (LayoutScrollComponent, TicksMoveTheTextUpAndRestartIt)
{
    juce::ScopedJuceInitialiser_GUI gui;
    kq::LayoutScrollComponent scroller ("aboutComponent", juce::Justification::centred);
    scroller.setBackgroundColour (juce::Colours::black);
    scroller.setBottomMargin (38);
    const juce::Image block = [] {
        juce::Image i (juce::Image::ARGB, 40, 30, true);
        i.clear (i.getBounds(), juce::Colours::white);
        return i;
    }();
    scroller.getLayout().addImage (&block);
    scroller.setBounds (0, 0, 100, 138);
    const int visible = scroller.getVisibleHeight();
    ASSERT_EQ (visible, 100);

    // The white block's rows in a picture of the component.
    const auto whiteRows = [&]
    {
        const auto picture = scroller.createComponentSnapshot (scroller.getLocalBounds());
        juce::Range<int> rows;
        for (int y = 0; y < picture.getHeight(); ++y)
            if (picture.getPixelAt (50, y).getBrightness() > 0.9f)
                rows = rows.isEmpty() ? juce::Range<int> (y, y + 1) : rows.getUnionWith ({ y, y + 1 });
        return rows;
    };

    EXPECT_TRUE (whiteRows().isEmpty());
    for (int i = 0; i < 12; ++i)
        scroller.scrollOneStep();
    EXPECT_EQ (scroller.getScrollOffset(), -12);
    EXPECT_EQ (whiteRows(), juce::Range<int> (visible - 12, visible)) << "the block's top shows above the bottom margin";

    const int gone = -(30 + 138);
    while (scroller.getScrollOffset() > gone + 1)
        scroller.scrollOneStep();
    EXPECT_TRUE (whiteRows().isEmpty());
    scroller.scrollOneStep();
    EXPECT_EQ (scroller.getScrollOffset(), 0) << "restarted from below";
}

TEST (LayoutScrollComponent, FadesTheEdgesAndCentresPicturesInTheColumn)
{
    juce::ScopedJuceInitialiser_GUI gui;
    kq::LayoutScrollComponent scroller ("aboutComponent", juce::Justification::centred);
    scroller.setBackgroundColour (juce::Colours::white);
    scroller.setFadeHeight (10);
    scroller.setLeftMargin (20);
    scroller.setRightMargin (40);
    const juce::Image block (juce::Image::ARGB, 10, 10, true);
    scroller.getLayout().addImage (&block);
    scroller.setBounds (0, 0, 100, 100);

    // The column is 40 wide from x 20: the picture lies at 20 + 15.
    EXPECT_EQ (scroller.getLayout().getLayoutWidth(), 40);
    EXPECT_EQ (scroller.getLayout()[0].x, 15);

    const auto picture = scroller.createComponentSnapshot (scroller.getLocalBounds());
    EXPECT_LT (picture.getPixelAt (50, 0).getBrightness(), 0.1f);
    EXPECT_GT (picture.getPixelAt (50, 50).getBrightness(), 0.9f);
    EXPECT_LT (picture.getPixelAt (50, 99).getBrightness(), 0.1f);
    const float halfway = picture.getPixelAt (50, 5).getBrightness();
    EXPECT_GT (halfway, 0.3f);
    EXPECT_LT (halfway, 0.7f);
}
