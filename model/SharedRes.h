#pragma once

#include "model/Catalog.h"
#include "model/PreferencesManager.h"
#include "model/presets/PresetManager.h"
#include "model/RpcEndpoint.h"
#include "model/SharedGuiResources.h"
#include "model/StuffRepository.h"

#include <atomic>
#include <vector>

// What every plug-in instance of a process shares: the data folders, the
// resources of the embedded archive, the catalog, the preset databases, the
// preferences and the update endpoint. The first live instance creates it
// and the last one deletes it; a later instance builds it anew.
//
// What of it creates GUI objects (drawables, look-and-feels, the tooltip
// window) is its GUI half, a SharedGuiResources made by the maker that the
// product layer installs; the model never includes the editor's classes.
// Without a maker (the model's own tests and tools) that half is missing:
// no drawables, look-and-feels or tooltips.
class SharedRes : public kq::StuffRepository
{
public:
    static constexpr const char* makerName = "Kestrane";
    static constexpr const char* productName = "SOLAVIN 2";

    // Created on first call. A call made while the instance is being built
    // (from inside its own construction) returns null.
    static SharedRes* getInstance();
    static void deleteInstance();

    // The instance if there is one; never creates it.
    static SharedRes* getInstanceWithoutCreating() noexcept { return instance.load(); }

    ~SharedRes() override;

    kq::Catalog* getCatalog() const noexcept { return catalog.get(); }

    // Both are always there; a database that could not be opened is closed
    // and answers every query as empty (the editor tells the user).
    kq::PresetManager* getUserPresetManager() const noexcept { return userPresets.get(); }
    kq::PresetManager* getFactoryPresetManager() const noexcept { return factoryPresets.get(); }

    static constexpr const char* userPresetsFileName = "presets.db";
    static constexpr const char* factoryPresetsFileName = "factory-presets.db";

    PreferencesManager* getPreferencesManager() const noexcept { return preferences.get(); }

    // The preferences of the instance if there is one; never creates it.
    static PreferencesManager* findPreferencesManager() noexcept
    {
        auto* shared = getInstanceWithoutCreating();
        return shared != nullptr ? shared->getPreferencesManager() : nullptr;
    }
    const juce::File& getUserDataFolder() const noexcept { return userDataFolder; }
    const juce::File& getCommonDataFolder() const noexcept { return commonDataFolder; }
    kq::RpcEndpoint* getUpdateEndpoint() const noexcept { return updateEndpoint.get(); }

    // The GUI half's maker, for every instance built from now on (null: none).
    using GuiMaker = std::unique_ptr<SharedGuiResources> (*)();
    static void setGuiMaker (GuiMaker maker) noexcept;
    static GuiMaker getGuiMaker() noexcept;

    // The GUI half, or null when no maker was installed.
    SharedGuiResources* getGuiResources() const noexcept { return gui.get(); }

    // The GUI half's tooltips on or off; its tooltip window is made when
    // they are on and an editor is shown.
    void setTooltipsEnabled (bool enabled);
    bool areTooltipsEnabled() const;
    void editorShown();

    // <root>/Kestrane/SOLAVIN 2, where the root is JUCE's per-user or
    // all-users application data folder, or the folder named by
    // SOLAVIN2_USER_DATA / SOLAVIN2_COMMON_DATA when set (tests, the build,
    // and users without root use those; solavin2::platform::userDataRoot).
    static juce::File findUserDataFolder();
    static juce::File findCommonDataFolder();

    // What went wrong with the user's files while the instance was built, kept
    // for the first editor to show: nothing may ask or show anything during
    // construction (a host may be scanning plug-ins, or have no display).
    struct PendingReport
    {
        juce::String message;
        juce::File fileToReveal; // shown in the file browser first; may be empty
    };

    // Each report is handed out once, to the first caller.
    std::vector<PendingReport> takePendingReports();

    // The archive that the next instance reads its resources from. Null
    // (the default) means the archive embedded in the program. For tests and
    // tools; the bytes must outlive the instance's construction.
    static void setResourceArchive (const void* data, size_t size) noexcept;

    // The update service's address: SOLAVIN2_UPDATE_URL when set, else the
    // preference updateServiceAddress when the preferences hold one, else
    // the built-in address.
    static juce::URL getUpdateServiceAddress (const PreferencesManager* preferences = nullptr);

    // The product's version text ("2.1.8"), as the update check sends it.
    static juce::String getProductVersion();

private:
    SharedRes();

    void prepareDataFolder (const juce::File& folder);
    void addPendingReport (const juce::String& message, const juce::File& fileToReveal);
    void openPresetDatabases();
    void loadResourceArchive();

    std::unique_ptr<kq::Catalog> catalog;
    std::unique_ptr<PreferencesManager> preferences;
    std::unique_ptr<kq::PresetManager> factoryPresets;
    std::unique_ptr<kq::PresetManager> userPresets;
    juce::File userDataFolder, commonDataFolder;
    std::unique_ptr<SharedGuiResources> gui;
    std::unique_ptr<kq::RpcEndpoint> updateEndpoint;
    juce::CriticalSection pendingReportsLock;
    std::vector<PendingReport> pendingReports;

    static std::atomic<SharedRes*> instance;

    JUCE_DECLARE_NON_COPYABLE (SharedRes)
};
