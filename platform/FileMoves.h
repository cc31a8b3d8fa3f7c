#pragma once

#include <juce_core/juce_core.h>

// Moves that never overwrite: the product's files are shared by every process
// on the machine (hosts, the standalone program), and a file the user may
// need (a damaged database, a stray file in a data folder's place) is kept
// under another name rather than deleted.
namespace solavin2::platform
{
    // Renames `from` to `to` unless `to` exists (then false, and nothing
    // moves). Atomic: of several processes moving onto one name, one wins.
    bool moveWithoutReplacing (const juce::File& from, const juce::File& to);

    // Moves the file to an unused name beside it, "<name> <label>.<ext>" or
    // "<name> <label> (2).<ext>" and so on. Returns where it went, or an
    // empty File when it could not be moved (it is then left as it was).
    juce::File keepAside (const juce::File& file, const juce::String& label);

    // True for a file that must not be rewritten: one without write access, or
    // one whose permissions grant nobody writing (which binds the super-user
    // too, since replacing by rename would otherwise go through).
    bool isWriteProtected (const juce::File& file);
}
