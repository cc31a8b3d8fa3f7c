/*
 * Renames without overwriting. The atomic no-replace rename is tried first, with a hard link and
 * unlink as the fallback. keepAside relies on errno staying as that call left it to tell a taken
 * name from another failure. isWriteProtected combines JUCE's access check with the file's
 * permission bits.
 */
#include "platform/FileMoves.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace solavin2::platform
{
    bool moveWithoutReplacing (const juce::File& from, const juce::File& to)
    {
        const auto source = from.getFullPathName().toRawUTF8();
        const auto target = to.getFullPathName().toRawUTF8();

        // Fails with EEXIST when the target exists, and nothing moves.
        if (renameat2 (AT_FDCWD, source, AT_FDCWD, target, RENAME_NOREPLACE) == 0)
            return true;

        // File systems without the no-replace rename: a hard link fails on an
        // existing name just the same.
        if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
            return false;

        // Gives the file a second name at the target; the old name is then removed.
        if (link (source, target) != 0)
            return false;

        unlink (source);
        return true;
    }

    juce::File keepAside (const juce::File& file, const juce::String& label)
    {
        const auto folder = file.getParentDirectory();
        const auto stem = file.getFileNameWithoutExtension() + " " + label;

        // Up to 1000 names are tried. Only EEXIST, meaning the name is taken, moves on to the next
        // number; any other failure gives up at once.
        for (int attempt = 1; attempt <= 1000; ++attempt)
        {
            const auto candidate = folder.getChildFile ((attempt == 1 ? stem : stem + " (" + juce::String (attempt) + ")")
                                                        + file.getFileExtension());
            if (moveWithoutReplacing (file, candidate))
                return candidate;
            if (errno != EEXIST)
                return {};
        }

        return {};
    }

    bool isWriteProtected (const juce::File& file)
    {
        struct stat info {};
        // A file that cannot be stat'ed is reported as not protected.
        if (stat (file.getFullPathName().toRawUTF8(), &info) != 0)
            return false;

        return ! file.hasWriteAccess() || (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
    }
}
