// Exchange documents ("*.ksp", "*.ksb", the clipboard) against a user
// database (whose earlier-generation importer takes nothing yet) and a
// factory database (no importer): what passes, what is refused, and what a
// round trip keeps.
#include "model/Base64.h"
#include "model/Catalog.h"
#include "tests/support/HostileFiles.h"
#include "model/PresetExchange.h"
#include "model/Solavin1PresetImporter.h"
#include "tests/model/TestSupport.h"
#include "model/XmlBlock.h"

#include <gtest/gtest.h>

namespace
{
// Serialises a minimal preset element, version 1 plus a marker attribute, with writeXmlBlock;
// different markers give different bytes, so round trips can be compared.
juce::MemoryBlock presetBlock (const juce::String& marker)
{
    juce::XmlElement preset ("preset");
    preset.setAttribute ("version", 1);
    preset.setAttribute ("marker", marker);
    juce::MemoryBlock block;
    kq::writeXmlBlock (preset, block);
    return block;
}

// The Base64 text of such a block, as it appears in a document's content attribute.
juce::String content (const juce::String& marker) { return kq::base64Encode (presetBlock (marker)); }

class PresetExchangeTest : public ::testing::Test
{
protected:
    // Each database is created empty, opened with true (the read-only test below reopens with
    // false) and given one bank "Target", so bank 0 exists in both.
    void SetUp() override
    {
        for (auto* db : { &userFile, &factoryFile })
            ASSERT_TRUE (kq::PresetManager::createDatabase (*db));
        ASSERT_TRUE (user.openDatabase (true));
        ASSERT_TRUE (factory.openDatabase (true));
        ASSERT_TRUE (user.createBank (-1, "Target"));
        ASSERT_TRUE (factory.createBank (-1, "Target"));
    }

    juce::TemporaryFile userTemp { ".db" }, factoryTemp { ".db" };
    const juce::File userFile = userTemp.getFile(), factoryFile = factoryTemp.getFile();
    kq::PresetManager user { "SOLAVIN 2", userFile }, factory { "SOLAVIN 2", factoryFile };
    // The user exchange has an importer that accepts nothing; the factory exchange is built
    // without one.
    kq::PresetExchange userExchange { user, kq::PresetExchange::unavailableImporter() };
    kq::PresetExchange factoryExchange { factory };
};

// Two distinct preset contents shared by every test; c2 matters only where two presets must
// differ.
const juce::String c1 = content ("one"), c2 = content ("two");

// One document and what each attempt should return: as a preset into the user or the factory
// database, and as a new bank in either.
struct DocumentCase
{
    const char* what;
    juce::String text;
    bool presetForUser, presetForFactory, bank;
};

// Every document against both managers: as a preset into a slot, and as a
// bank (which counts only when every child passed).
TEST_F (PresetExchangeTest, DocumentsAgainstBothManagers)
{
    const juce::String decl = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    // Expectations by rule: tag and attribute names match without case but the product name with
    // case; version 1 is taken and version 2 never; a preset without version goes to an importer
    // where one is set; content must be Base64 of a preset block; a DOCTYPE, an element inside a
    // preset or a repeated index refuses the document; a bank element is never a preset, and a
    // bank without version or children still comes in.
    const std::vector<DocumentCase> cases {
        { "valid preset", decl + "<preset manager_format_version=\"1\" name=\"A\" flag=\"0\" product_name=\"SOLAVIN 2\" content=\"" + c1 + "\"/>", true, true, false },
        { "valid bank", decl + "<bank manager_format_version=\"1\" name=\"B\" product_name=\"SOLAVIN 2\"><preset manager_format_version=\"1\" name=\"A\" flag=\"0\" product_name=\"SOLAVIN 2\" content=\"" + c1 + "\" index=\"3\"/></bank>", false, false, true },
        { "version 2", "<preset manager_format_version=\"2\" name=\"A\" flag=\"0\" product_name=\"SOLAVIN 2\" content=\"" + c1 + "\"/>", false, false, false },
        // Without a version a preset goes to the importer: the user database's takes nothing yet.
        { "no version", "<preset name=\"A\" flag=\"0\" product_name=\"SOLAVIN 2\" content=\"" + c1 + "\"/>", false, true, false },
        { "no version bank", "<bank name=\"B\" product_name=\"SOLAVIN 2\"/>", false, false, true },
        { "foreign product", "<preset manager_format_version=\"1\" name=\"A\" flag=\"0\" product_name=\"OTHER\" content=\"" + c1 + "\"/>", false, false, false },
        { "product in other case", "<preset manager_format_version=\"1\" name=\"A\" flag=\"0\" product_name=\"Solavin 2\" content=\"" + c1 + "\"/>", false, false, false },
        { "names in other case", "<PRESET Manager_Format_Version=\"1\" NAME=\"A\" Flag=\"0\" PRODUCT_NAME=\"SOLAVIN 2\" Content=\"" + c1 + "\"/>", true, true, false },
        { "missing content", "<preset manager_format_version=\"1\" name=\"A\" flag=\"0\" product_name=\"SOLAVIN 2\"/>", false, false, false },
        { "bad Base64", "<preset manager_format_version=\"1\" name=\"A\" flag=\"0\" product_name=\"SOLAVIN 2\" content=\"!!!!\"/>", false, false, false },
        { "Base64 of no preset block", "<preset manager_format_version=\"1\" name=\"A\" flag=\"0\" product_name=\"SOLAVIN 2\" content=\"aGVsbG8gd29ybGQ=\"/>", false, false, false },
        { "bank as preset, preset tag wrong", "<bank manager_format_version=\"1\" name=\"A\" flag=\"0\" product_name=\"SOLAVIN 2\" content=\"" + c1 + "\"/>", false, false, true },
        { "duplicate index", "<bank manager_format_version=\"1\" name=\"B\" product_name=\"SOLAVIN 2\"><preset manager_format_version=\"1\" name=\"A\" flag=\"0\" product_name=\"SOLAVIN 2\" content=\"" + c1 + "\" index=\"2\"/><preset manager_format_version=\"1\" name=\"A2\" flag=\"0\" product_name=\"SOLAVIN 2\" content=\"" + c2 + "\" index=\"2\"/></bank>", false, false, false },
        { "DOCTYPE", "<!DOCTYPE preset [<!ENTITY x \"y\">]><preset manager_format_version=\"1\" name=\"&x;\" flag=\"0\" product_name=\"SOLAVIN 2\" content=\"" + c1 + "\"/>", false, false, false },
        { "external entity", "<!DOCTYPE preset [<!ENTITY x SYSTEM \"secret.txt\">]><preset manager_format_version=\"1\" name=\"&x;\" flag=\"0\" product_name=\"SOLAVIN 2\" content=\"" + c1 + "\"/>", false, false, false },
        { "nested too deep", "<bank manager_format_version=\"1\" name=\"B\" product_name=\"SOLAVIN 2\"><preset><x/></preset></bank>", false, false, false },
        { "not XML", "hello", false, false, false },
        { "empty", "", false, false, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        for (auto* exchange : { &userExchange, &factoryExchange })
        {
            auto& db = exchange->getManager();
            const bool expectPreset = exchange == &userExchange ? c.presetForUser : c.presetForFactory;
            // Slot (0,0) is emptied first; clearing may fail only where it is already empty.
            ASSERT_TRUE (db.clearPreset (0, 0) || db.isPresetEmpty (0, 0));

            // Parsed afresh for each exchange and each attempt, so no import sees an element
            // another one used.
            auto element = kq::PresetExchange::parseDocument (c.text);
            // A null element counts as refused.
            const bool preset = element != nullptr && exchange->importPresetXml (0, 0, *element, "legacy");
            EXPECT_EQ (preset, expectPreset) << (exchange == &userExchange ? "user" : "factory");
            EXPECT_EQ (db.isPresetEmpty (0, 0), ! expectPreset) << "a refused preset stores nothing";

            // A bank inserted at -1 is appended, so it sits at index banks.
            const int banks = db.getNumBanks();
            element = kq::PresetExchange::parseDocument (c.text);
            const bool bank = element != nullptr && exchange->insertBankFromXml (-1, *element, {});
            EXPECT_EQ (bank, c.bank);
            // Removes the new bank whether it came in whole or partly, so the next case starts
            // with the one bank.
            if (bank)
                db.deleteBank (banks);
            else if (db.getNumBanks() > banks)
                db.deleteBank (banks); // a bank whose presets partly failed stays inserted
        }
    }
}

// A bank with presets in slots 0 and 5 leaves as two children and comes back
// as a new bank with the same bytes in the same slots.
TEST_F (PresetExchangeTest, BankRoundTripKeepsContentsAndSlots)
{
    // Slot 0 carries flag 3, slot 5 flag 0; the other 126 slots stay empty.
    ASSERT_TRUE (user.storePreset (0, 0, "First", 3, presetBlock ("a")));
    ASSERT_TRUE (user.storePreset (0, 5, "Fifth", 0, presetBlock ("b")));

    // Only filled slots become children, each with an index attribute naming its slot.
    const auto written = userExchange.createBankXml (0);
    ASSERT_NE (written, nullptr);
    ASSERT_EQ (written->getNumChildElements(), 2);
    EXPECT_EQ (written->getChildElement (1)->getIntAttribute ("index"), 5);
    // index is the sixth attribute, after the five a preset element carries on its own.
    EXPECT_EQ (written->getChildElement (0)->getAttributeName (5), "index") << "index comes last";
    EXPECT_TRUE (written->getChildElement (0)->getStringAttribute ("content").startsWith ("VkMyI"));

    juce::TemporaryFile temp (".ksb");
    // writeDocument prefixes the XML declaration checked below.
    ASSERT_TRUE (kq::PresetExchange::writeDocument (*written, temp.getFile()));
    EXPECT_TRUE (temp.getFile().loadFileAsString().startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));

    auto read = kq::PresetExchange::readDocument (temp.getFile());
    ASSERT_NE (read, nullptr);
    // Taken in as a new bank of the factory database, after its own "Target" bank.
    ASSERT_TRUE (factoryExchange.insertBankFromXml (-1, *read, {}));
    ASSERT_EQ (factory.getNumBanks(), 2);
    // The bank name comes from the document, which carried the user bank's name "Target".
    EXPECT_EQ (factory.getBankName (1), "Target");
    // All 128 slots compare equal in emptiness and in content bytes.
    for (int slot = 0; slot < 128; ++slot)
    {
        EXPECT_EQ (factory.isPresetEmpty (1, slot), user.isPresetEmpty (0, slot)) << slot;
        juce::MemoryBlock a, b;
        user.getPresetContent (0, slot, a);
        factory.getPresetContent (1, slot, b);
        EXPECT_EQ (a, b) << slot;
    }
    EXPECT_EQ (factory.getPresetFlag (1, 0), 3);
    EXPECT_EQ (factory.getPresetName (1, 5), "Fifth");
}

// Billion laughs: refused before any entity is expanded, in well under a second.
TEST_F (PresetExchangeTest, EntityExpansionIsRefusedQuickly)
{
    juce::String doc = "<?xml version=\"1.0\"?>\n<!DOCTYPE preset [\n<!ENTITY l0 \"lol\">\n";
    // Each entity l1 to l29 holds ten references to the one before, so l29 would expand to 10^29
    // copies of "lol".
    for (int i = 1; i < 30; ++i)
        doc << "<!ENTITY l" << i << " \"" << juce::String ("&l" + juce::String (i - 1) + ";").repeatedString ("&l" + juce::String (i - 1) + ";", 10) << "\">\n";
    doc << "]>\n<preset manager_format_version=\"1\" name=\"&l29;\" flag=\"0\" product_name=\"SOLAVIN 2\" content=\"" << c1 << "\"/>";

    juce::TemporaryFile temp (".ksp");
    ASSERT_TRUE (temp.getFile().replaceWithText (doc));
    const auto start = juce::Time::getMillisecondCounterHiRes();
    // Both the file route and the string route must refuse it; the 500 ms bound shows nothing was
    // expanded.
    EXPECT_EQ (kq::PresetExchange::readDocument (temp.getFile()), nullptr);
    EXPECT_EQ (kq::PresetExchange::parseDocument (doc), nullptr);
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, 500.0);
}

// A file above the bound is not read at all; just below it is parsed.
TEST_F (PresetExchangeTest, OversizedFileIsRefused)
{
    // A valid preset followed by a comment of padding x's, which adds bytes without changing the
    // element.
    const auto element = [] (int padding)
    {
        return "<preset manager_format_version=\"1\" name=\"A\" flag=\"0\" product_name=\"SOLAVIN 2\" content=\"" + c1
               + "\"/><!--" + juce::String::repeatedString ("x", padding) + "-->";
    };
    // Bytes with no padding; a padding of size - overhead gives a file of exactly size bytes, as
    // the ASSERT checks.
    const int overhead = element (0).getNumBytesAsUTF8();
    juce::TemporaryFile temp (".ksp");
    // maxDocumentBytes itself is accepted, and one byte more is refused.
    for (const auto& [size, accepted] : { std::pair { kq::PresetExchange::maxDocumentBytes, true },
                                          std::pair { kq::PresetExchange::maxDocumentBytes + 1, false } })
    {
        ASSERT_TRUE (temp.getFile().replaceWithText (element ((int) size - overhead)));
        ASSERT_EQ (temp.getFile().getSize(), size);
        EXPECT_EQ (kq::PresetExchange::readDocument (temp.getFile()) != nullptr, accepted) << size;
    }
}

// Names from outside are bounded; restoring replaces a bank in one
// transaction, and a failure keeps the user's bank.
TEST_F (PresetExchangeTest, LongNamesAreBoundedAndRestoreKeepsBankOnFailure)
{
    const auto longName = juce::String::repeatedString ("n", 5000);
    // A 5000-character name, which the import cuts to maxNameLength.
    auto element = kq::PresetExchange::parseDocument ("<preset manager_format_version=\"1\" name=\"" + longName
                                                      + "\" flag=\"0\" product_name=\"SOLAVIN 2\" content=\"" + c1 + "\"/>");
    ASSERT_NE (element, nullptr);
    ASSERT_TRUE (userExchange.importPresetXml (0, 1, *element, {}));
    EXPECT_EQ (user.getPresetName (0, 1).length(), kq::PresetExchange::maxNameLength);

    ASSERT_TRUE (factory.storePreset (0, 7, "Factory", 0, presetBlock ("f")));
    auto factoryBank = factoryExchange.createBankXml (0);
    ASSERT_TRUE (user.renameBank (0, "Mine"));
    // The replacement takes the factory bank's name and contents: slot 1's imported preset is gone
    // and slot 7 holds the factory preset.
    ASSERT_TRUE (userExchange.replaceBankFromXml (0, *factoryBank));
    EXPECT_EQ (user.getBankName (0), "Target");
    EXPECT_TRUE (user.isPresetEmpty (0, 1));
    EXPECT_EQ (user.getPresetName (0, 7), "Factory");

    // A read-only database refuses the replacement as a whole.
    ASSERT_TRUE (user.storePreset (0, 2, "Keep", 0, presetBlock ("k")));
    // Closing and reopening with false leaves the database read-only.
    user.closeDatabase (false);
    ASSERT_TRUE (user.openDatabase (false));
    factoryBank = factoryExchange.createBankXml (0);
    // The refused replacement leaves the bank, its "Keep" preset and the bank count as they were.
    EXPECT_FALSE (userExchange.replaceBankFromXml (0, *factoryBank));
    EXPECT_EQ (user.getPresetName (0, 2), "Keep");
    EXPECT_EQ (user.getNumBanks(), 1);
}
// Files as the browser reads them: a preset, a bank and an earlier
// generation's preset whose text starts with a UTF-8 byte order mark (as
// some editors save) come in like the same files without it.
TEST_F (PresetExchangeTest, FilesThatStartWithAByteOrderMarkAreTakenIn)
{
    // The earlier-generation importer needs the catalog read from the test resources.
    const auto catalog = kq::Catalog::createFromXml (*juce::parseXML (testsupport::resourcesFolder().getChildFile ("catalog.xml")));
    ASSERT_NE (catalog, nullptr);
    const Solavin1PresetImporter earlierGeneration (*catalog, user.getProductName());
    // This exchange hands documents without a version to that importer, so the earlier file can
    // come in.
    kq::PresetExchange browser (user, [&] (const juce::XmlElement& element, const juce::String& name)
                                { return earlierGeneration.importPreset (element, name, 0); });

    const auto earlierText = juce::File (SOLAVIN2_SOURCE_DIR).getChildFile ("tests/model/legacy-presets/hall.slv").loadFileAsString();
    const juce::String presetText = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<preset manager_format_version=\"1\" name=\"A\" flag=\"0\" product_name=\"SOLAVIN 2\" content=\"" + c1 + "\"/>";
    const juce::String bankText = "<bank manager_format_version=\"1\" name=\"B\" product_name=\"SOLAVIN 2\"><preset manager_format_version=\"1\" name=\"A\" flag=\"0\" product_name=\"SOLAVIN 2\" content=\"" + c1 + "\" index=\"3\"/></bank>";

    juce::TemporaryFile temp;
    for (const bool mark : { false, true })
    {
        for (const auto& [what, text, isBank] : { std::tuple { "preset", presetText, false }, std::tuple { "bank", bankText, true },
                                                  std::tuple { "earlier preset", earlierText, false } })
        {
            SCOPED_TRACE (juce::String (what) + (mark ? " with the mark" : " without"));
            juce::MemoryBlock bytes;
            if (mark)
                bytes.append ("\xef\xbb\xbf", 3);
            bytes.append (text.toRawUTF8(), text.getNumBytesAsUTF8());
            ASSERT_TRUE (temp.getFile().replaceWithData (bytes.getData(), bytes.getSize()));
            ASSERT_TRUE (user.clearPreset (0, 0) || user.isPresetEmpty (0, 0));

            juce::String problem;
            auto element = kq::PresetExchange::readDocument (temp.getFile(), &problem);
            ASSERT_NE (element, nullptr) << problem;
            // A successful read leaves the problem text empty.
            EXPECT_TRUE (problem.isEmpty());

            const int banks = user.getNumBanks();
            EXPECT_TRUE (isBank ? browser.insertBankFromXml (-1, *element, {}) : browser.importPresetXml (0, 0, *element, "imported"));
            // A bank adds one bank and leaves slot (0,0) empty; a preset fills that slot and adds
            // no bank.
            EXPECT_EQ (user.getNumBanks(), banks + (isBank ? 1 : 0));
            EXPECT_EQ (user.isPresetEmpty (0, 0), isBank);
            if (isBank)
                user.deleteBank (banks);
        }
    }
}

// Whatever the user picks in the file browser, the import returns at once:
// what is no file is refused with the reason, and left as it was.
TEST_F (PresetExchangeTest, WhatIsNoFileIsRefusedAtOnceWithTheReason)
{
    using namespace testsupport::hostile;
    // A temporary path turned into a folder that holds the chosen file.
    const auto folder = juce::File::createTempFile ("exchange");
    ASSERT_TRUE (folder.createDirectory());
    const auto file = folder.getChildFile ("chosen.ksp");

    for (const auto& thing : thingsThatAreNoFile ("<preset manager_format_version=\"1\" "))
    {
        SCOPED_TRACE (thing.what);
        // Each case is made afresh at the same path after the previous one is removed.
        ASSERT_TRUE (file.deleteRecursively() && thing.make (file));
        const auto before = fingerprint (file);

        juce::String problem;
        std::unique_ptr<juce::XmlElement> element;
        returnsWithin (hangLimitSeconds, thing.what, [&] { element = kq::PresetExchange::readDocument (file, &problem); });
        EXPECT_EQ (element, nullptr);
        EXPECT_TRUE (problem.contains (file.getFullPathName())) << problem;
        // The case named "300 MB" is refused as too large, every other one as not a regular file.
        EXPECT_TRUE (problem.contains (juce::String (thing.what) == "300 MB" ? "larger" : "not a regular file")) << problem;
        // The refusal leaves the path exactly as it was.
        EXPECT_EQ (fingerprint (file), before);
    }
    folder.deleteRecursively();
}

// A preset larger than any real one (whose content is about 7.5 KB) is
// refused with the reason, whether alone or in a bank, and stores nothing:
// the slot keeps what it held.
TEST_F (PresetExchangeTest, PresetContentBeyondTheBoundIsRefusedAndStoresNothing)
{
    // Builds a preset whose content block is exactly blockBytes long: the marker of x's makes up
    // the difference from an empty-marker block, one byte per x.
    const auto presetOfSize = [] (size_t blockBytes)
    {
        // A block is its text and 10 bytes; the marker fills the text.
        const auto empty = presetBlock ({}).getSize();
        const auto block = presetBlock (juce::String::repeatedString ("x", (int) (blockBytes - empty)));
        EXPECT_EQ (block.getSize(), blockBytes);
        return "<preset manager_format_version=\"1\" name=\"Big\" flag=\"0\" product_name=\"SOLAVIN 2\" content=\""
             + kq::base64Encode (block) + "\"/>";
    };
    // Tried at the bound, one byte over it and at 12,000,000 bytes.
    const auto limit = kq::PresetExchange::maxPresetContentBytes;
    ASSERT_TRUE (user.storePreset (0, 0, "Keep", 0, presetBlock ("keep")));

    for (const auto& [size, accepted] : { std::pair { limit, true }, std::pair { limit + 1, false }, std::pair { (size_t) 12000000, false } })
    {
        SCOPED_TRACE ((juce::int64) size);
        auto element = kq::PresetExchange::parseDocument (presetOfSize (size));
        ASSERT_NE (element, nullptr);
        juce::String problem;
        EXPECT_EQ (userExchange.importPresetXml (0, 1, *element, {}, &problem), accepted);
        // Slot 1 is filled only when the content is accepted, and the problem text speaks of the
        // size only when it is refused.
        EXPECT_EQ (user.isPresetEmpty (0, 1), ! accepted);
        EXPECT_EQ (problem.contains ("larger than any preset"), ! accepted) << problem;

        element = kq::PresetExchange::parseDocument (presetOfSize (size));
        // Into an occupied slot: a refusal keeps "Keep" there.
        EXPECT_EQ (userExchange.importPresetXml (0, 0, *element, {}), accepted);
        EXPECT_EQ (user.getPresetName (0, 0), accepted ? "Big" : "Keep");
        ASSERT_TRUE (user.clearPreset (0, 1) || user.isPresetEmpty (0, 1));
        // Slot 1 is emptied and slot 0 reset to "Keep" for the next size.
        ASSERT_TRUE (user.storePreset (0, 0, "Keep", 0, presetBlock ("keep")));
    }

    // In a bank: the bank comes in with the presets that pass.
    auto bank = kq::PresetExchange::parseDocument (
        "<bank manager_format_version=\"1\" name=\"B\" product_name=\"SOLAVIN 2\">"
        + presetOfSize (limit + 1).replace ("/>", " index=\"0\"/>")
        + "<preset manager_format_version=\"1\" name=\"Small\" flag=\"0\" product_name=\"SOLAVIN 2\" content=\"" + c1 + "\" index=\"1\"/></bank>");
    // The oversized preset takes index 0 and a small valid one index 1.
    ASSERT_NE (bank, nullptr);
    bool inserted = false;
    // The result is false because not every preset passed, while inserted reports that the bank
    // itself was added.
    EXPECT_FALSE (userExchange.insertBankFromXml (-1, *bank, {}, &inserted)) << "not every preset came in";
    ASSERT_TRUE (inserted);
    // The new bank sits at index 1: slot 0 stayed empty and slot 1 holds "Small".
    EXPECT_TRUE (user.isPresetEmpty (1, 0));
    EXPECT_EQ (user.getPresetName (1, 1), "Small");
}
} // namespace
