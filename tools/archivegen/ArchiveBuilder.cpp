/*
 * Turns a resource folder into a ZIP archive in memory whose bytes depend only on the folder's
 * contents. listArchivePaths builds the entry list: "catalog.xml" first, then "images" and "fonts"
 * walked by addFolder, which emits each folder's own path before its files and subfolders.
 * buildResourceArchive opens a stream for each listed path, with an empty one for folder entries,
 * and adds it at a per-extension compression level and one fixed time. No entry is written until
 * every path has a stream.
 */
#include "tools/archivegen/ArchiveBuilder.h"

namespace solavin2::tools
{
namespace
{
bool isHidden (const juce::File& f) { return f.getFileName().startsWithChar ('.'); }

// Dot-entries are dropped. The rest are sorted by strcmp on their UTF-8 names, so "B.png" comes
// before "a.png" whatever the locale or file system.
juce::Array<juce::File> sortedChildren (const juce::File& folder, int whatToFind)
{
    auto found = folder.findChildFiles (whatToFind, false, "*", juce::File::FollowSymlinks::no);
    found.removeIf ([] (const juce::File& f) { return isHidden (f); });
    std::sort (found.begin(), found.end(), [] (const juce::File& a, const juce::File& b)
               { return std::strcmp (a.getFileName().toRawUTF8(), b.getFileName().toRawUTF8()) < 0; });
    return found;
}

// Walks depth first, for example "images/", then "images/a.png", then "images/sub/" and its
// contents.
void addFolder (const juce::File& folder, const juce::String& prefix, juce::StringArray& paths)
{
    paths.add (prefix);
    for (const auto& f : sortedChildren (folder, juce::File::findFiles))
        paths.add (prefix + f.getFileName());
    for (const auto& d : sortedChildren (folder, juce::File::findDirectories))
        addFolder (d, prefix + d.getFileName() + "/", paths);
}

// DOS time stamps have no zone; building the time from local fields and
// reading it back as local fields gives the same stamp in every time zone.
juce::Time fixedEntryTime() { return juce::Time (2026, 0, 1, 0, 0, 0, 0, true); }

// Level 9 for names ending in .xml or .txt in any case; level 0 stores every other file as it is.
int compressionFor (const juce::String& path)
{
    // PNGs and fonts are compressed already; deflating them again only costs time.
    return path.endsWithIgnoreCase (".xml") || path.endsWithIgnoreCase (".txt") ? 9 : 0;
}
} // namespace

juce::StringArray listArchivePaths (const juce::File& resourceFolder)
{
    juce::StringArray paths;
    if (resourceFolder.getChildFile ("catalog.xml").existsAsFile())
        paths.add ("catalog.xml");
    // A missing images or fonts folder contributes nothing, not even its folder entry.
    for (const char* folderName : { "images", "fonts" })
        if (auto folder = resourceFolder.getChildFile (folderName); folder.isDirectory())
            addFolder (folder, juce::String (folderName) + "/", paths);
    return paths;
}

bool buildResourceArchive (const juce::File& resourceFolder, juce::MemoryBlock& archive)
{
    if (! resourceFolder.isDirectory())
        return false;

    juce::ZipFile::Builder builder;
    for (const auto& path : listArchivePaths (resourceFolder))
    {
        std::unique_ptr<juce::InputStream> stream;
        // Folder entries are marked only by the trailing slash of their path and carry no data.
        if (path.endsWithChar ('/'))
            stream = std::make_unique<juce::MemoryInputStream> (juce::MemoryBlock(), false);
        else
            stream = resourceFolder.getChildFile (path).createInputStream();

        // One unreadable file fails the whole build, and the archive block has not been touched
        // yet.
        if (stream == nullptr)
            return false;
        // The builder owns the released stream from here on.
        builder.addEntry (stream.release(), compressionFor (path), path, fixedEntryTime());
    }

    archive.reset();
    // Writing starts at the beginning of the cleared block instead of appending to it.
    juce::MemoryOutputStream out (archive, false);
    return builder.writeToStream (out, nullptr);
}
} // namespace solavin2::tools
