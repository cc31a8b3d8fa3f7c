/*
 * Tests the product's look-and-feel classes and helpers. It covers paths that round only some
 * corners, the bold tooltip titles and the tooltip's size, the title bar buttons and where they
 * go, and the geometry of the knob dot. It also tests the registry that builds every named
 * look-and-feel into a StuffRepository, both from the embedded resource archive and from an empty
 * repository. The tests that make fonts, windows or component snapshots use the ProductLookTest
 * fixture, which keeps JUCE's GUI set up. The pure geometry tests run without it.
 */
#include "ui/lookandfeel/CustomInterfaceLookAndFeel.h"
#include "resources/EmbeddedResources.h"
#include "ui/lookandfeel/FilmStripLookAndFeel.h"
#include "ui/lookandfeel/ParameterKnobLookAndFeel.h"
#include "ui/widgets/PartlyRoundedRectangle.h"
#include "ui/lookandfeel/ProductLookAndFeels.h"
#include "ui/lookandfeel/TabButtonLookAndFeel.h"
#include "ui/lookandfeel/ThumbSliderLookAndFeel.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
struct ProductLookTest : ::testing::Test
{
    juce::ScopedJuceInitialiser_GUI gui;
};

int connectedEdges (const juce::Button& b)
{
    // Packs the four connected-edge queries into the same flags the ConnectedOn constants use, so
    // one comparison checks all four edges. For example, a button joined on both sides gives
    // ConnectedOnLeft | ConnectedOnRight.
    return (b.isConnectedOnLeft() ? juce::Button::ConnectedOnLeft : 0) | (b.isConnectedOnRight() ? juce::Button::ConnectedOnRight : 0)
           | (b.isConnectedOnTop() ? juce::Button::ConnectedOnTop : 0) | (b.isConnectedOnBottom() ? juce::Button::ConnectedOnBottom : 0);
}
} // namespace

TEST (PartlyRoundedRectangle, RoundsExactlyTheChosenCorners)
{
    const juce::Rectangle<float> r (10.0f, 20.0f, 40.0f, 30.0f);
    // The four bits cover every combination of rounded corners. Bit 0 is top-left, bit 1
    // top-right, bit 2 bottom-right and bit 3 bottom-left, in the same order as the arguments and
    // the corner points below.
    for (int flags = 0; flags < 16; ++flags)
    {
        const bool round[4] { (flags & 1) != 0, (flags & 2) != 0, (flags & 4) != 0, (flags & 8) != 0 };
        juce::Path path;
        addPartlyRoundedRectangle (path, r.getX(), r.getY(), r.getWidth(), r.getHeight(), 6.0f, round[0], round[1], round[2], round[3]);

        SCOPED_TRACE (flags);
        // The bounds stay equal to the rectangle whatever corners are rounded, so each edge still
        // reaches its full extent.
        EXPECT_EQ (path.getBounds(), r);
        EXPECT_TRUE (path.contains (r.getCentre()));

        // Just inside each corner: filled only where the corner is square.
        const juce::Point<float> corners[4] { r.getTopLeft() + juce::Point<float> (0.5f, 0.5f),
                                              r.getTopRight() + juce::Point<float> (-0.5f, 0.5f),
                                              r.getBottomRight() + juce::Point<float> (-0.5f, -0.5f),
                                              r.getBottomLeft() + juce::Point<float> (0.5f, -0.5f) };
        // A point half a pixel in from a corner is about 7.78 from the centre of that corner's
        // arc, which lies 6 in from both edges. That is outside the radius of 6, so the point is
        // empty only when the corner is rounded.
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ (path.contains (corners[c]), ! round[c]) << "corner " << c;

        // A point on the arc's inner side stays filled: the corner is a quarter circle.
        const juce::Point<float> onArc[4] { { r.getX() + 6.0f - 4.0f, r.getY() + 6.0f - 4.0f },
                                            { r.getRight() - 6.0f + 4.0f, r.getY() + 6.0f - 4.0f },
                                            { r.getRight() - 6.0f + 4.0f, r.getBottom() - 6.0f + 4.0f },
                                            { r.getX() + 6.0f - 4.0f, r.getBottom() - 6.0f + 4.0f } };
        // Each test point lies 4 pixels from its arc's centre along both axes, on the side towards
        // the corner.
        for (int c = 0; c < 4; ++c)
            EXPECT_TRUE (path.contains (onArc[c])) << "arc " << c;   // 5.66 from the centre, inside 6
    }
}

TEST_F (ProductLookTest, TooltipTitleIsBoldOnALineOfItsOwn)
{
    const struct
    {
        const char* tip;
        std::vector<std::pair<juce::String, bool>> runs;   // text, bold
    } cases[] {
        { "*Input Level* Adjusts the level of the input signal",
          { { "Input Level\n", true }, { "Adjusts the level of the input signal", false } } },
        { "*No second asterisk", { { "*No second asterisk", false } } },
        { "Plain *text*", { { "Plain *text*", false } } },
        { "*Title*", { { "Title\n", true }, { "", false } } },
    };

    // A title is recognised only when the tip starts with an asterisk and has a second one. It
    // becomes a bold run ending in a newline. A missing closing asterisk, or a title that is not
    // at the start, leaves the whole tip as plain text.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.tip);
        const auto text = CustomInterfaceLookAndFeel::makeTooltipText (c.tip, juce::Colours::black);
        juce::String whole;
        for (const auto& run : c.runs)
            whole += run.first;
        EXPECT_EQ (text.getText(), whole);

        int start = 0;
        int nonEmpty = 0;
        for (const auto& run : c.runs)
        {
            // Empty runs are expected to have no attribute, so the attribute index moves on only
            // for text. For "*Title*" there is just one attribute, bold, over the range 0 to 6,
            // the length of "Title\n".
            if (run.first.isEmpty())
                continue;
            ASSERT_LT (nonEmpty, text.getNumAttributes());
            const auto& attribute = text.getAttribute (nonEmpty++);
            EXPECT_EQ (attribute.range, juce::Range<int> (start, start + run.first.length()));
            EXPECT_EQ (attribute.font.isBold(), run.second);
            // Every run, bold or not, is expected at a height of 13.
            EXPECT_EQ (attribute.font.getHeight(), 13.0f);
            start += run.first.length();
        }
    }
}

TEST_F (ProductLookTest, TooltipIsItsTextPlusMarginsAndWrapsAt300Pixels)
{
    CustomInterfaceLookAndFeel lookAndFeel;
    const juce::Rectangle<int> screen (0, 0, 1920, 1080);
    for (const juce::String& tip : { juce::String ("*Input Level* Adjusts the level of the input signal"),
                                    "*Decay* " + juce::String::repeatedString ("The time the reverb takes to fall by 60 dB. ", 6) })
    {
        const auto layout = CustomInterfaceLookAndFeel::layoutTooltip (tip, juce::Colours::black);
        EXPECT_LE (layout.getWidth(), 300.0f);
        const auto bounds = lookAndFeel.getTooltipBounds (tip, { 100, 100 }, screen);
        // The bounds are the laid-out text rounded up, plus 20 pixels of width and 10 of height in
        // total.
        EXPECT_EQ (bounds.getWidth(), (int) std::ceil (layout.getWidth()) + 20);
        EXPECT_EQ (bounds.getHeight(), (int) std::ceil (layout.getHeight()) + 10);
        EXPECT_EQ (bounds.getPosition(), juce::Point<int> (124, 106));   // beside the mouse, as JUCE places it
    }
}

TEST_F (ProductLookTest, TitleBarButtonsAreOverlappingSquaresJoinedToTheirNeighbours)
{
    CustomInterfaceLookAndFeel lookAndFeel;
    juce::DocumentWindow window ("w", juce::Colours::black, 0, false);

    std::unique_ptr<juce::Button> close (lookAndFeel.createDocumentWindowButton (juce::DocumentWindow::closeButton));
    std::unique_ptr<juce::Button> minimise (lookAndFeel.createDocumentWindowButton (juce::DocumentWindow::minimiseButton));
    std::unique_ptr<juce::Button> maximise (lookAndFeel.createDocumentWindowButton (juce::DocumentWindow::maximiseButton));
    ASSERT_TRUE (close && minimise && maximise);
    // A value that asks for none of the three kinds gives no button.
    EXPECT_EQ (lookAndFeel.createDocumentWindowButton (3), nullptr);
    EXPECT_EQ (close->getButtonText(), "X");
    EXPECT_EQ (minimise->getButtonText(), "-");
    EXPECT_EQ (maximise->getButtonText(), "+");
    EXPECT_EQ (close->findColour (juce::TextButton::textColourOffId), juce::Colour (0xFFFF3333));

    using B = juce::Button;
    // Title bar at (10, 0), 400 wide, 24 high: squares of 20.
    lookAndFeel.positionDocumentWindowButtons (window, 10, 0, 400, 24, minimise.get(), maximise.get(), close.get(), false);
    // In a bar from x 10 to 410, the close square ends 5 pixels short of the right end: 10 + 400 -
    // 5 - 20 = 385. A y of 2 leaves 2 pixels above and below the 20-pixel square in a 24-pixel
    // bar.
    EXPECT_EQ (close->getBounds(), juce::Rectangle<int> (10 + 400 - 5 - 20, 2, 20, 20));
    // The buttons step by 19, not 20, so neighbouring squares overlap by one pixel.
    EXPECT_EQ (maximise->getBounds(), close->getBounds().translated (-19, 0));
    EXPECT_EQ (minimise->getBounds(), close->getBounds().translated (-38, 0));
    // The buttons at the ends are joined only on the side facing their neighbour; the middle one
    // is joined on both sides.
    EXPECT_EQ (connectedEdges (*close), B::ConnectedOnLeft);
    EXPECT_EQ (connectedEdges (*maximise), B::ConnectedOnLeft | B::ConnectedOnRight);
    EXPECT_EQ (connectedEdges (*minimise), B::ConnectedOnRight);

    // With the last argument true, the buttons run rightwards from x 14 in the order close,
    // minimise, maximise. The edge flags mirror those of the right-hand layout.
    lookAndFeel.positionDocumentWindowButtons (window, 10, 0, 400, 24, minimise.get(), maximise.get(), close.get(), true);
    EXPECT_EQ (close->getBounds(), juce::Rectangle<int> (14, 2, 20, 20));
    EXPECT_EQ (minimise->getBounds(), close->getBounds().translated (19, 0));
    EXPECT_EQ (maximise->getBounds(), close->getBounds().translated (38, 0));
    EXPECT_EQ (connectedEdges (*close), B::ConnectedOnRight);
    EXPECT_EQ (connectedEdges (*maximise), B::ConnectedOnLeft);

    // A lone close button on the right.
    lookAndFeel.positionDocumentWindowButtons (window, 10, 0, 400, 24, nullptr, nullptr, close.get(), false);
    // A lone close button keeps the right-hand place at 385 and has no joined edges.
    EXPECT_EQ (close->getBounds(), juce::Rectangle<int> (385, 2, 20, 20));
    EXPECT_EQ (connectedEdges (*close), 0);
}

TEST (ParameterKnob, DotRunsOnACircleAboutItsPointOfThePicture)
{
    const auto start = ParameterKnobLookAndFeel::dotCentre (100, 50, -2.5f);
    // The dot runs on a circle of radius 9 about (18.5, 14.5) from the picture's top-left: x is x
    // + 18.5 + 9 sin(angle) and y is y + 14.5 - 9 cos(angle). An angle of -2.5 therefore gives the
    // minus-sine terms written here.
    EXPECT_FLOAT_EQ (start.x, 100.0f + 18.5f - 9.0f * std::sin (2.5f));
    EXPECT_FLOAT_EQ (start.y, 50.0f + 14.5f - 9.0f * std::cos (2.5f));
    EXPECT_EQ (ParameterKnobLookAndFeel::dotCentre (0, 0, 0.0f), juce::Point<float> (18.5f, 5.5f));   // straight up

    // The picture is centred in the slider with integer halvings: (36 - 37) / 2 is 0.
    EXPECT_EQ (ParameterKnobLookAndFeel::knobTopLeft ({ 35, 18, 36, 38 }, { 37, 38 }), juce::Point<int> (35, 18));
    // A 41 by 40 slider around a 37 by 38 picture gives (41 - 37) / 2 = 2 and (40 - 38) / 2 = 1.
    EXPECT_EQ (ParameterKnobLookAndFeel::knobTopLeft ({ 0, 0, 41, 40 }, { 37, 38 }), juce::Point<int> (2, 1));
}

TEST_F (ProductLookTest, RegistryBuildsEveryLookAndFeelFromTheArchive)
{
    kq::StuffRepository repository;
    repository.loadArchive (solavin2::getResourceArchiveData(), (size_t) solavin2::getResourceArchiveSize());
    addProductLookAndFeels (repository);

    const auto names = productLookAndFeelNames();
    // The registry lists 17 names, and each must resolve to a look-and-feel once the archive is
    // loaded.
    EXPECT_EQ (names.size(), 17);
    for (const auto& name : names)
        EXPECT_NE (repository.getLookAndFeel (name), nullptr) << name;

    // Some names are checked for their concrete class, since other code casts to these types.
    EXPECT_NE (dynamic_cast<CustomInterfaceLookAndFeel*> (repository.getLookAndFeel ("/interface")), nullptr);
    EXPECT_NE (dynamic_cast<kq::ThumbSliderLookAndFeel*> (repository.getLookAndFeel ("/slider-smart5")), nullptr);
    EXPECT_NE (dynamic_cast<TransparentKnobLookAndFeel*> (repository.getLookAndFeel ("/transparent-knob")), nullptr);

    // Pictures as the archive has them.
    juce::Slider slider;
    EXPECT_EQ (repository.getLookAndFeel ("/slider-big")->getSliderThumbRadius (slider), 14);
    EXPECT_EQ (repository.getLookAndFeel ("/slider-smart0")->getSliderThumbRadius (slider), 20);
    auto* drawer = dynamic_cast<kq::FilmStripButtonLookAndFeel*> (repository.getLookAndFeel ("/drawer-button"));
    ASSERT_NE (drawer, nullptr);
    // Frame 6 of the drawer button is expected to use the "drawer-close-down" picture. With no
    // state flags set, chooseFrame picks frame 0.
    EXPECT_EQ (drawer->getFrame (6).image, repository.getImage ("drawer-close-down"));
    EXPECT_EQ (drawer->chooseFrame (false, false, false, false), 0);
    auto* sync = dynamic_cast<kq::FilmStripButtonLookAndFeel*> (repository.getLookAndFeel ("/smart-sync-button"));
    ASSERT_NE (sync, nullptr);
    EXPECT_EQ (sync->getFrame (4).image, repository.getImage ("smart-sync-on"));

    // The product's face on buttons, menus and tabs.
    juce::TextButton button;
    const auto font = repository.getLookAndFeel ("/interface")->getTextButtonFont (button, 25);
    EXPECT_EQ (font.getTypefaceName(), "Solavin Sans");
    EXPECT_TRUE (font.isBold());
    // The font comes back at height 14 even though the button height passed in is 25.
    EXPECT_EQ (font.getHeight(), 14.0f);
    EXPECT_EQ (repository.getLookAndFeel ("/tab-button")->getTextButtonFont (button, 20).getTypefaceName(), "Solavin Sans");

    // A few colours that decide the look.
    auto& interface = *repository.getLookAndFeel ("/interface");
    EXPECT_EQ (interface.findColour (juce::TextEditor::focusedOutlineColourId), juce::Colour (0xFFFF3333));
    EXPECT_EQ (interface.findColour (juce::TooltipWindow::backgroundColourId), juce::Colour (0xFFD6D6D6));
    EXPECT_EQ (interface.findColour (juce::ScrollBar::thumbColourId), juce::Colour (0x7F999999));
    EXPECT_EQ (repository.getLookAndFeel ("/tab-button")->findColour (juce::TextButton::buttonColourId), juce::Colour (0x00000000));
    EXPECT_EQ (repository.getLookAndFeel ("/parameter-knob")->findColour (juce::TextButton::buttonColourId), juce::Colour (0xFF1F1F1F));
}

TEST_F (ProductLookTest, RegistryCopesWithAnEmptyRepository)
{
    kq::StuffRepository repository;
    // With no archive loaded the registry still builds every look-and-feel. The checks below show
    // that controls still paint and fonts still have a height.
    addProductLookAndFeels (repository);

    // Every control draws, with nothing where a picture is missing.
    juce::Slider knob (juce::Slider::RotaryVerticalDrag, juce::Slider::NoTextBox);
    knob.setLookAndFeel (repository.getLookAndFeel ("/parameter-knob"));
    knob.setBounds (0, 0, 36, 38);
    // A valid snapshot shows the knob painted even though its pictures are missing; the same
    // slider is then painted again under the big slider look.
    EXPECT_TRUE (knob.createComponentSnapshot (knob.getLocalBounds()).isValid());
    knob.setLookAndFeel (repository.getLookAndFeel ("/slider-big"));
    knob.setSliderStyle (juce::Slider::LinearVertical);
    EXPECT_TRUE (knob.createComponentSnapshot (knob.getLocalBounds()).isValid());
    knob.setLookAndFeel (nullptr);

    juce::TextButton button ("b");
    EXPECT_GT (repository.getLookAndFeel ("/interface")->getTextButtonFont (button, 25).getHeight(), 0.0f);
}
