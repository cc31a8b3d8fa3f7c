/*
 * Reads and writes settings files in JUCE's three forms, chosen on read by the first four bytes:
 * "PROP" is binary, "CPRP" is binary after gzip, and anything else is parsed as XML. Every form
 * fills one map of names to values, so a later duplicate name replaces an earlier one. A file that
 * is partly damaged yields no values at all. Writing produces XML for the xml form and
 * uncompressed binary for any other form; the binary output goes through a temporary file.
 */
#include "platform/PropertiesFileForms.h"

#include "platform/BoundedXml.h"
#include "platform/RegularFile.h"

#include <cstring>
#include <limits>
#include <map>

namespace solavin2::platform
{
namespace
{
    // JUCE's marks, the first four bytes of a binary file.
    constexpr char binaryMark[] = { 'P', 'R', 'O', 'P' };
    constexpr char compressedMark[] = { 'C', 'P', 'R', 'P' };
    constexpr size_t markBytes = 4;
    constexpr size_t countBytes = 4;

    constexpr const char* rootTag = "PROPERTIES";
    constexpr const char* valueTag = "VALUE";
    constexpr const char* nameAttribute = "name";
    constexpr const char* valueAttribute = "val";

    using Pairs = std::map<juce::String, juce::String>;

    // False for a file shorter than the mark.
    bool startsWithMark (const juce::MemoryBlock& bytes, const char (&mark)[markBytes])
    {
        return bytes.getSize() >= markBytes && std::memcmp (bytes.getData(), mark, markBytes) == 0;
    }

    enum class StringRead { whole, cutShort, notUtf8 };

    // One NUL-ended string at `at`.
    StringRead readString (const char* data, size_t size, size_t& at, juce::String& text)
    {
        // Searches only the bytes left. When at already equals size, the length is zero, so the
        // search fails and the result is cutShort.
        const auto* end = static_cast<const char*> (std::memchr (data + at, 0, size - at));

        if (end == nullptr)
            return StringRead::cutShort;

        const auto length = (size_t) (end - (data + at));

        if (length > (size_t) std::numeric_limits<int>::max() || ! isStrictUtf8 (data + at, length))
            return StringRead::notUtf8;

        text = juce::String::fromUTF8 (data + at, (int) length);
        // Moves past the NUL: for "ab\0" at 0, length is 2 and at becomes 3.
        at += length + 1;
        return StringRead::whole;
    }

    // After the mark: the count, then the pairs. Like JUCE, a file cut short
    // gives the pairs that are whole; unlike JUCE, text that is no strict
    // UTF-8 (which JUCE's decoding would read past, or write back without
    // its end) refuses the file.
    bool readBinary (const char* data, size_t size, Pairs& pairs)
    {
        if (size < countBytes)
            return false;

        // A count above 0x7FFFFFFF turns negative under the cast and is refused.
        const auto count = (int) juce::ByteOrder::littleEndianInt (data);

        if (count < 0)
            return false;

        size_t at = countBytes;

        // Stops after count pairs or when the bytes run out, so a count larger than the data keeps
        // the pairs that were whole.
        for (int i = 0; i < count && at < size; ++i)
        {
            juce::String key, value;
            auto outcome = readString (data, size, at, key);

            if (outcome == StringRead::whole)
                outcome = readString (data, size, at, value);

            if (outcome == StringRead::notUtf8)
                return false;

            if (outcome == StringRead::cutShort)
                break;

            // Pairs with an empty key are dropped.
            if (key.isNotEmpty())
                pairs[key] = value;
        }

        return true;
    }

    bool readXml (const juce::MemoryBlock& bytes, int maxXmlDepth, Pairs& pairs)
    {
        // The bounded reader applies the depth and UTF-8 checks.
        const auto root = parseXmlWithinDepth (bytes.getData(), bytes.getSize(), maxXmlDepth);

        if (root == nullptr || ! root->hasTagName (rootTag))
            return false;

        // Children with other tags are ignored.
        for (auto* element : root->getChildWithTagNameIterator (valueTag))
        {
            const auto name = element->getStringAttribute (nameAttribute);

            if (name.isEmpty())
                continue;

            // JUCE keeps a value that is XML as an element of its own.
            if (auto* value = element->getFirstChildElement())
                pairs[name] = value->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());
            else
                pairs[name] = element->getStringAttribute (valueAttribute);
        }

        return true;
    }

    bool writeWhole (const juce::File& file, const void* data, size_t size)
    {
        // Written in full to a temporary file beside the target. Any failure returns before the
        // replace, so the target keeps its old contents.
        juce::TemporaryFile temporary (file);
        {
            juce::FileOutputStream out (temporary.getFile());

            if (! out.openedOk() || ! out.write (data, size))
                return false;

            out.flush();

            if (out.getStatus().failed())
                return false;
        }
        // Runs after the inner scope has closed the stream, so the temporary is complete before it
        // replaces the target.
        return temporary.overwriteTargetFileWithTemporary();
    }
} // namespace

PropertiesFileRead readPropertiesFile (const juce::File& file, juce::int64 maxBytes, int maxXmlDepth)
{
    PropertiesFileRead result;
    auto read = readRegularFile (file, maxBytes);

    // A missing file returns before the outcome is set to refused, with no values and no problem.
    if (read.outcome == RegularFileRead::Outcome::missing)
        return result;

    // Set first, so every early return below reports a refusal.
    result.outcome = PropertiesFileRead::Outcome::refused;

    if (! read.wasRead())
    {
        result.problem = read.describeProblem();
        return result;
    }

    auto& pairs = result.values;
    const auto* data = static_cast<const char*> (read.bytes.getData());
    bool readable = false;

    if (startsWithMark (read.bytes, binaryMark))
    {
        readable = readBinary (data + markBytes, read.bytes.getSize() - markBytes, pairs);
    }
    else if (startsWithMark (read.bytes, compressedMark))
    {
        // Inflated no further than the bound, so a small file cannot unpack
        // into gigabytes.
        juce::MemoryInputStream packed (data + markBytes, read.bytes.getSize() - markBytes, false);
        juce::GZIPDecompressorInputStream unpacked (packed);
        juce::MemoryBlock plain;
        // Reading one byte past the bound shows whether the plain data exceeds it: with maxBytes
        // 1000, 1001 bytes mean tooLarge.
        unpacked.readIntoMemoryBlock (plain, (ssize_t) maxBytes + 1);

        if ((juce::int64) plain.getSize() > maxBytes)
        {
            result.problem = RegularFileRead::describe (RegularFileRead::Outcome::tooLarge);
            return result;
        }

        readable = readBinary (static_cast<const char*> (plain.getData()), plain.getSize(), pairs);
    }
    else
    {
        readable = readXml (read.bytes, maxXmlDepth, pairs);
    }

    if (! readable)
    {
        // Drops any pairs read before the failure.
        pairs.clear();
        result.problem = "is damaged or is no settings file";
        return result;
    }

    result.outcome = PropertiesFileRead::Outcome::read;
    return result;
}

bool writePropertiesFile (const juce::File& file, const juce::StringPairArray& values, PropertiesFileForm form)
{
    const auto& keys = values.getAllKeys();
    const auto& texts = values.getAllValues();

    if (form == PropertiesFileForm::xml)
    {
        // Each child added at the front, last first: adding at the end walks
        // the whole list every time.
        juce::XmlElement document (rootTag);

        // Prepending from last to first keeps the original order: for a, b, c, c goes in first,
        // then b before it, then a.
        for (int i = keys.size(); --i >= 0;)
        {
            auto* element = new juce::XmlElement (valueTag);
            element->setAttribute (nameAttribute, keys[i]);
            element->setAttribute (valueAttribute, texts[i]);
            document.prependChildElement (element);
        }

        return document.writeTo (file, {});
    }

    juce::MemoryOutputStream out;
    out.write (binaryMark, markBytes);
    // JUCE writes the count little-endian, which matches littleEndianInt in readBinary.
    out.writeInt (keys.size());

    for (int i = 0; i < keys.size(); ++i)
    {
        // writeString writes UTF-8 followed by a NUL, which is the form readString expects.
        out.writeString (keys[i]);
        out.writeString (texts[i]);
    }

    return writeWhole (file, out.getData(), out.getDataSize());
}
} // namespace solavin2::platform
