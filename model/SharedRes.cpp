/*
 * Builds, publishes and deletes the one shared instance of the process and opens its parts in a
 * fixed order. getInstance creates it under a re-entrant lock and publishes the pointer only once
 * the constructor has returned; deleteInstance unpublishes it before deleting it. The constructor
 * prepares both data folders, makes the update endpoint, loads the resource archive, makes the GUI
 * half, reads the catalog, opens the preset databases (whose importer needs the catalog) and makes
 * the preferences. Trouble with the user's files is queued as pending reports, which the first
 * editor takes in one go.
 */
#include "model/SharedRes.h"

#include "platform/DataFolders.h"
#include "resources/EmbeddedResources.h"
#include "platform/FileMoves.h"
#include "platform/RegularFile.h"
#include "model/Solavin1PresetImporter.h"

#include <utility>

namespace
{
// Guards creation and deletion; re-entrant, so a call from inside the
// construction sees `constructing` and gets null instead of deadlocking.
juce::CriticalSection creationLock;
bool constructing = false;

// Read once by each construction, so a maker installed later changes only instances built after
// it.
std::atomic<SharedRes::GuiMaker> guiMaker { nullptr };

std::atomic<const void*> archiveOverrideData { nullptr };
std::atomic<size_t> archiveOverrideSize { 0 };

const char* const defaultUpdateServiceAddress = "https://updates.kestrane.invalid/kq_rpc.php";

juce::File productFolderUnder (const juce::File& root)
{
    return root.getChildFile (SharedRes::makerName).getChildFile (SharedRes::productName);
}
} // namespace

std::atomic<SharedRes*> SharedRes::instance { nullptr };

SharedRes* SharedRes::getInstance()
{
    // Once an instance is published, every caller returns it here without touching the lock.
    if (auto* existing = instance.load())
        return existing;

    const juce::ScopedLock lock (creationLock);

    // Checked again under the lock, since another thread may have published an instance between
    // the first load and taking the lock.
    if (instance.load() == nullptr && ! constructing)
    {
        constructing = true;
        std::unique_ptr<SharedRes> created;

        // If the constructor throws, the flag is cleared and the exception passes on with nothing
        // published, so a later call tries again.
        try
        {
            created.reset (new SharedRes());
        }
        catch (...)
        {
            constructing = false;
            throw;
        }

        constructing = false;
        // Published only after the constructor has finished, so the lock-free load above never
        // returns a half-built object.
        instance.store (created.release());
    }

    return instance.load();
}

void SharedRes::deleteInstance()
{
    const juce::ScopedLock lock (creationLock);
    // The pointer is cleared before the object dies, and doomed is destroyed before the lock is
    // released because locals end in reverse order, so a concurrent getInstance waits for the
    // deletion and then builds a new instance.
    std::unique_ptr<SharedRes> doomed (instance.exchange (nullptr));
}

juce::File SharedRes::findUserDataFolder()
{
    return productFolderUnder (solavin2::platform::userDataRoot());
}

juce::File SharedRes::findCommonDataFolder()
{
    return productFolderUnder (solavin2::platform::commonDataRoot());
}

void SharedRes::setGuiMaker (GuiMaker maker) noexcept
{
    guiMaker.store (maker);
}

SharedRes::GuiMaker SharedRes::getGuiMaker() noexcept
{
    return guiMaker.load();
}

void SharedRes::setResourceArchive (const void* data, size_t size) noexcept
{
    archiveOverrideData.store (data);
    archiveOverrideSize.store (data != nullptr ? size : 0);
}

juce::URL SharedRes::getUpdateServiceAddress (const PreferencesManager* preferences)
{
    auto address = juce::SystemStats::getEnvironmentVariable ("SOLAVIN2_UPDATE_URL", {});

    // An environment variable or a preference holding empty text counts as unset; the address is
    // not checked here.
    if (address.isEmpty() && preferences != nullptr)
        address = preferences->getUpdateServiceAddress();

    return juce::URL (address.isNotEmpty() ? address : juce::String (defaultUpdateServiceAddress));
}

juce::String SharedRes::getProductVersion()
{
    return SOLAVIN2_VERSION_STRING;
}

SharedRes::SharedRes()
    : userDataFolder (findUserDataFolder()),
      commonDataFolder (findCommonDataFolder())
{
    prepareDataFolder (userDataFolder);
    prepareDataFolder (commonDataFolder);

    // Made before the preferences exist and so called without them: its address comes only from
    // SOLAVIN2_UPDATE_URL or the built-in one.
    updateEndpoint = std::make_unique<kq::RpcEndpoint> (getUpdateServiceAddress());

    loadResourceArchive();

    if (auto* maker = guiMaker.load())
        gui = maker();

    // Read from the archive loaded above; when no catalog comes of it, catalog stays null and no
    // legacy importer is installed.
    if (auto* catalogXml = getXml ("/catalog"))
        catalog = kq::Catalog::createFromXml (*catalogXml);

    openPresetDatabases();

    preferences = std::make_unique<PreferencesManager>();

    if (auto* guiHalf = gui.get())
        setInterfaceMaker ([guiHalf] (kq::StuffRepository& repository)
        {
            guiHalf->addDrawables (repository);
            guiHalf->addLookAndFeels (repository);
        });
}

SharedRes::~SharedRes()
{
    SharedRes* self = this;
    // Clears the published pointer only if it still names this object; after deleteInstance it is
    // already null and stays so.
    instance.compare_exchange_strong (self, nullptr);

    updateEndpoint.reset();
    setInterfaceMaker ({});
    gui.reset(); // the tooltip window with it; the look-and-feels stay with the repository
    userDataFolder = juce::File();
    commonDataFolder = juce::File();
    preferences.reset();
    // The user database owns the legacy importer, which keeps a reference to the catalog, so the
    // databases go before the catalog.
    factoryPresets.reset();
    userPresets.reset();
    catalog.reset();
}

namespace
{
// SQLite opens whatever lies at a database's path or at its journal's, and
// waited at a FIFO for ever: what is there must be a regular file, or nothing.
juce::Array<juce::File> notRegularFilesOf (const juce::File& database)
{
    // For presets.db the paths tried are presets.db, presets.db-journal, presets.db-wal and
    // presets.db-shm.
    juce::Array<juce::File> found;
    for (const auto* suffix : { "", "-journal", "-wal", "-shm" })
        if (const auto file = database.getSiblingFile (database.getFileName() + suffix); solavin2::platform::isNotARegularFile (file))
            found.add (file);
    return found;
}
} // namespace

void SharedRes::openPresetDatabases()
{
    // The factory presets are installed for all users and only ever read.
    const auto factoryFile = commonDataFolder.getChildFile (factoryPresetsFileName);
    factoryPresets = std::make_unique<kq::PresetManager> (productName, factoryFile);
    // The factory database is not even opened when any of its paths is not a regular file; either
    // failure leaves it closed, and no report is queued for it.
    if (! notRegularFilesOf (factoryFile).isEmpty() || ! factoryPresets->openDatabase (false))
        factoryPresets->closeDatabase (true);

    const auto userFile = userDataFolder.getChildFile (userPresetsFileName);
    userPresets = std::make_unique<kq::PresetManager> (productName, userFile);

    bool usable = true;
    for (const auto& notAFile : notRegularFilesOf (userFile))
    {
        const auto notAFileKeptAs = solavin2::platform::keepAside (notAFile, "(not a file)");
        // usable stays true only if every odd path was kept aside; one that could not be moved
        // leaves the user database closed and unrepaired. Each path gets its own report, revealing
        // the kept copy when the move worked and the path itself otherwise.
        usable = usable && notAFileKeptAs != juce::File();
        addPendingReport ("The following path must be a file of the database of presets, but it is not a file:\n"
                              + notAFile.getFullPathName()
                              + (notAFileKeptAs != juce::File()
                                     ? "\n\nIt was kept as:\n" + notAFileKeptAs.getFullPathName()
                                     : "\n\nMove or rename it so that " + juce::String (productName) + " can keep its presets there."),
                          notAFileKeptAs != juce::File() ? notAFileKeptAs : notAFile);
    }

    // A non-empty result names the incomplete database that was kept aside before a new one was
    // made; it is reported below.
    const auto keptAs = usable ? kq::PresetManager::createOrRepairDatabase (userFile) : juce::File();
    if (! usable || ! userPresets->openDatabase (true))
        userPresets->closeDatabase (true);

    if (keptAs != juce::File())
        addPendingReport ("The database of presets was incomplete and could not be used, so a new one was made.\n\n"
                          "The incomplete file was kept as:\n" + keptAs.getFullPathName(),
                          keptAs);

    // Earlier-generation preset files come into the user's database only.
    if (catalog != nullptr)
        userPresets->setLegacyPresetImporter (std::make_unique<Solavin1PresetImporter> (*catalog, productName));
}

void SharedRes::prepareDataFolder (const juce::File& folder)
{
    // A file in the folder's place is kept under another name (never deleted)
    // and the folder made; the first editor tells the user, since nothing may
    // ask during construction.
    juce::File keptAs;
    if (folder.exists() && ! folder.isDirectory())
        keptAs = solavin2::platform::keepAside (folder, "(not a folder)");

    // When keepAside failed, the file is still in the way, no folder is made, and the first report
    // below asks the user to move it; when it worked, the second tells where the file went.
    folder.createDirectory();

    // A folder that cannot be made at all is not reported here: the user's
    // shows as a database that cannot be created, the common one as missing
    // factory presets.
    if (folder.existsAsFile())
        addPendingReport ("The following path must be a folder, but it is a file:\n" + folder.getFullPathName()
                              + "\n\nMove or rename the file so that " + productName + " can keep its files there.",
                          folder);
    else if (keptAs != juce::File())
        addPendingReport ("The following path must be a folder, but it was a file:\n" + folder.getFullPathName()
                              + "\n\nThe file was kept as:\n" + keptAs.getFullPathName() + "\nand a folder was made in its place.",
                          keptAs);
}

void SharedRes::addPendingReport (const juce::String& message, const juce::File& fileToReveal)
{
    const juce::ScopedLock lock (pendingReportsLock);
    pendingReports.push_back ({ message, fileToReveal });
}

std::vector<SharedRes::PendingReport> SharedRes::takePendingReports()
{
    const juce::ScopedLock lock (pendingReportsLock);
    // Reports are added and taken under the same lock, and std::exchange empties the list in the
    // same step that hands it out.
    return std::exchange (pendingReports, {});
}

void SharedRes::loadResourceArchive()
{
    if (auto* data = archiveOverrideData.load())
    {
        loadArchive (data, archiveOverrideSize.load());
        return;
    }

    // A negative size from the embedded archive becomes 0 before the cast, rather than wrapping to
    // a huge size_t.
    loadArchive (solavin2::getResourceArchiveData(), (size_t) juce::jmax (0, solavin2::getResourceArchiveSize()));
}

void SharedRes::setTooltipsEnabled (bool enabled)
{
    // Without a GUI half tooltips cannot be switched on, and areTooltipsEnabled answers false.
    if (gui != nullptr)
        gui->setTooltipsEnabled (enabled);
}

bool SharedRes::areTooltipsEnabled() const
{
    return gui != nullptr && gui->areTooltipsEnabled();
}

void SharedRes::editorShown()
{
    if (gui != nullptr)
        gui->editorShown();
}
