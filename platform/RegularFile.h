#pragma once

#include <juce_core/juce_core.h>

// Every file the product reads from outside (presets and banks the user
// picks, the preferences, the standalone program's settings, the registry
// store) is read through here, never through JUCE's file readers. Anything
// may lie at such a path: a FIFO, whose open would wait for a writer for
// ever; a device such as /dev/zero, which never ends; a file far larger than
// any the product writes. The file is opened without blocking, taken only
// when it is a regular file (a link to one is fine), and read no further
// than the caller's bound, which is checked on the bytes read, so a file
// that grows meanwhile is still bounded.
//
// Any thread.
namespace solavin2::platform
{
struct RegularFileRead
{
    enum class Outcome
    {
        read,            // bytes holds the whole file
        missing,         // nothing at the path (or a link to nothing)
        notRegularFile,  // a folder, FIFO, device or socket
        tooLarge,        // more than the bound
        unreadable       // no permission, or an error while reading
    };

    Outcome outcome = Outcome::missing;
    juce::MemoryBlock bytes;

    bool wasRead() const noexcept { return outcome == Outcome::read; }

    // Why a file was not read, for a message to the user that names the
    // file first ("is not a regular file"); empty when it was.
    static juce::String describe (Outcome outcome);
    juce::String describeProblem() const { return describe (outcome); }
};

RegularFileRead readRegularFile (const juce::File& file, juce::int64 maxBytes);

// True when something that is no regular file lies at the path (or at the
// end of a link there): for paths that another library opens itself, such as
// SQLite, which would wait at a FIFO for ever.
bool isNotARegularFile (const juce::File& file);
} // namespace solavin2::platform
