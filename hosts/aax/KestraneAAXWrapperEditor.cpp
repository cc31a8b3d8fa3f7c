/*
 * Shows the processor's own editor inside the host's plug-in window. CreateViewContents asks the
 * wrapper's processor for an editor, and CreateViewContainer embeds it in the host's native window
 * handle and listens for its resizes. Each resize is sent to the host as the new view size.
 * takeOffHostWindow undoes the embedding before the editor is deleted or the container goes away.
 */
#include "hosts/aax/KestraneAAXWrapperEditor.h"

#include "hosts/aax_standin/AAX_Platform.h"
#include "hosts/aax/KestraneAAXWrapper.h"

IACFUnknown* KestraneAAXWrapperEditor::createInstance()
{
    // Casting through the GUI interface first fixes which IACFUnknown base the host receives.
    return static_cast<AAX_IACFEffectGUI*> (new KestraneAAXWrapperEditor());
}

KestraneAAXWrapperEditor::~KestraneAAXWrapperEditor()
{
    // Detaching first stops the listener and the desktop peer from referring to a deleted
    // component.
    takeOffHostWindow();
    editorComponent.reset();
}

AAX_Result KestraneAAXWrapperEditor::GetViewSize (AAX_Point* size) const
{
    if (editorComponent == nullptr || size == nullptr)
        return AAX_ERROR_NULL_OBJECT;

    size->vert = (float) editorComponent->getHeight();
    size->horz = (float) editorComponent->getWidth();
    return AAX_SUCCESS;
}

// A second call replaces the editor: the old one is taken off the host's
// window and deleted first, and the new one is shown where it was.
void KestraneAAXWrapperEditor::CreateViewContents()
{
    takeOffHostWindow();
    editorComponent.reset();

    auto* wrapper = dynamic_cast<KestraneAAXWrapper*> (GetEffectParameters());
    if (wrapper == nullptr)
        return;

    editorComponent.reset (wrapper->getProcessor().createEditor());
    if (editorComponent == nullptr)
        return;

    editorComponent->setVisible (true);

    // Without a container the editor is not embedded yet; CreateViewContainer embeds it once one
    // exists.
    if (GetViewContainer() != nullptr)
        CreateViewContainer();
}

void KestraneAAXWrapperEditor::CreateViewContainer()
{
    auto* container = GetViewContainer();

    if (container == nullptr || container->GetType() != AAX_eViewContainer_Type_NativeWindowHandle
        || container->GetPtr() == nullptr || editorComponent == nullptr)
        return;

    editorComponent->setOpaque (true);
    sendViewSizeToHost();

    // The listener is added only after a successful embed, so resizes are forwarded only for an
    // editor that sits on the host's window.
    if (solavin2::aax::embedInHostWindow (*editorComponent, container->GetPtr()))
        editorComponent->addComponentListener (this);
}

void KestraneAAXWrapperEditor::DeleteViewContainer()
{
    takeOffHostWindow();
}

void KestraneAAXWrapperEditor::takeOffHostWindow()
{
    if (editorComponent == nullptr)
        return;

    editorComponent->removeComponentListener (this);
    editorComponent->removeFromDesktop();
}

void KestraneAAXWrapperEditor::componentMovedOrResized (juce::Component&, bool, bool wasResized)
{
    if (wasResized)
        sendViewSizeToHost();
}

void KestraneAAXWrapperEditor::sendViewSizeToHost()
{
    auto* container = GetViewContainer();
    if (container == nullptr || editorComponent == nullptr)
        return;

    AAX_Point size;
    size.vert = (float) editorComponent->getHeight();
    size.horz = (float) editorComponent->getWidth();
    container->SetViewSize (size);
}
