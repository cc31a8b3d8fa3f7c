#pragma once

#include "hosts/aax_standin/AAX_EffectGUI.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

// The GUI object of the third host format: it puts the processor's editor
// into the native window the host provides and tells the host the editor's
// size whenever it changes (the drawer opening and closing).
//
// Lifetime: the editor is made when the view contents are created (a second
// time replaces it), shown while the host gives a native window, taken off
// it when the host closes the window, and deleted with this object. The
// effect-parameters object it belongs to (and so the processor) lives at
// least as long: this object holds a reference to it.
//
// Threads: the host's main thread, which is JUCE's message thread.
class KestraneAAXWrapperEditor : public AAX_CEffectGUI,
                                 public juce::ComponentListener
{
public:
    // Create procedure 1 of the description: a new GUI object with one
    // reference for the host.
    static IACFUnknown* createInstance();

    // The editor's height and width; AAX_ERROR_NULL_OBJECT without one.
    AAX_Result GetViewSize (AAX_Point* size) const override;
    AAX_Result TimerWakeup() override { return AAX_SUCCESS; }

    // The editor while there is one.
    juce::Component* getEditorComponent() const noexcept { return editorComponent.get(); }

protected:
    void CreateViewContents() override;
    void CreateViewContainer() override;
    void DeleteViewContainer() override;

private:
    KestraneAAXWrapperEditor() = default;
    ~KestraneAAXWrapperEditor() override;

    void componentMovedOrResized (juce::Component& component, bool wasMoved, bool wasResized) override;
    void sendViewSizeToHost();
    void takeOffHostWindow();

    std::unique_ptr<juce::Component> editorComponent;

    JUCE_DECLARE_NON_COPYABLE (KestraneAAXWrapperEditor)
};
