#pragma once

#include "model/StuffRepository.h"

// The half of the shared resources that creates GUI objects: the drawables
// and look-and-feels registered in the repository, and the tooltip window.
// The model holds only this interface. The product layer, which may use the
// editor's classes, implements it and installs its maker with
// SharedRes::setGuiMaker before the first instance is built; each SharedRes
// then makes one and owns it for its whole life. Message thread only.
class SharedGuiResources
{
public:
    virtual ~SharedGuiResources() = default;

    // Called once, on the thread that first asks for a drawable or a
    // look-and-feel (the message thread), just before addLookAndFeels:
    // registers the drawables under their names.
    virtual void addDrawables (kq::StuffRepository& repository) = 0;

    // Called once, right after addDrawables (the shared resources are built
    // by then: the catalog, the databases and the preferences exist): builds
    // the look-and-feels from the repository's images and fonts and registers
    // them under their names. The repository owns what it is given.
    virtual void addLookAndFeels (kq::StuffRepository& repository) = 0;

    // Tooltips on or off. The tooltip window (no parent, no delay) is there
    // while they are on once an editor was shown: made earlier, it would set
    // up the window system for every instance of a session, most of which
    // never show one.
    virtual void setTooltipsEnabled (bool enabled) = 0;
    virtual bool areTooltipsEnabled() const = 0;

    // An editor (in any form: a host's window, the standalone's) is shown.
    virtual void editorShown() = 0;
};
