#pragma once

#include <juce_core/juce_core.h>

namespace solavin2::tools
{
/** The archive paths taken from a resource folder, in archive order:
    "catalog.xml", then the folder "images/" and everything below it, then
    "fonts/" and everything below it. Folders appear as entries ending in "/"
    before their contents; files come before subfolders, each sorted by byte
    order so that the result never depends on the locale or the file system.
    Dot-files are left out. */
juce::StringArray listArchivePaths (const juce::File& resourceFolder);

/** Builds the ZIP archive of a resource folder. Every entry carries the same
    fixed time, so equal inputs give equal bytes. Returns false when a listed
    file cannot be read. */
bool buildResourceArchive (const juce::File& resourceFolder, juce::MemoryBlock& archive);
} // namespace solavin2::tools
