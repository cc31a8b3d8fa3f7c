/*
 * Reads a file into memory within a size bound, refusing anything that is not a regular file. The
 * path is opened without blocking, then fstat on the open descriptor checks its kind and stated
 * size. A loop then reads until end of file or one byte past the bound, growing the buffer if the
 * file has outgrown its stated size. The Descriptor closes the file on every return.
 * isNotARegularFile does the kind check alone, by stat on the path.
 */
#include "platform/RegularFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace solavin2::platform
{
namespace
{
    // Closes the descriptor on every way out.
    struct Descriptor
    {
        explicit Descriptor (int d) noexcept : fd (d) {}
        ~Descriptor()
        {
            if (fd >= 0)
                ::close (fd);
        }
        // -1 when open failed; the destructor then closes nothing.
        const int fd;
    };

    constexpr size_t minimumGrowthBytes = 64 * 1024;
} // namespace

juce::String RegularFileRead::describe (Outcome outcome)
{
    switch (outcome)
    {
        case Outcome::read:           return {};
        case Outcome::missing:        return "does not exist";
        case Outcome::notRegularFile: return "is not a regular file";
        case Outcome::tooLarge:       return "is larger than any file of this kind can be";
        case Outcome::unreadable:     return "cannot be read";
    }
    return {};
}

RegularFileRead readRegularFile (const juce::File& file, juce::int64 maxBytes)
{
    using Outcome = RegularFileRead::Outcome;
    RegularFileRead result;

    // The default outcome, missing, stands for an empty path.
    if (file == juce::File())
        return result;

    // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a
    // writer. It changes nothing for a regular file.
    const Descriptor d (::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));

    if (d.fd < 0)
    {
        // ENOTDIR, a path through something that is not a folder, also counts as missing.
        result.outcome = (errno == ENOENT || errno == ENOTDIR) ? Outcome::missing : Outcome::unreadable;
        return result;
    }

    struct stat status {};

    if (::fstat (d.fd, &status) != 0)
    {
        result.outcome = Outcome::unreadable;
        return result;
    }

    if (! S_ISREG (status.st_mode))
    {
        result.outcome = Outcome::notRegularFile;
        return result;
    }

    if (status.st_size > maxBytes)
    {
        result.outcome = Outcome::tooLarge;
        return result;
    }

    // One byte beyond the bound tells a file that grew past it.
    const auto limit = (size_t) juce::jmax ((juce::int64) 0, maxBytes) + 1;
    // Room for one byte past the stated size: with maxBytes 100 and a 40-byte file, 41 bytes; the
    // reads fill 40, the next returns 0 and the loop ends.
    result.bytes.setSize (juce::jmin (limit, (size_t) status.st_size + 1));
    size_t total = 0;

    for (;;)
    {
        if (total == result.bytes.getSize())
        {
            // Bound plus one bytes are in: the file is too large and is refused below.
            if (total >= limit)
                break;
            // The file grew since fstat: room for as much again.
            result.bytes.setSize (juce::jmin (limit, juce::jmax (total * 2, minimumGrowthBytes)));
        }

        const auto got = ::read (d.fd, static_cast<char*> (result.bytes.getData()) + total, result.bytes.getSize() - total);

        // A read cut short by a signal is tried again.
        if (got < 0 && errno == EINTR)
            continue;

        if (got < 0)
        {
            result.bytes.reset();
            result.outcome = Outcome::unreadable;
            return result;
        }

        if (got == 0)
            break;

        total += (size_t) got;
    }

    if (total >= limit)
    {
        result.bytes.reset();
        result.outcome = Outcome::tooLarge;
        return result;
    }

    result.bytes.setSize (total);
    result.outcome = Outcome::read;
    return result;
}

bool isNotARegularFile (const juce::File& file)
{
    struct stat status {};
    // stat follows links, so a link to a folder counts; a missing path gives false.
    return file != juce::File() && ::stat (file.getFullPathName().toRawUTF8(), &status) == 0 && ! S_ISREG (status.st_mode);
}
} // namespace solavin2::platform
