#include "SharedRes.h"

#include "EmbeddedResources.h"

namespace
{
// Guards creation and deletion; re-entrant, so a call from inside the
// construction sees `constructing` and gets null instead of deadlocking.
juce::CriticalSection creationLock;
bool constructing = false;

std::atomic<SharedRes::FolderQuestion> folderQuestion { &SharedRes::askUserToReplaceFileWithFolder };
std::atomic<SharedRes::GuiMaker> guiMaker { nullptr };

std::atomic<const void*> archiveOverrideData { nullptr };
std::atomic<size_t> archiveOverrideSize { 0 };

const char* const defaultUpdateServiceAddress = "https://updates.kestrane.invalid/kq_rpc.php";

juce::File dataFolderUnder (const char* environmentVariable, juce::File::SpecialLocationType location)
{
    const auto moved = juce::SystemStats::getEnvironmentVariable (environmentVariable, {});
    const auto root = moved.isNotEmpty() ? juce::File::getCurrentWorkingDirectory().getChildFile (moved)
                                         : juce::File::getSpecialLocation (location);

    return root.getChildFile (SharedRes::makerName).getChildFile (SharedRes::productName);
}
} // namespace

std::atomic<SharedRes*> SharedRes::instance { nullptr };

SharedRes* SharedRes::getInstance()
{
    if (auto* existing = instance.load())
        return existing;

    const juce::ScopedLock lock (creationLock);

    if (instance.load() == nullptr && ! constructing)
    {
        constructing = true;
        std::unique_ptr<SharedRes> created;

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
        instance.store (created.release());
    }

    return instance.load();
}

void SharedRes::deleteInstance()
{
    const juce::ScopedLock lock (creationLock);
    std::unique_ptr<SharedRes> doomed (instance.exchange (nullptr));
}

juce::File SharedRes::findUserDataFolder()
{
    return dataFolderUnder ("SOLAVIN2_USER_DATA", juce::File::userApplicationDataDirectory);
}

juce::File SharedRes::findCommonDataFolder()
{
    return dataFolderUnder ("SOLAVIN2_COMMON_DATA", juce::File::commonApplicationDataDirectory);
}

void SharedRes::setFolderQuestion (FolderQuestion question) noexcept
{
    folderQuestion.store (question != nullptr ? question : &askUserToReplaceFileWithFolder);
}

bool SharedRes::askUserToReplaceFileWithFolder (const juce::File& folder)
{
    return juce::AlertWindow::showOkCancelBox (juce::MessageBoxIconType::WarningIcon,
                                               "Error",
                                               "The following path must be a folder, but it appears to be a file instead:\n"
                                                   + folder.getFullPathName()
                                                   + "\nDo you want to delete the file and create a folder in its place?",
                                               "Delete file and create folder",
                                               "Cancel",
                                               nullptr,
                                               nullptr);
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

juce::URL SharedRes::getUpdateServiceAddress()
{
    const auto configured = juce::SystemStats::getEnvironmentVariable ("SOLAVIN2_UPDATE_URL", {});
    return juce::URL (configured.isNotEmpty() ? configured : juce::String (defaultUpdateServiceAddress));
}

SharedRes::SharedRes()
    : userDataFolder (findUserDataFolder()),
      commonDataFolder (findCommonDataFolder())
{
    prepareDataFolder (userDataFolder);
    prepareDataFolder (commonDataFolder);

    updateEndpoint = std::make_unique<kq::RpcEndpoint> (getUpdateServiceAddress());

    loadResourceArchive();

    if (auto* maker = guiMaker.load())
        gui = maker();

    if (gui != nullptr)
        gui->addDrawables (*this);

    if (auto* catalogXml = getXml ("/catalog"))
        catalog = kq::Catalog::createFromXml (*catalogXml);

    openPresetDatabases();

    preferences = std::make_unique<PreferencesManager>();

    if (gui != nullptr)
        gui->addLookAndFeels (*this);
}

SharedRes::~SharedRes()
{
    SharedRes* self = this;
    instance.compare_exchange_strong (self, nullptr);

    updateEndpoint.reset();
    gui.reset(); // the tooltip window with it; the look-and-feels stay with the repository
    userDataFolder = juce::File();
    commonDataFolder = juce::File();
    preferences.reset();
    factoryPresets.reset();
    userPresets.reset();
    catalog.reset();
}

void SharedRes::openPresetDatabases()
{
    // The factory presets are installed for all users and only ever read.
    factoryPresets = std::make_unique<kq::PresetManager> (productName, commonDataFolder.getChildFile (factoryPresetsFileName));
    if (! factoryPresets->openDatabase (false))
        factoryPresets->closeDatabase (true);

    const auto userFile = userDataFolder.getChildFile (userPresetsFileName);
    userPresets = std::make_unique<kq::PresetManager> (productName, userFile);
    if (! userFile.exists())
        kq::PresetManager::createDatabase (userFile);
    if (! userPresets->openDatabase (true))
        userPresets->closeDatabase (true);

    // The importer of earlier-generation preset files joins the user
    // database here once it exists.
}

void SharedRes::prepareDataFolder (const juce::File& folder)
{
    if (folder.exists() && ! folder.isDirectory())
        if (folderQuestion.load() (folder))
            folder.deleteFile();

    folder.createDirectory();
}

void SharedRes::loadResourceArchive()
{
    if (auto* data = archiveOverrideData.load())
    {
        loadArchive (data, archiveOverrideSize.load());
        return;
    }

    loadArchive (solavin2::getResourceArchiveData(), (size_t) juce::jmax (0, solavin2::getResourceArchiveSize()));
}

void SharedRes::setTooltipsEnabled (bool enabled)
{
    if (gui != nullptr)
        gui->setTooltipsEnabled (enabled);
}

bool SharedRes::areTooltipsEnabled() const
{
    return gui != nullptr && gui->areTooltipsEnabled();
}
