#include "tests/support/HostileFiles.h"
#include "model/SharedRes.h"
#include "tests/model/TestSupport.h"

#include <gtest/gtest.h>

namespace
{
// The resource archive the instances of these tests read: the product's
// catalog and one image.
const juce::MemoryBlock& testArchive()
{
    static const juce::MemoryBlock bytes = []
    {
        juce::ZipFile::Builder builder;
        builder.addFile (testsupport::resourcesFolder().getChildFile ("catalog.xml"), 9, "catalog.xml");

        juce::Image image (juce::Image::RGB, 16, 206, true);
        juce::MemoryOutputStream png;
        juce::PNGImageFormat().writeImageToStream (image, png);
        builder.addEntry (new juce::MemoryInputStream (png.getMemoryBlock(), true), 0, "images/vmeter-inL-on.png", juce::Time (2024, 0, 1, 12, 0));

        juce::MemoryOutputStream out;
        builder.writeToStream (out, nullptr);
        return out.getMemoryBlock();
    }();

    return bytes;
}

class SharedResTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SharedRes::setResourceArchive (testArchive().getData(), testArchive().getSize());
        SharedRes::findUserDataFolder().getParentDirectory().deleteRecursively();
        SharedRes::findCommonDataFolder().getParentDirectory().deleteRecursively();
    }

    void TearDown() override
    {
        SharedRes::deleteInstance();
        SharedRes::setResourceArchive (nullptr, 0);
    }

    static PreferencesManager& attachPreferences (SharedRes& shared)
    {
        auto file = shared.getUserDataFolder().getChildFile ("preferences.xml");
        shared.getPreferencesManager()->setPropertiesFile (&file);
        return *shared.getPreferencesManager();
    }
};

TEST_F (SharedResTest, DataFoldersLieBelowTheMovedRoots)
{
    auto* shared = SharedRes::getInstance();
    ASSERT_NE (shared, nullptr);

    const auto root = testsupport::temporaryRoot();
    EXPECT_EQ (shared->getUserDataFolder(), root.getChildFile ("user/Kestrane/SOLAVIN 2"));
    EXPECT_EQ (shared->getCommonDataFolder(), root.getChildFile ("common/Kestrane/SOLAVIN 2"));
    EXPECT_TRUE (shared->getUserDataFolder().isDirectory());
    EXPECT_TRUE (shared->getCommonDataFolder().isDirectory());
}

// The drawables come with the GUI half (tests/hosts/product/SharedResGuiTest.cpp).
TEST_F (SharedResTest, BuildsTheCatalogFromTheArchive)
{
    auto* shared = SharedRes::getInstance();
    ASSERT_NE (shared->getCatalog(), nullptr);
    EXPECT_EQ (shared->getCatalog()->getIds().size(), 10);
    EXPECT_TRUE (shared->getCatalog()->hasEffect ("TA_SOURCE_REV"));
    ASSERT_NE (shared->getImage ("vmeter-inL-on"), nullptr);
    EXPECT_EQ (shared->getImage ("vmeter-inL-on")->getHeight(), 206);

    ASSERT_NE (shared->getUpdateEndpoint(), nullptr);
    EXPECT_TRUE (shared->getUpdateEndpoint()->url.toString (false).endsWith ("/kq_rpc.php"));
}

TEST_F (SharedResTest, OpensTheFactoryDatabaseReadOnlyAndCreatesTheUserDatabase)
{
    // A factory database installed for all users, with one bank.
    const auto factoryFile = SharedRes::findCommonDataFolder().getChildFile ("factory-presets.db");
    factoryFile.getParentDirectory().createDirectory();
    ASSERT_TRUE (kq::PresetManager::createDatabase (factoryFile));
    {
        kq::PresetManager installer ("SOLAVIN 2", factoryFile);
        ASSERT_TRUE (installer.openDatabase (true));
        ASSERT_TRUE (installer.createBank (-1, "Halls"));
    }

    auto* shared = SharedRes::getInstance();
    auto* factory = shared->getFactoryPresetManager();
    auto* user = shared->getUserPresetManager();
    ASSERT_NE (factory, nullptr);
    ASSERT_NE (user, nullptr);

    EXPECT_TRUE (factory->isOpen());
    EXPECT_FALSE (factory->isWritable());
    EXPECT_EQ (factory->getBankName (0), "Halls");
    EXPECT_EQ (factory->getProductName(), "SOLAVIN 2");

    EXPECT_TRUE (user->isOpen());
    EXPECT_TRUE (user->isWritable());
    EXPECT_EQ (user->getNumBanks(), 0);
    EXPECT_EQ (user->getDatabaseFile(), shared->getUserDataFolder().getChildFile ("presets.db"));
    EXPECT_TRUE (user->getDatabaseFile().existsAsFile());
}

TEST_F (SharedResTest, ADatabaseThatCannotBeOpenedStaysClosed)
{
    // No factory database installed, and a user database that is no database.
    const auto userFile = SharedRes::findUserDataFolder().getChildFile ("presets.db");
    userFile.getParentDirectory().createDirectory();
    userFile.replaceWithText ("this is not a database");

    auto* shared = SharedRes::getInstance();
    EXPECT_FALSE (shared->getFactoryPresetManager()->isOpen());
    EXPECT_FALSE (shared->getUserPresetManager()->isOpen());
    EXPECT_EQ (shared->getUserPresetManager()->getNumBanks(), 0);

    // The damaged file is kept for the user to send in, never replaced; the
    // editor reports it as malformed.
    EXPECT_EQ (userFile.loadFileAsString(), "this is not a database");
    EXPECT_TRUE (shared->takePendingReports().empty());
}

// SQLite opens whatever lies at a database's path or its journal's, and
// waited at a FIFO for ever, holding the host that loads the plug-in. What is
// no file in the place of the user's database or its journal is kept aside
// (a new database made, or the one there kept); in the place of the factory
// database's (a folder for all users) it is left alone, and the factory
// presets are missing. A file that is no database stays closed.
TEST_F (SharedResTest, DatabasesThatAreNoFileNeverHoldTheLoad)
{
    using namespace testsupport::hostile;
    const auto userFile = SharedRes::findUserDataFolder().getChildFile ("presets.db");
    const auto factoryFile = SharedRes::findCommonDataFolder().getChildFile ("factory-presets.db");

    struct Place
    {
        const char* what;
        juce::File database;
        const char* suffix; // the database's own path, or its journal's
    };
    const Place places[] = {
        { "the user's database", userFile, "" },
        { "the user's journal", userFile, "-journal" },
        { "the factory database", factoryFile, "" },
        { "the factory journal", factoryFile, "-journal" },
    };

    for (const auto& thing : thingsThatAreNoFile ("SQLite format 3"))
    {
        for (const auto& place : places)
        {
            SCOPED_TRACE (juce::String (thing.what) + " as " + place.what);
            SharedRes::deleteInstance();
            for (const auto& folder : { SharedRes::findUserDataFolder(), SharedRes::findCommonDataFolder() })
                ASSERT_TRUE (folder.deleteRecursively() && folder.createDirectory());

            const bool journal = juce::String (place.suffix).isNotEmpty();
            if (journal)
            {
                kq::PresetManager::createDatabase (place.database);
                kq::PresetManager maker ("SOLAVIN 2", place.database);
                ASSERT_TRUE (maker.openDatabase (true) && maker.createBank (-1, "Kept"));
            }

            const auto path = place.database.getSiblingFile (place.database.getFileName() + place.suffix);
            ASSERT_TRUE (thing.make (path));
            const auto before = fingerprint (path);
            const bool factory = place.database == factoryFile;
            const bool regular = juce::String (thing.what) == "300 MB";

            SharedRes* shared = nullptr;
            returnsWithin (hangLimitSeconds, thing.what, [&] { shared = SharedRes::getInstance(); });
            ASSERT_NE (shared, nullptr);
            const auto reports = shared->takePendingReports();
            auto* user = shared->getUserPresetManager();
            EXPECT_FALSE (shared->getFactoryPresetManager()->isOpen());

            if (factory || regular)
            {
                // A journal that is a file is SQLite's to judge (it removes a
                // user's journal that holds nothing to roll back).
                if (! (regular && journal))
                {
                    EXPECT_EQ (fingerprint (path), before);
                }
                EXPECT_TRUE (reports.empty());
                EXPECT_EQ (user->isWritable(), factory || journal) << "a file that is no database stays closed";
                continue;
            }

            const auto keptAs = path.getSiblingFile (path.getFileNameWithoutExtension() + " (not a file)" + path.getFileExtension());
            EXPECT_EQ (fingerprint (keptAs), before);
            EXPECT_TRUE (user->isWritable());
            EXPECT_EQ (user->getNumBanks() == 1 && user->getBankName (0) == "Kept", journal) << "the database there is kept";
            ASSERT_EQ (reports.size(), 1u);
            EXPECT_TRUE (reports[0].message.contains (keptAs.getFullPathName())) << reports[0].message;
            EXPECT_EQ (reports[0].fileToReveal, keptAs);
        }
    }
}

TEST_F (SharedResTest, LivesFromTheFirstUserToTheLastAndIsRebuiltAfterwards)
{
    auto* first = SharedRes::getInstance();
    EXPECT_EQ (SharedRes::getInstance(), first) << "a second instance reuses it";
    EXPECT_EQ (SharedRes::getInstanceWithoutCreating(), first);

    auto& preferences = attachPreferences (*first);
    EXPECT_TRUE (preferences.getShowTooltips());
    preferences.setShowTooltips (false);
    preferences.setSmartFaderAssignment (3, 2, 3, "size");

    SharedRes::deleteInstance();
    EXPECT_EQ (SharedRes::getInstanceWithoutCreating(), nullptr);
    SharedRes::deleteInstance(); // nothing left to delete

    auto* second = SharedRes::getInstance();
    ASSERT_NE (second, nullptr);
    ASSERT_NE (second->getCatalog(), nullptr) << "rebuilt from the archive";
    EXPECT_TRUE (second->getPreferencesManager()->getShowTooltips()) << "defaults until the file is attached";

    auto& reread = attachPreferences (*second);
    EXPECT_FALSE (reread.getShowTooltips());
    EXPECT_TRUE (reread.isSmartFaderAssignedTo (3, 2, 3, "size"));
}

// Construction asks nothing (a host may be scanning, or have no display): the
// file is kept under another name, the folder made, and the first editor
// tells the user, once.
TEST_F (SharedResTest, AFileInPlaceOfAFolderIsKeptAsideWithoutAQuestion)
{
    const auto userFolder = SharedRes::findUserDataFolder();
    userFolder.getParentDirectory().createDirectory();
    userFolder.replaceWithText ("in the way");

    auto* shared = SharedRes::getInstance();
    ASSERT_NE (shared, nullptr);
    EXPECT_EQ (juce::TopLevelWindow::getNumTopLevelWindows(), 0);
    EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);

    EXPECT_TRUE (userFolder.isDirectory());
    const auto keptAs = userFolder.getSiblingFile ("SOLAVIN 2 (not a folder)");
    EXPECT_EQ (keptAs.loadFileAsString(), "in the way");
    EXPECT_TRUE (shared->getUserPresetManager()->isWritable()) << "the folder works at once";

    const auto reports = shared->takePendingReports();
    ASSERT_EQ (reports.size(), 1u);
    EXPECT_EQ (reports[0].message, "The following path must be a folder, but it was a file:\n" + userFolder.getFullPathName()
                                       + "\n\nThe file was kept as:\n" + keptAs.getFullPathName()
                                       + "\nand a folder was made in its place.");
    EXPECT_EQ (reports[0].fileToReveal, keptAs);
    EXPECT_TRUE (shared->takePendingReports().empty()) << "told once";
}

// A database that a full disk or an interrupted first run left without its
// tables is kept aside and replaced; the first editor says where it went.
TEST_F (SharedResTest, AnIncompleteUserDatabaseIsKeptAsideAndMadeAnew)
{
    const auto userFile = SharedRes::findUserDataFolder().getChildFile ("presets.db");
    userFile.getParentDirectory().createDirectory();
    ASSERT_TRUE (userFile.create()); // empty, as a full disk leaves it

    auto* shared = SharedRes::getInstance();
    auto* user = shared->getUserPresetManager();
    EXPECT_TRUE (user->isWritable());
    EXPECT_TRUE (user->createBank (-1, "Works"));

    const auto keptAs = userFile.getSiblingFile ("presets incomplete.db");
    EXPECT_TRUE (keptAs.existsAsFile());
    EXPECT_EQ (keptAs.getSize(), 0);

    const auto reports = shared->takePendingReports();
    ASSERT_EQ (reports.size(), 1u);
    EXPECT_EQ (reports[0].message, "The database of presets was incomplete and could not be used, so a new one was made.\n\n"
                                   "The incomplete file was kept as:\n" + keptAs.getFullPathName());
    EXPECT_EQ (reports[0].fileToReveal, keptAs);

    // The next start finds a good database and has nothing to say.
    SharedRes::deleteInstance();
    shared = SharedRes::getInstance();
    EXPECT_EQ (shared->getUserPresetManager()->getBankName (0), "Works");
    EXPECT_TRUE (shared->takePendingReports().empty());
}

TEST_F (SharedResTest, TheEmbeddedArchiveGivesTheCatalogImagesAndFonts)
{
    SharedRes::setResourceArchive (nullptr, 0);
    auto* shared = SharedRes::getInstance();

    ASSERT_NE (shared->getCatalog(), nullptr);
    EXPECT_EQ (shared->getCatalog()->getIds().size(), 10);

    const struct { const char* name; int width, height; } images[] = {
        { "bg-wood-big", 890, 1002 }, { "hw-closed", 618, 458 }, { "parameter-knob-dot", 7, 6 },
        { "slider-smart5-knob", 40, 27 }, { "about/logo-vst", 60, 37 }, { "/images/about/logo-kestrane", 62, 72 },
    };

    for (auto& image : images)
    {
        auto* found = shared->getImage (image.name);
        ASSERT_NE (found, nullptr) << image.name;
        EXPECT_EQ (found->getWidth(), image.width) << image.name;
        EXPECT_EQ (found->getHeight(), image.height) << image.name;
    }

    for (auto* font : { "Myriad Web Pro Bold", "Myriad Web Pro Plain", "/fonts/DS-Digital Bold" })
        EXPECT_NE (shared->getFont (font), nullptr) << font;
}

TEST_F (SharedResTest, WithoutACatalogInTheArchiveThereAreNoSections)
{
    const char notAnArchive[] = "nothing";
    SharedRes::setResourceArchive (notAnArchive, sizeof (notAnArchive));
    auto* shared = SharedRes::getInstance();
    ASSERT_NE (shared, nullptr);
    EXPECT_EQ (shared->getCatalog(), nullptr);
    EXPECT_NE (shared->getPreferencesManager(), nullptr);
}
} // namespace
