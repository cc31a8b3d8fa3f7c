// The editor window in a real X11 window of the host's (under xvfb-run): the
// GUI object embeds the processor's editor, the host hears every size it
// takes, and closing and reopening replace nothing but the window. A leak of
// the editor fails the Debug run (JUCE's leak detector) and the sanitizer run.
#include "ui/editor/EditorComponent.h"
#include "ui/widgets/EditorLayout.h"
#include "hosts/aax/KestraneAAXWrapperEditor.h"
#include "tests/support/MessagePump.h"
#include "tests/support/RecordingEditorPlatform.h"
#include "tests/hosts/aax/RecordingHost.h"
#include "tests/model/TestSupport.h"
#include "tests/hosts/aax/X11HostWindow.h"

#include <gtest/gtest.h>

#include <utility>

bool operator== (const AAX_Point& a, const AAX_Point& b)
{
    return a.vert == b.vert && a.horz == b.horz;
}

std::ostream& operator<< (std::ostream& out, const AAX_Point& p)
{
    return out << "(" << p.vert << " high, " << p.horz << " wide)";
}

namespace
{
namespace layout = solavin2::layout;

unsigned long nativeWindowOf (juce::Component& component)
{
    auto* peer = component.getPeer();
    return peer != nullptr ? (unsigned long) reinterpret_cast<std::uintptr_t> (peer->getNativeHandle()) : 0;
}

unsigned long idOf (const aaxtest::X11HostWindow& window)
{
    return (unsigned long) reinterpret_cast<std::uintptr_t> (window.handle());
}

AAX_Point pointOf (int height, int width)
{
    AAX_Point point;
    point.vert = (float) height;
    point.horz = (float) width;
    return point;
}

class AaxEditorWindow : public ::testing::Test
{
protected:
    AaxEditorWindow()
    {
        void* found = nullptr;
        guiObject->QueryInterface (AAX_IACFEffectGUI::interfaceID, &found);
        guiObject->Release(); // the host's reference is the one QueryInterface added
        gui = dynamic_cast<KestraneAAXWrapperEditor*> (static_cast<AAX_IACFEffectGUI*> (found));
    }

    ~AaxEditorWindow() override
    {
        if (gui != nullptr)
            gui->Release();
    }

    // The host's order: the GUI object learns its effect, which makes the
    // view contents.
    void openView() { ASSERT_EQ (gui->Initialize (static_cast<AAX_IACFEffectParameters*> (&*instance)), AAX_SUCCESS); }

    juce::Component& editor() { return *gui->getEditorComponent(); }

    std::vector<std::uint8_t> processorState()
    {
        juce::MemoryBlock state;
        instance.processor().getStateInformation (state);
        auto* bytes = static_cast<const std::uint8_t*> (state.getData());
        return { bytes, bytes + state.getSize() };
    }

    // The editor's reports (a first start without an installed factory
    // database) are recorded instead of blocking in a message box.
    testsupport::ScopedRecordingPlatform platform;
    aaxtest::Host host;
    aaxtest::Instance instance { host };
    aaxtest::X11HostWindow hostWindow { 1000, 800 };
    IACFUnknown* guiObject = KestraneAAXWrapperEditor::createInstance();
    KestraneAAXWrapperEditor* gui = nullptr;
};
} // namespace

TEST_F (AaxEditorWindow, EmbeddedInTheHostsWindowResizedWithTheDrawerAndGoneOnClose)
{
    ASSERT_TRUE (hostWindow.isAvailable()) << "run under xvfb-run";
    ASSERT_NE (gui, nullptr);

    AAX_Point size;
    EXPECT_EQ (gui->GetViewSize (&size), AAX_ERROR_NULL_OBJECT) << "no editor before the view contents";

    openView();
    ASSERT_NE (gui->getEditorComponent(), nullptr);
    const juce::Component::SafePointer<juce::Component> shown (gui->getEditorComponent());
    // The drawer's state comes from the preferences; start from an open one.
    auto& editorComponent = dynamic_cast<EditorComponent&> (editor());
    editorComponent.setDrawerOpen (true);
    const int width = editor().getWidth(), openHeight = editor().getHeight();
    EXPECT_EQ (openHeight, layout::windowHeightDrawerOpen);
    ASSERT_EQ (gui->GetViewSize (&size), AAX_SUCCESS);
    EXPECT_EQ (size, pointOf (openHeight, width));

    aaxtest::ViewContainer container (AAX_eViewContainer_Type_NativeWindowHandle, hostWindow.handle());
    gui->SetViewContainer (&container);
    testsupport::deliverPendingMessages();

    EXPECT_EQ (container.sizes, (std::vector<AAX_Point> { pointOf (openHeight, width) })) << "the host hears the size first";
    ASSERT_TRUE (editor().isOnDesktop());
    const auto window = nativeWindowOf (editor());
    EXPECT_EQ (hostWindow.parentOf (window), idOf (hostWindow)) << "the editor's window is a child of the host's";
    EXPECT_EQ (hostWindow.children(), (std::vector<unsigned long> { window }));
    EXPECT_EQ (hostWindow.sizeOf (window), std::make_pair (width, openHeight));

    // The drawer closes and opens again: the host follows each time.
    editorComponent.setDrawerOpen (false);
    testsupport::deliverPendingMessages();
    EXPECT_EQ (container.sizes.back(), pointOf (layout::windowHeightDrawerClosed, width));
    EXPECT_EQ (hostWindow.sizeOf (window), std::make_pair (width, layout::windowHeightDrawerClosed));

    editorComponent.setDrawerOpen (true);
    EXPECT_EQ (container.sizes.back(), pointOf (openHeight, width));
    EXPECT_EQ (container.sizes.size(), 3u);

    // The host closes its window: ours leaves it, the editor stays for a reopening.
    gui->SetViewContainer (nullptr);
    testsupport::deliverPendingMessages();
    EXPECT_FALSE (shown->isOnDesktop());
    EXPECT_TRUE (hostWindow.children().empty());
    shown->setSize (width, layout::windowHeightDrawerClosed);
    EXPECT_EQ (container.sizes.size(), 3u) << "a closed window hears nothing";

    // The GUI object goes: the editor with it.
    std::exchange (gui, nullptr)->Release();
    EXPECT_EQ (shown.getComponent(), nullptr);
}

TEST_F (AaxEditorWindow, OpeningTheViewAgainReplacesTheEditorAndTheProcessorKeepsItsState)
{
    ASSERT_TRUE (hostWindow.isAvailable()) << "run under xvfb-run";

    instance->UpdateParameterNormalizedValue ("34", 0.9, AAX_eUpdateSource_Unspecified);
    const auto state = processorState();

    openView();
    aaxtest::ViewContainer container (AAX_eViewContainer_Type_NativeWindowHandle, hostWindow.handle());
    gui->SetViewContainer (&container);
    const juce::Component::SafePointer<juce::Component> first (gui->getEditorComponent());

    // The host makes the view contents a second time while the window is open.
    openView();
    testsupport::deliverPendingMessages();
    EXPECT_EQ (first.getComponent(), nullptr) << "the old editor is deleted, not leaked";
    ASSERT_NE (gui->getEditorComponent(), nullptr);
    EXPECT_EQ (hostWindow.children(), (std::vector<unsigned long> { nativeWindowOf (editor()) })) << "the new one takes its place";

    // Close and reopen the window.
    gui->SetViewContainer (nullptr);
    gui->SetViewContainer (&container);
    testsupport::deliverPendingMessages();
    EXPECT_EQ (hostWindow.children(), (std::vector<unsigned long> { nativeWindowOf (editor()) }));
    EXPECT_EQ (processorState(), state);

    gui->Uninitialize();
    testsupport::deliverPendingMessages();
    EXPECT_TRUE (hostWindow.children().empty());
}

TEST_F (AaxEditorWindow, ContainersOtherThanANativeWindowShowNothing)
{
    ASSERT_TRUE (hostWindow.isAvailable()) << "run under xvfb-run";
    openView();

    struct Case
    {
        const char* what;
        std::int32_t type;
        void* handle;
    };

    for (const auto& c : { Case { "no container type", AAX_eViewContainer_Type_NULL, hostWindow.handle() },
                           Case { "another type", 1, hostWindow.handle() },
                           Case { "no window", AAX_eViewContainer_Type_NativeWindowHandle, nullptr } })
    {
        SCOPED_TRACE (c.what);
        aaxtest::ViewContainer container (c.type, c.handle);
        gui->SetViewContainer (&container);
        testsupport::deliverPendingMessages();
        EXPECT_FALSE (editor().isOnDesktop());
        EXPECT_TRUE (container.sizes.empty());
        EXPECT_TRUE (hostWindow.children().empty());
        gui->SetViewContainer (nullptr);
    }
}
