#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace kq
{
// A text editor that lifts itself onto the desktop as a borderless window of
// its own, at the same place on the screen, while it has the keyboard focus,
// so that typing reaches it in hosts that keep key presses from plug-in
// windows; it returns into its parent at its old bounds when it loses the
// focus, before its listeners hear of the loss.
//
// Message thread only.
class HackedTextEditor1 : public juce::TextEditor,
                          private juce::Timer
{
public:
    explicit HackedTextEditor1 (const juce::String& componentName = {});
    ~HackedTextEditor1() override;

    void focusGained (FocusChangeType) override;
    void focusLost (FocusChangeType) override;

private:
    void timerCallback() override;
    void returnToParent();

    bool reentryGuard = false;
    juce::Component::SafePointer<juce::Component> savedParent;
    juce::Rectangle<int> savedBounds;
    int focusAttempts = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HackedTextEditor1)
};

// Whether value fields are plain text editors: in a program of our own (not
// a plug-in), and in the hosts where lifting the editor does not work.
bool usesPlainTextEditors();

// A value field for the editor: a plain juce::TextEditor where
// usesPlainTextEditors() says so, else a HackedTextEditor1. The caller owns it.
std::unique_ptr<juce::TextEditor> createTextEditor (const juce::String& componentName);
} // namespace kq
