#include "ui/widgets/HackedTextEditor1.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace kq
{
namespace
{
// A new desktop window can only take the focus once the window system has
// shown it; until then the lift retries this often, this many times.
constexpr int focusRetryMilliseconds = 20;
constexpr int focusRetryAttempts = 25;
} // namespace

HackedTextEditor1::HackedTextEditor1 (const juce::String& componentName)
    : juce::TextEditor (componentName)
{
}

HackedTextEditor1::~HackedTextEditor1()
{
    stopTimer();
}

void HackedTextEditor1::focusGained (FocusChangeType cause)
{
    if (reentryGuard)
        return;

    juce::TextEditor::focusGained (cause);

    if (isOnDesktop() || getParentComponent() == nullptr)
        return;

    savedParent = getParentComponent();
    savedBounds = getBounds();

    // Taken off its parent, the editor loses the focus for a moment; the
    // guard keeps that from reaching its listeners or bringing it back.
    reentryGuard = true;
    addToDesktop (0, nullptr);
    grabKeyboardFocus();
    reentryGuard = false;

    if (! hasKeyboardFocus (false))
    {
        focusAttempts = 0;
        startTimer (focusRetryMilliseconds);
    }
}

void HackedTextEditor1::timerCallback()
{
    if (! isOnDesktop() || hasKeyboardFocus (false))
    {
        stopTimer();
        return;
    }

    if (++focusAttempts > focusRetryAttempts)
    {
        // The window never took the focus: back into the panel, as it was.
        stopTimer();
        returnToParent();
        return;
    }

    reentryGuard = true;
    grabKeyboardFocus();
    reentryGuard = false;
}

void HackedTextEditor1::returnToParent()
{
    reentryGuard = true;
    if (auto* parent = savedParent.getComponent())
    {
        parent->addChildComponent (this, -1);
        setBounds (savedBounds);
        // The window that held it is gone; some hosts' windows are not told
        // to draw what it covered until the pointer moves over them.
        parent->repaint (savedBounds);
    }
    else
    {
        removeFromDesktop();
    }
    reentryGuard = false;
}

void HackedTextEditor1::focusLost (FocusChangeType cause)
{
    if (reentryGuard)
        return;

    stopTimer();
    if (isOnDesktop())
        returnToParent();

    juce::TextEditor::focusLost (cause);
}

//==============================================================================
bool usesPlainTextEditors()
{
    static const bool plain = []
    {
        using Host = juce::PluginHostType;
        const auto wrapper = Host::getPluginLoadedAs();
        if (wrapper == juce::AudioProcessor::wrapperType_Undefined || wrapper == juce::AudioProcessor::wrapperType_Standalone)
            return true;

        // The hosts in which the lifted editor misbehaves.
        const Host::HostType plainHosts[] { Host::CakewalkSonarGeneric, Host::AppleLogic, Host::SteinbergCubase4,
                                            Host::SteinbergCubase5, Host::StudioOne };
        const auto host = Host().type;
        return std::find (std::begin (plainHosts), std::end (plainHosts), host) != std::end (plainHosts);
    }();

    return plain;
}

std::unique_ptr<juce::TextEditor> createTextEditor (const juce::String& componentName)
{
    if (usesPlainTextEditors())
        return std::make_unique<juce::TextEditor> (componentName);
    return std::make_unique<HackedTextEditor1> (componentName);
}
} // namespace kq
