#pragma once

#include "ui/widgets/ComponentContainer.h"
#include "model/PresetExchange.h"
#include "model/ProAudioProcessor.h"
#include "ui/browser/ProListBoxModel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <map>
#include <memory>
#include <vector>

class EditorPlatform;

namespace kq
{
// The dot beside the loaded preset's name while it has unsaved changes.
class PresetDirtyIndicator : public juce::Component
{
public:
    static constexpr int colourId = 0x20002290;
    PresetDirtyIndicator() : juce::Component ("presetDirtyIndicator") {}
    void paint (juce::Graphics& g) override;
};

// The preset browser: the name of the last loaded preset, the banks of the
// user database, the slots of the selected bank, and the commands on them
// (buttons, keys, context menus; load, save, clear, rename, create, delete,
// files and the clipboard). It shows and edits only the user database; the
// factory database is the source of "Restore from factory bank...".
//
// Several editors may show one database. Each keeps its own selection (per
// bank, the slot last selected), also in the processor's properties for the
// next editor of the instance, and follows every bank that any editor
// inserts or deletes. Dialogs and menus are modal: whatever the user answers,
// the bank and slot they were asked about are found again by their ids, and a
// command whose target has gone meanwhile does nothing.
//
// An edit that the database refuses because another program changed its
// target or held the library is reported, and the processor keeps what the
// user did. While another program holds the library so that it could not be
// opened, the browser says so ("libraryStatusLabel") and tries again every
// second, without waiting, until it opens.
//
// Every dialog, file chooser and the clipboard go through EditorPlatform;
// message boxes and the name dialog are attached to the browser.
//
// Message thread only.
class PresetManagerComponentBase : public ComponentContainer,
                                   public juce::ActionListener,
                                   public juce::Button::Listener,
                                   public ProListBoxModelDelegate,
                                   private juce::Timer
{
public:
    // Colour ids; a selected row adds 0x20 to the row's ids.
    enum ColourIds
    {
        bankRowBackgroundColourId = 0x20002210,
        bankNameColourId = 0x20002220,
        bankNumberColourId = 0x20002228,
        presetRowBackgroundColourId = 0x20002250,
        presetNameColourId = 0x20002260,
        presetNumberColourId = 0x20002268,
        selectedOffset = 0x20
    };

    static constexpr int maxFilesPerNewBank = 128;

    PresetManagerComponentBase (const juce::String& name, PresetManager& userDatabase, PresetManager* factoryDatabase,
                                ProAudioProcessor& processor);
    ~PresetManagerComponentBase() override;

    // The loaded preset as the processor has it: the dot while it has
    // unsaved changes, its name (as the state tells it), its slot.
    void setDirtyIndicatorVisible (bool visible);
    void setLoadedPresetName (const juce::String& name);
    void selectPresetById (const juce::String& id);
    void restoreBankSelection();

    void setRowFont (const juce::Font& font);
    void setNumberColumnWidth (int width);
    void setListOutlines();

    // The selected bank row and slot (-1 for none); the bank the preset list shows.
    int getSelectedBank() const;
    int getSelectedSlot() const;
    int getShownBank() const noexcept { return presetModel.getBank(); }
    // The remembered slot of every bank (-1: none).
    std::vector<int> getSelectionMemory() const;

    // Commands (user database; bank -1 means after the last bank).
    void loadPreset (int bank, int slot);
    void savePreset (int bank, int slot);
    void askClearPreset (int bank, int slot);
    void askRenamePreset (int bank, int slot);
    void askRenameBank (int bank);
    void askDeleteBank (int bank);
    void askCreateBank (int bank);
    bool askForName (juce::String& name, bool preset);

    // Files and the clipboard.
    void exportPresetToFile (int bank, int slot);
    void exportBankToFile (int bank);
    void importPresetFromFile (int bank, int slot);
    void importBankFromFile (int bank);
    void importPresetsToNewBank (int bank);
    void copyPreset (bool cut, int bank, int slot);
    void copyBank (bool cut, int bank);
    void pastePreset (int bank, int slot);
    void pasteBank (int bank);
    void restoreBankFromFactory (int userBank, int factoryBank);

    // The context menus as they would show now (tests read their items).
    juce::PopupMenu createBankMenu (int bank);
    juce::PopupMenu createPresetMenu (int bank, int slot);
    juce::PopupMenu createBackgroundMenu();

    PresetExchange& getUserExchange() noexcept { return userExchange; }

    void actionListenerCallback (const juce::String& message) override;
    void buttonClicked (juce::Button* button) override;
    void colourChanged() override;

    int getNumRows (ProListBoxModel& model) override;
    void paintListBoxItem (ProListBoxModel& model, int row, juce::Graphics& g, int width, int height, bool selected) override;
    void selectedRowsChanged (ProListBoxModel& model, int lastSelectedRow) override;
    void backgroundClicked (ProListBoxModel& model, const juce::MouseEvent& e) override;
    void listBoxItemClicked (ProListBoxModel& model, int row, const juce::MouseEvent& e) override;
    void listBoxItemDoubleClicked (ProListBoxModel& model, int row, const juce::MouseEvent& e) override;
    void deleteKeyPressed (ProListBoxModel& model, int lastSelectedRow) override;
    void returnKeyPressed (ProListBoxModel& model, int lastSelectedRow) override;

protected:
    virtual bool shouldConfirmLosingChanges() = 0;
    virtual bool shouldConfirmOverwritingPreset() = 0;
    virtual juce::File getLastDialogDirectory() = 0;
    virtual void setLastDialogDirectory (const juce::File& folder) = 0;
    // Whether a loaded preset brings the master section along.
    virtual bool shouldLoadMasterWithPreset() { return false; }
    virtual void paintBankRow (juce::Graphics& g, int row, int width, int height, bool selected);
    virtual void paintPresetRow (juce::Graphics& g, int bank, int row, int width, int height, bool selected);

    EditorPlatform& platform() const;

    // After the lists are placed: each list gets the row height nearest the
    // standard one that fills it with whole rows, and ends after its last
    // whole row, so that no list shows a sliver of a row (or a scroll bar for
    // one).
    void fitListsToWholeRows();
    static constexpr int standardRowHeight = 22;

    PresetManager& userDatabase;
    PresetManager* const factoryDatabase;
    ProAudioProcessor& processor;

private:
    // A slot or bank as the user saw it when a command started: its place
    // and its ids, which the answer of a dialog finds again.
    struct Target
    {
        juce::int64 bankId = 0;
        juce::int64 presetId = 0;
        int bank = -1, slot = -1;
    };
    Target capture (int bank, int slot = -1) const;
    // The target's current place; false when its bank or slot has gone.
    bool resolve (Target& target) const;

    void rebuildSelectionMemory();
    void storeSelectionMemory();
    void refreshPresetList();
    void showBank (int bank);
    void selectSlot (int bank, int slot);
    void followShownBank();
    void showBankAfterDeletion (int deleted, juce::int64 deletedId);
    void followLoadedPreset();
    int rememberedSlot (juce::int64 bankId) const;

    enum class MenuKind { bank, preset, background };
    void showMenu (MenuKind kind, int bank, int slot);
    void runMenuItem (MenuKind kind, int bank, int slot, int item);
    bool clipboardHasText();
    void showWarning (const juce::String& title, const juce::String& message);
    // Why the user database refused the edit just made, when another program
    // was the cause; empty otherwise.
    juce::String refusalReason() const;
    // After a refused edit: tells the user when another program was the cause.
    void warnIfRefused (const juce::String& title, const juce::String& what);
    // Shows or hides the note on a library that another program holds, and
    // keeps trying to open it meanwhile.
    void updateLibraryStatus();
    void timerCallback() override;
    bool askYesNo (const juce::String& title, const juce::String& message);
    juce::String importPatterns() const;
    // The chosen file with the extension when it has none; empty for Cancel
    // or when the user does not want to replace an existing file.
    juce::File chooseExportFile (const juce::String& extension);
    juce::File withExtension (const juce::File& file, const juce::String& extension) const;

    BankListBoxModel bankModel { *this };
    PresetListBoxModel presetModel { *this };
    PresetExchange userExchange;

    juce::Label* loadedPresetLabel = nullptr;
    juce::Label* libraryStatusLabel = nullptr;
    PresetDirtyIndicator* dirtyIndicator = nullptr;
    juce::ListBox* bankList = nullptr;
    juce::ListBox* presetList = nullptr;
    std::vector<juce::Button*> buttons;

    juce::Font rowFont;
    bool hasRowFont = false;
    int numberColumnWidth = 0;
    // The remembered slot by bank id, so that it follows its bank wherever
    // another window's insertions and deletions move it.
    std::map<juce::int64, int> selectionMemory;
    juce::int64 shownBankId = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetManagerComponentBase)
};
} // namespace kq
