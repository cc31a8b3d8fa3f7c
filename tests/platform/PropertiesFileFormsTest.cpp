// JUCE's properties files read and written without JUCE's reader and
// writer: the same values in every form, JUCE's own files read alike, and
// hostile files refused at once or read in time proportional to their size.
#include "tests/support/HostileFiles.h"
#include "platform/PropertiesFileForms.h"

#include <gtest/gtest.h>

#include <juce_data_structures/juce_data_structures.h>

namespace
{
using Outcome = solavin2::platform::PropertiesFileRead::Outcome;
using Form = solavin2::platform::PropertiesFileForm;
using Values = std::map<juce::String, juce::String>;
using namespace testsupport::hostile;

// Default size limit for readPropertiesFile: 1 MiB. compressedBomb unpacks to twice this, so a
// reader that enforces it must refuse that file.
constexpr juce::int64 bound = 1024 * 1024;
// Nesting limit given to every read. The "XML deeper than allowed" case nests PROPERTIES, VALUE,
// b, c and d, five levels, and must be refused under it.
constexpr int depth = 4;

class PropertiesFileFormsTest : public ::testing::Test
{
protected:
    // Deletes the temporary folder and everything the case left in it.
    ~PropertiesFileFormsTest() override { folder.deleteRecursively(); }

    // Runs the reader under returnsWithin, so a hang fails the test as "reading" instead of
    // stalling the run. The result is copied out through the reference capture.
    solavin2::platform::PropertiesFileRead read (juce::int64 maxBytes = bound) const
    {
        solavin2::platform::PropertiesFileRead result;
        returnsWithin (hangLimitSeconds, "reading", [&] { result = solavin2::platform::readPropertiesFile (file, maxBytes, depth); });
        return result;
    }

    juce::File folder = juce::File::createTempFile ("properties");
    // The comma expression creates the folder before the file path is taken. This relies on folder
    // being declared, and so initialised, before file.
    juce::File file = (folder.createDirectory(), folder.getChildFile ("settings.bin"));
};

// writePropertiesFile takes a StringPairArray, while results come back as a std::map. Comparing
// maps compares keys and values regardless of the order they were written in.
juce::StringPairArray toArray (const Values& values)
{
    juce::StringPairArray array;
    array.addMap (values);
    return array;
}

// Text that looks like markup, or holds what XML escapes, comes back as it went.
const Values awkward {
    { "audioSetup", "<DEVICESETUP deviceType=\"ALSA\"><MIDIINPUT name=\"a&b\"/></DEVICESETUP>" },
    { "deepLooking", juce::String::repeatedString ("<a>", 1000) },
    { "empty", "" },
    { "text", juce::String::fromUTF8 ("caf\xc3\xa9 \"quoted\" 'single' <tag> & \t tab\nline") },
    { "windowX", "-100" },
};

TEST_F (PropertiesFileFormsTest, BothFormsRoundTripAndJuceReadsThemAlike)
{
    for (const auto form : { Form::xml, Form::binary })
    {
        SCOPED_TRACE (form == Form::xml ? "xml" : "binary");
        ASSERT_TRUE (solavin2::platform::writePropertiesFile (file, toArray (awkward), form));
        const auto back = read();
        ASSERT_EQ (back.outcome, Outcome::read) << back.problem;
        EXPECT_EQ (back.values, awkward);

        // An earlier program of ours reads it with JUCE's reader.
        juce::PropertiesFile::Options options;
        // Keeps JUCE's PropertiesFile from writing back over the file under test.
        options.doNotSave = true;
        juce::PropertiesFile juceReader (file, options);
        EXPECT_TRUE (juceReader.isValidFile());
        for (const auto& [key, value] : awkward)
            EXPECT_EQ (juceReader.getValue (key), value) << key;
    }
}

TEST_F (PropertiesFileFormsTest, FilesThatJuceWroteAreReadInEachForm)
{
    const Values values { { "audioSetup", "<DEVICESETUP deviceType=\"JACK\"/>" }, { "filterState", "VkMyIQ==" }, { "windowY", "87" } };

    for (const auto format : { juce::PropertiesFile::storeAsXML, juce::PropertiesFile::storeAsBinary,
                               juce::PropertiesFile::storeAsCompressedBinary })
    {
        SCOPED_TRACE ((int) format);
        // Removed first, so that JUCE's PropertiesFile starts empty instead of loading what the
        // previous format left.
        file.deleteFile();
        {
            juce::PropertiesFile::Options options;
            options.storageFormat = format;
            // A negative delay means JUCE saves only on the explicit save() call.
            options.millisecondsBeforeSaving = -1;
            // Scoped, so the writer is destroyed and the file finished before this program reads
            // it.
            juce::PropertiesFile juceWriter (file, options);
            for (const auto& [key, value] : values)
                juceWriter.setValue (key, value);
            ASSERT_TRUE (juceWriter.save());
        }

        // JUCE's XML form keeps the device setup as an element of its own.
        const auto back = read();
        ASSERT_EQ (back.outcome, Outcome::read) << back.problem;
        EXPECT_EQ (back.values, values);
    }
}

// Builds a binary properties file by hand: "PROP", a 32-bit count, then each string with its
// ending NUL. For example, binaryFile (1, { "a", "1" }) is 4 + 4 + 2 + 2 = 12 bytes. The count
// need not match the strings given.
juce::MemoryBlock binaryFile (int count, std::initializer_list<const char*> strings, size_t extraBytes = 0)
{
    juce::MemoryOutputStream out;
    out.write ("PROP", 4);
    out.writeInt (count);
    for (const auto* s : strings)
        out.write (s, std::strlen (s) + 1);
    out.write ("\x01\x02", extraBytes);
    return out.getMemoryBlock();
}

// Packed, small; unpacked, twice the bound.
juce::MemoryBlock compressedBomb()
{
    // "CPRP" followed by a gzip stream at level 9. Compressed zeros stay small, while the unpacked
    // stream runs past twice the bound.
    juce::MemoryOutputStream out;
    out.write ("CPRP", 4);
    {
        // The compressor must be destroyed before the block is taken, so that its stream is
        // flushed and ended.
        juce::GZIPCompressorOutputStream packed (out, 9);
        packed.writeInt (1);
        const juce::MemoryBlock zeros ((size_t) bound * 2, true);
        // The key "k" and then the zeros: the first zero ends an empty value and the rest run on
        // past the bound.
        packed.write ("k\0", 2);
        packed.write (zeros.getData(), zeros.getSize());
    }
    return out.getMemoryBlock();
}

TEST_F (PropertiesFileFormsTest, HostileFilesAreRefusedAndLeftAsTheyWere)
{
    // Turn fixed contents into the make functions that cases expect. Each captures its data by
    // value so it outlives this scope.
    const auto bytes = [] (const juce::MemoryBlock& block)
    { return [block] (const juce::File& f) { return f.replaceWithData (block.getData(), block.getSize()); }; };
    const auto text = [] (const juce::String& t) { return [t] (const juce::File& f) { return f.replaceWithText (t); }; };

    auto cases = thingsThatAreNoFile ("<PROPERTIES>");
    cases.insert (cases.end(), {
        { "XML nested 200,000 deep", text ("<PROPERTIES>" + juce::String::repeatedString ("<VALUE>", 200000)) },
        { "XML deeper than allowed", text ("<PROPERTIES><VALUE name=\"a\"><b><c><d/></c></b></VALUE></PROPERTIES>") },
        { "another document", text ("<project/>") },
        { "an empty file", text ({}) },
        { "binary text that is no UTF-8", bytes (binaryFile (1, { "key", "\xc3" })) },
        // JUCE decodes it, then writes the string back a byte short, without its end.
        { "binary text in an overlong form", bytes (binaryFile (2, { "k\xc0\x94", "v", "a", "1" })) },
        { "binary with a negative count", bytes (binaryFile (-1, {})) },
        { "compressed, unpacking beyond the bound", bytes (compressedBomb()) },
    });

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Deleted recursively because an earlier case may have left a directory, link or FIFO at
        // the path.
        ASSERT_TRUE (file.deleteRecursively());
        ASSERT_TRUE (c.make (file));
        // Taken before reading, so the last check shows that a refusal changes nothing at the
        // path.
        const auto before = fingerprint (file);

        const auto result = read();
        EXPECT_EQ (result.outcome, Outcome::refused);
        EXPECT_TRUE (result.values.empty());
        EXPECT_TRUE (result.problem.isNotEmpty());
        EXPECT_EQ (fingerprint (file), before);
    }
}

TEST_F (PropertiesFileFormsTest, DamageThatJuceToleratesReadsAsJuceReadsIt)
{
    struct Case
    {
        const char* what;
        juce::MemoryBlock bytes;
        Values values;
    };
    // No ending NUL is copied, so the file holds exactly the text.
    const auto utf8 = [] (const char* t) { return juce::MemoryBlock (t, std::strlen (t)); };
    const Case cases[] = {
        { "binary cut within a pair", binaryFile (3, { "a", "1", "b" }, 0), { { "a", "1" } } },
        { "binary with fewer pairs than counted", binaryFile (5, { "a", "1" }), { { "a", "1" } } },
        { "binary with more pairs than counted", binaryFile (1, { "a", "1", "b", "2" }), { { "a", "1" } } },
        { "a key twice: the last value", binaryFile (2, { "a", "1", "a", "2" }), { { "a", "2" } } },
        { "an empty key", binaryFile (2, { "", "1", "b", "2" }), { { "b", "2" } } },
        { "XML after a byte order mark", utf8 ("\xef\xbb\xbf<PROPERTIES><VALUE name=\"a\" val=\"1\"/></PROPERTIES>"), { { "a", "1" } } },
        { "XML with other elements", utf8 ("<PROPERTIES><OTHER/><VALUE val=\"x\"/><VALUE name=\"a\" val=\"1\"/></PROPERTIES>"), { { "a", "1" } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Overwrites whatever the previous case wrote.
        ASSERT_TRUE (file.replaceWithData (c.bytes.getData(), c.bytes.getSize()));
        const auto result = read();
        ASSERT_EQ (result.outcome, Outcome::read) << result.problem;
        EXPECT_EQ (result.values, c.values);
    }
}

// Many keys: written and read in time proportional to the file (JUCE's own
// reader and writer took minutes over 32,000 keys).
TEST_F (PropertiesFileFormsTest, ManyKeysRoundTrip)
{
    constexpr int numKeys = 100000;
    Values many;
    for (int i = 0; i < numKeys; ++i)
        many.emplace ("key" + juce::String (i), juce::String (i * 7));

    for (const auto form : { Form::xml, Form::binary })
    {
        SCOPED_TRACE (form == Form::xml ? "xml" : "binary");
        // Writing is timed as well as reading, so slow writing fails here rather than hanging.
        returnsWithin (hangLimitSeconds, "writing", [&] { ASSERT_TRUE (solavin2::platform::writePropertiesFile (file, toArray (many), form)); });
        // Keys such as "key12345" and values up to six digits come to about 16 bytes a pair in
        // binary, 1.6 MB over 100,000 keys. That is past the default bound, so the limit is raised
        // to 16 MiB.
        const auto back = read (16 * bound);
        ASSERT_EQ (back.outcome, Outcome::read) << back.problem;
        EXPECT_EQ (back.values, many);
    }
}
} // namespace
