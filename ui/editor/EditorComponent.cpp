/*
 * Builds and lays out the editor window. It reads the drawer and browser switches from the
 * preferences, then creates the preset browser (only when a user database and a suitable processor
 * exist), the core editor and the scrolling about box, and sizes itself from the two switches.
 * Clicks from the core editor's drawer and about buttons, the about box's Hide button and the
 * presets tab all arrive in buttonClicked, which routes them by component name to the setters.
 * Each setter changes state and calls updateSize, whose setSize leads JUCE to call resized and
 * repaint, and paint then draws the wooden frame around whatever the switches leave visible. A
 * queued async update reports preset database problems after the constructor has returned. All of
 * it reaches images, fonts and look-and-feels through the shared resources instance, which must
 * already exist.
 */
#include "ui/editor/EditorComponent.h"

#include "ui/editor/CoreEditor.h"
#include "ui/widgets/EditorLayout.h"
#include "ui/widgets/EditorPlatform.h"
#include "ui/widgets/LayoutScrollComponent.h"
#include "ui/widgets/PartlyRoundedRectangle.h"
#include "ui/browser/PresetDatabaseReport.h"
#include "ui/browser/PresetManagerComponent.h"
#include "ui/lookandfeel/ProductLookAndFeels.h"
#include "model/SharedRes.h"

namespace
{
namespace layout = solavin2::layout;

// The build's word size decides the version line's text; the 32-bit build
// says "(32-bit)".
constexpr bool buildIs64Bit = sizeof (void*) == 8;

// The about box: credits at 18 pixels, notices at 15, one pixel up every
// 50 ms over the window darkened to 80 %, edges faded over 10 pixels, and
// the bottom bar's height left free for the Hide button.
constexpr float aboutFontHeight = 18.0f;
constexpr float aboutNoticeFontHeight = 15.0f;
constexpr float aboutBackgroundAlpha = 0.8f;
constexpr int aboutScrollIntervalMs = 50;
constexpr int aboutFadeHeight = 10;
constexpr int aboutBottomMargin = 38;

// The preset browser's text sizes.
constexpr float browserRowFontHeight = 15.0f;
constexpr float browserLabelFontHeight = 12.0f;
constexpr float loadedPresetFontHeight = 18.0f;

// One credits block. fill draws the heading in the accent colour and the names in white, each as
// its own text token, and the line breaks inside both strings do all of the spacing.
struct Credit
{
    const char* heading;
    const char* names;
};

// Kept in display order: fill walks the array from top to bottom, so a new entry appears exactly
// where it is placed here.
const Credit aboutCredits[] {
    { "\n\nDSP & MODELING\n", "Kestrane DSP team\n\n" },
    { "USER INTERFACE\n", "Kestrane interface team\n\n" },
    { "PROJECT SUPERVISION\n", "Kestrane product team\n\n" },
    { "GRAPHIC DESIGN\n", "Kestrane design studio\n\n" },
    { "PRESET DESIGN\n", "Kestrane sound designers\n\n" },
    { "SPECIAL THANKS TO\n", "Everyone who tested SOLAVIN 2\nbefore its release\n\n" },
    { "ALSO THANKS TO\n", "The users of the first SOLAVIN\nfor their presets and ideas\n\n" },
};

const char* const aboutThanks = "Thank you for choosing SOLAVIN 2.\nWe hope it serves your music well.\n\n\n";
const char* const aboutMakerNotice = "\nSOLAVIN 2 is a product of Kestrane.\n"
                                     "Copyright (c) Kestrane. All rights reserved.\n"
                                     "SOLAVIN and Kestrane are trademarks of Kestrane.\n\n\n";
const char* const aboutOtherMarksNotice = "All other marks are the property\nof their respective owners.\n";

// Never creates the resources; every caller in this file relies on the instance already existing.
SharedRes& shared()
{
    // The editor's Core keeps the shared resources alive.
    auto* resources = SharedRes::getInstanceWithoutCreating();
    jassert (resources != nullptr);
    return *resources;
}

// Uses the typeface the shared resources hold under that name, resized to the given height. If
// none is loaded, JUCE's default bold font of the same height keeps the text drawable.
juce::Font productFontOfHeight (float height)
{
    if (auto typeface = shared().getFont ("Myriad Web Pro Bold"))
        return juce::Font (typeface).withHeight (height);
    return juce::Font (height, juce::Font::bold);
}

// A panel of the browser's column: a rim and three shades inwards.
void fillSunkenPanel (juce::Graphics& g, int x, int y, int w, int h)
{
    // The rim fills the whole rectangle with radius 4. Each shade is drawn one pixel further in on
    // every side with radius 3, so a panel at (7, 4, 200, 26) ends with its innermost shade at
    // (10, 7, 194, 20).
    g.setColour (juce::Colour (layout::sunkenPanelRim));
    g.fillRoundedRectangle ((float) x, (float) y, (float) w, (float) h, 4.0f);

    for (int inset = 1; inset <= 3; ++inset)
    {
        g.setColour (juce::Colour (layout::sunkenPanelShades[inset - 1]));
        g.fillRoundedRectangle ((float) (x + inset), (float) (y + inset), (float) (w - 2 * inset), (float) (h - 2 * inset), 3.0f);
    }
}

// Rounds only the second and third corners. In the corner order the look-and-feel's button code
// builds (top-left, top-right, bottom-right, bottom-left), these are the two right-hand corners,
// which gives a tab that bulges out to the right of x.
juce::Path tabOutline (float x, float y, float w, float h, float radius)
{
    juce::Path path;
    addPartlyRoundedRectangle (path, x, y, w, h, radius, false, true, true, false);
    return path;
}
} // namespace

//==============================================================================
// The about box: the product logo, the version and the credits scrolling up
// over the darkened window, the maker's mark and the format marks, with the
// button that hides it again.
class EditorComponent::AboutBox : public kq::LayoutScrollComponent
{
public:
    // The content is filled once, at construction, and never changes while the editor lives.
    // Scrolling, dragging, the darkened backdrop and the faded edges are left to the base
    // component, set up with the constants above.
    AboutBox() : kq::LayoutScrollComponent ("aboutComponent", juce::Justification::centred)
    {
        fill (getLayout());
        setScrollInterval (aboutScrollIntervalMs);
        setDraggable (true);
        setBackgroundColour (juce::Colours::black.withAlpha (aboutBackgroundAlpha));
        setBottomMargin (aboutBottomMargin);
        setFadeHeight (aboutFadeHeight);

        hideButton.setButtonText ("Hide");
        hideButton.setLookAndFeel (shared().getLookAndFeel (solavin2::lookAndFeelNames::interface));
        addAndMakeVisible (hideButton);
    }

    ~AboutBox() override { hideButton.setLookAndFeel (nullptr); }

    // Public so that EditorComponent can listen to it, bring it to the front, give it focus and
    // lay it over the core editor's about button.
    juce::TextButton hideButton { "hideAboutButton" };

private:
    // Appends tokens in reading order: logo, version line, each credit's heading and names, the
    // thanks, the maker's logo and notice, four mark images each followed by an empty line, then
    // the closing notice. Credits use the larger font and notices the smaller one.
    static void fill (kq::LayoutTokenList& tokens)
    {
        const auto text = productFontOfHeight (aboutFontHeight), notice = productFontOfHeight (aboutNoticeFontHeight);
        const auto heading = juce::Colour (layout::colourAccent), names = juce::Colours::white;
        const auto image = [] (const char* name) { return shared().getImage (name); };

        tokens.addImage (image ("logo-solavin2"));
        tokens.addText (versionLine(), text, names, true);

        for (const auto& credit : aboutCredits)
        {
            tokens.addText (credit.heading, text, heading, true);
            tokens.addText (credit.names, text, names, true);
        }
        tokens.addText (aboutThanks, text, names, true);

        tokens.addImage (image ("about/logo-kestrane"));
        tokens.addText (aboutMakerNotice, notice, names, true);

        // Neutral marks stand in for the formats' logos; no other company's
        // notice is reproduced.
        for (const auto* mark : { "about/logo-audiounit", "about/logo-rtas", "about/logo-vst", "about/logo-aax" })
        {
            tokens.addImage (image (mark));
            tokens.addText ("\n", notice, names, true);
        }
        tokens.addText (aboutOtherMarksNotice, notice, names, true);
    }
};

//==============================================================================
EditorComponent::EditorComponent (juce::AudioProcessor& processor, Core& coreToEdit)
    : juce::AudioProcessorEditor (processor),
      core (coreToEdit)
{
    // Preferences are read first so that the updateSize call at the end already uses the stored
    // switches. Without a preferences manager, both switches keep their declared default of true.
    auto& resources = shared();

    if (auto* preferences = resources.getPreferencesManager())
    {
        drawerOpen = preferences->getDrawerOpenAtStartup();
        presetsVisible = preferences->getPresetsVisibleInNewEditor();
    }

    // A first start, or a user database emptied by hand, gets every factory bank.
    auto* user = resources.getUserPresetManager();
    auto* factory = resources.getFactoryPresetManager();
    // Both databases must exist and be open for the copy to work. The bank count test limits the
    // copy to an empty user database, so opening further editors copies nothing.
    if (user != nullptr && factory != nullptr && user->isOpen() && factory->isOpen() && user->getNumBanks() == 0)
        user->copyBanksFrom (*factory);

    // Done before any child is built, so the components created below draw with the interface
    // look-and-feel unless they set their own.
    resources.makeDefaultLookAndFeel (solavin2::lookAndFeelNames::interface);

    // The preset browser, in the column on the left, works on the user
    // database; without one (its folder could not be made) the column shows
    // its empty panels.
    auto* proProcessor = dynamic_cast<kq::ProAudioProcessor*> (&processor);
    // Both pointers are needed: the browser binds to the user database and to the processor's
    // kq::ProAudioProcessor interface, while the factory manager and preferences go in as pointers
    // that may be null. The browser is added hidden; resized shows it only while the presets
    // switch is on.
    if (user != nullptr && proProcessor != nullptr)
    {
        browser = std::make_unique<PresetManagerComponent> ("presetManagerComponent", *user, factory, *proProcessor,
                                                            resources.getPreferencesManager());
        setBrowserLook (*browser);
        addChildComponent (*browser);
    }

    // The core editor receives the browser pointer, which is null when no browser was made. That
    // is why the destructor deletes the core editor before the browser.
    coreEditor = std::make_unique<CoreEditor> ("coreEditor", core, browser.get());
    addAndMakeVisible (*coreEditor);

    // Added hidden. setAboutVisible shows it, and its Hide button reports to buttonClicked like
    // the other buttons.
    aboutBox = std::make_unique<AboutBox>();
    addChildComponent (*aboutBox);
    aboutBox->hideButton.addListener (this);

    // buttonClicked recognises this button only by the name set here, so the string must match
    // there.
    presetsTabButton.setName ("presetsTabButton");
    presetsTabButton.setLookAndFeel (resources.getLookAndFeel (solavin2::lookAndFeelNames::presetTabButton));
    // The toggle flips before listeners run, so buttonClicked reads the new state through
    // getToggleState.
    presetsTabButton.setClickingTogglesState (true);
    presetsTabButton.addListener (this);
    addAndMakeVisible (presetsTabButton);

    // Paths are looked up in the core editor's component tree. A button that is not found is
    // skipped, both here and in the destructor.
    for (auto* path : { "bottomPanel/showAboutButton", "drawerButton" })
        if (auto* button = coreEditor->getComponent<juce::Button> (path))
            button->addListener (this);

    setOpaque (true);
    // Setting the size from the switches makes JUCE call resized, which lays out the children
    // created above.
    updateSize();
    // Queued rather than called directly, so the problem report runs from the message loop after
    // construction has finished.
    triggerAsyncUpdate();
}

// Listeners come off the core editor's buttons while that editor still exists. Children are then
// deleted explicitly, about box first and browser last.
EditorComponent::~EditorComponent()
{
    for (auto* path : { "bottomPanel/showAboutButton", "drawerButton" })
        if (auto* button = coreEditor->getComponent<juce::Button> (path))
            button->removeListener (this);

    presetsTabButton.removeListener (this);
    presetsTabButton.setLookAndFeel (nullptr);
    aboutBox.reset();
    coreEditor.reset();
    browser.reset();
}

// The leading newline separates this line from the logo token above it in the about box.
juce::String EditorComponent::versionLine()
{
    return juce::String ("\nVersion: ") + SOLAVIN2_VERSION_STRING + (buildIs64Bit ? " (64-bit)" : " (32-bit)");
}

bool EditorComponent::isAboutVisible() const
{
    return aboutBox->isVisible();
}

// The preference is written on every call, even when the value is unchanged. The new window size
// then comes from updateSize.
void EditorComponent::setDrawerOpen (bool open)
{
    drawerOpen = open;
    if (auto* preferences = shared().getPreferencesManager())
        preferences->setDrawerOpenAtStartup (open);
    updateSize();
}

void EditorComponent::setPresetsVisible (bool visible)
{
    presetsVisible = visible;
    if (auto* preferences = shared().getPreferencesManager())
        preferences->setPresetsVisibleInNewEditor (visible);
    updateSize();
}

// Showing restarts the scroll from the top, raises the box above its siblings and puts the Hide
// button above the box's own content. Focus is grabbed only after setVisible, because JUCE gives
// keyboard focus only to showing components.
void EditorComponent::setAboutVisible (bool visible)
{
    if (visible)
    {
        aboutBox->resetScroll();
        aboutBox->toFront (false);
        aboutBox->hideButton.toFront (true);
    }

    aboutBox->setVisible (visible);
    // Auto-scroll follows visibility, so hiding the box also stops its scrolling.
    aboutBox->setAutoScroll (visible);
    if (visible)
        aboutBox->hideButton.grabKeyboardFocus();
}

void EditorComponent::updateSize()
{
    // Sent without notification, so the tab follows presetsVisible without calling buttonClicked
    // and setPresetsVisible again.
    presetsTabButton.setToggleState (presetsVisible, juce::dontSendNotification);
    // Each switch picks one dimension independently; for example, presets hidden with the drawer
    // closed gives windowWidthWithoutPresets by windowHeightDrawerClosed. JUCE calls resized only
    // when the size actually changes.
    setSize (presetsVisible ? layout::windowWidthWithPresets : layout::windowWidthWithoutPresets,
             drawerOpen ? layout::windowHeightDrawerOpen : layout::windowHeightDrawerClosed);
}

// The x where the wood begins: the browser's width while the browser is shown, otherwise a fixed
// left frame width.
int EditorComponent::frameLeft() const noexcept
{
    return presetsVisible ? layout::browserWidth : layout::frameLeftWithoutPresets;
}

//==============================================================================
void EditorComponent::resized()
{
    // With the browser shown, the core editor and the tab shift right by browserWidth. Both keep
    // fixed sizes, while the about box always covers the whole window.
    const int w = getWidth(), h = getHeight();
    const int coreX = presetsVisible ? layout::browserWidth : 0;

    coreEditor->setBounds (coreX, layout::corePanelTop, layout::panelWidth, h);
    if (browser != nullptr)
    {
        browser->setVisible (presetsVisible);
        browser->setBounds (0, 0, layout::browserWidth, h);
    }

    const int tabOffset = presetsVisible ? layout::presetTabOffsetWithPresets : layout::presetTabOffsetWithoutPresets;
    presetsTabButton.setBounds (coreX + tabOffset, layout::presetTabTop, layout::presetTabButtonSize.x, layout::presetTabButtonSize.y);

    aboutBox->setBounds (0, 0, w, h);
    // Equal left and right margins centre a text column aboutTextWidth pixels wide in the window.
    const int margin = (w - layout::aboutTextWidth) / 2;
    aboutBox->setLeftMargin (margin);
    aboutBox->setRightMargin (margin);

    // The Hide button takes the exact area of the core editor's show-about button, converted from
    // that button's parent into the box's coordinates. Without that button, the Hide button keeps
    // its previous bounds.
    if (auto* about = coreEditor->getComponent ("bottomPanel/showAboutButton"))
        aboutBox->hideButton.setBounds (aboutBox->getLocalArea (about->getParentComponent(), about->getBounds()));
}

void EditorComponent::paint (juce::Graphics& g)
{
    // s is the frame's left edge from frameLeft. The wood image for the current drawer state is
    // drawn from there, and the four dark bands then cover the left column, the top strip, the
    // bottom frame and the right frame around it.
    const int w = getWidth(), h = getHeight(), s = frameLeft();
    const auto dark = juce::Colour (layout::frameBand), light = juce::Colour (layout::frameLight);
    const auto black = juce::Colours::black;

    if (auto* wood = shared().getImage (drawerOpen ? "bg-wood-big" : "bg-wood-small"))
        g.drawImageAt (*wood, s, layout::corePanelTop);

    g.setColour (dark);
    g.fillRect (0, 0, s, h);
    g.fillRect (0, 0, w, layout::corePanelTop);
    g.fillRect (0, h - layout::frameBottom, w, layout::frameBottom);
    g.fillRect (w - layout::frameRight, 0, layout::frameRight, h);

    // Edges: dark on the upper left, light on the lower right.
    g.setColour (black);
    g.drawVerticalLine (s - 1, 4.0f, (float) (h - 36));
    g.drawHorizontalLine (4, (float) (s - 1), (float) (w - 7));
    g.drawHorizontalLine (h - 1, 1.0f, (float) w);
    g.setColour (light);
    g.drawVerticalLine (w - 7, 4.0f, (float) (h - 36));
    g.drawHorizontalLine (h - 36, (float) (s - 1), (float) (w - 6));
    g.drawVerticalLine (0, 0.0f, (float) h);

    // The inner shadow of the wood.
    for (const auto& [alpha, inset] : { std::pair (0.33f, 0), std::pair (0.11f, 1) })
    {
        // Two passes: the first at the wood's edge in 33 % black, the second one pixel further in
        // at 11 %, so the shadow fades into the wood.
        g.setColour (black.withAlpha (alpha));
        g.drawVerticalLine (s + inset, (float) (5 + inset), (float) (h - 37));
        g.drawVerticalLine (w - 9 - inset, (float) (5 + inset), (float) (h - 37));
        g.drawHorizontalLine (5 + inset, (float) (s + inset), (float) (w - 8));
        g.drawHorizontalLine (h - 38 - inset, (float) (s + inset), (float) (w - 8));
    }

    // The tab behind the presets tab button.
    const float x0 = (float) (s - 1);
    // Three outlines go from faint to solid black, each one pixel further in and two pixels
    // shorter, before the dark fill. Together they build a shaded edge around the tab body at x0.
    g.setColour (black.withAlpha (0.11f));
    g.strokePath (tabOutline (x0 + 2.5f, 23.5f, 13.0f, 34.0f, 7.0f), juce::PathStrokeType (1.0f));
    g.setColour (black.withAlpha (0.33f));
    g.strokePath (tabOutline (x0 + 1.5f, 24.5f, 13.0f, 32.0f, 6.0f), juce::PathStrokeType (1.0f));
    g.setColour (black);
    g.strokePath (tabOutline (x0 + 0.5f, 25.5f, 13.0f, 30.0f, 5.0f), juce::PathStrokeType (1.0f));
    g.setColour (dark);
    g.fillPath (tabOutline (x0, 26.0f, 13.0f, 29.0f, 4.0f));

    if (presetsVisible)
    {
        // Behind the browser's bank list, preset list and buttons; J is where
        // the browser's own layout divides them.
        const int j = (21 * h - 735) / 50 + 35;
        // With h = 742, integer division gives j = 14847 / 50 + 35 = 331. The three panels are
        // then 26 high at y 4, 249 high at y 51 and 358 high at y 349. Their width s - 15 leaves 7
        // pixels of frame on the left and 8 on the right.
        fillSunkenPanel (g, 7, 4, s - 15, 26);
        fillSunkenPanel (g, 7, 51, s - 15, j - 82);
        fillSunkenPanel (g, 7, j + 18, s - 15, h - j - 53);
    }
}

//==============================================================================
void EditorComponent::setBrowserLook (kq::PresetManagerComponentBase& presetBrowser)
{
    using Base = kq::PresetManagerComponentBase;
    // Names and numbers use grey normally and the accent when selected, and selected rows are
    // tinted with the accent at 10 %. Each selected colour id is the plain id plus
    // Base::selectedOffset. List backgrounds and outlines are transparent, so the sunken panels
    // painted by the editor show through.
    const juce::Colour grey (layout::colourGrey), accent (layout::colourAccent);
    const auto selectedRow = accent.withAlpha (0.1f);
    const std::pair<int, juce::Colour> colours[] {
        { Base::bankRowBackgroundColourId, juce::Colours::transparentBlack },
        { Base::bankRowBackgroundColourId + Base::selectedOffset, selectedRow },
        { Base::presetRowBackgroundColourId, juce::Colours::transparentBlack },
        { Base::presetRowBackgroundColourId + Base::selectedOffset, selectedRow },
        { Base::bankNameColourId, grey },
        { Base::bankNameColourId + Base::selectedOffset, accent },
        { Base::bankNumberColourId, grey },
        { Base::bankNumberColourId + Base::selectedOffset, accent },
        { Base::presetNameColourId, grey },
        { Base::presetNameColourId + Base::selectedOffset, accent },
        { Base::presetNumberColourId, grey },
        { Base::presetNumberColourId + Base::selectedOffset, accent },
        { juce::ListBox::backgroundColourId, juce::Colours::transparentBlack },
        { juce::ListBox::outlineColourId, juce::Colours::transparentBlack },
        { juce::Label::textColourId, grey },
    };
    for (const auto& [id, colour] : colours)
        presetBrowser.setColour (id, colour);
    presetBrowser.setNumberColumnWidth (30);
    presetBrowser.setListOutlines();
    presetBrowser.setRowFont (productFontOfHeight (browserRowFontHeight));

    // The labels in the product's face, the same on every machine.
    const std::pair<const char*, float> labels[] { { "loadedPresetLabel", loadedPresetFontHeight },
                                                   { "banksLabel", browserLabelFontHeight },
                                                   { "presetsLabel", browserLabelFontHeight } };
    // A label that is not found by name keeps its current font.
    for (const auto& [name, height] : labels)
        if (auto* label = presetBrowser.getComponent<juce::Label> (name))
            label->setFont (productFontOfHeight (height));
    presetBrowser.restoreBankSelection();
}

//==============================================================================
void EditorComponent::buttonClicked (juce::Button* button)
{
    // Dispatch goes by component name, not pointer, so the buttons found by path and the editor's
    // own buttons share one switch. A button with any other name does nothing.
    const auto name = button->getName();

    if (name == "drawerButton")
        setDrawerOpen (button->getToggleState());
    else if (name == "showAboutButton")
        setAboutVisible (true);
    else if (name == "hideAboutButton")
        setAboutVisible (false);
    else if (name == "presetsTabButton")
        setPresetsVisible (button->getToggleState());
}

// Runs once, from the triggerAsyncUpdate at the end of the constructor.
void EditorComponent::handleAsyncUpdate()
{
    // Read everything before the first box: while a box is up the host may
    // close this window and delete the shared resources. Nothing of this
    // editor is used after the boxes.
    const auto problems = collectPresetDatabaseProblems (shared());
    showPresetDatabaseProblems (problems, PresetDatabaseReporter::through (EditorPlatform::get()));
}
