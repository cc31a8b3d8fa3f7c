/*
 * Implements the preset browser shared by the editors: a bank list and a preset list over the user
 * preset database, with buttons, context menus, file import and export, and clipboard copy and
 * paste. The component serves as the model of both lists. It also listens to the database's action
 * messages, re-reading rows and following its shown bank by id whenever the database changes.
 * Every question box lets other windows edit in the meantime. Commands therefore capture a Target
 * (indexes plus ids) before asking, resolve it by id afterwards, and do nothing if it is gone. The
 * remembered slot of each bank and the selected bank are kept in the processor's properties, and a
 * timer retries opening a library that another program holds.
 */
#include "ui/browser/PresetManagerComponentBase.h"

#include "model/presets/ActionCodes.h"
#include "ui/widgets/EditorPlatform.h"
#include "model/Tokens.h"

namespace kq
{
namespace
{
    // These are processor property names: bankKey holds the selected bank, and slotKeyPrefix plus
    // a bank index holds that bank's remembered slot. Renaming them loses previously stored
    // selections.
    const juce::String bankKey = "lsB";
    const juce::String slotKeyPrefix = "lsP;";
    // File dialog wildcards for single presets and for whole banks.
    const juce::String presetPattern = "*.ksp";
    const juce::String bankPattern = "*.ksb";
    const juce::String newBankName = "New bank";
    // The loaded preset's label until the panel first tells the state's name.
    const juce::String noLoadedPresetText = "Last Loaded Preset";

    // How often a browser tries again to open a library that another program held.
    constexpr int libraryRetryMs = 1000;

    const juce::String invalidPresetTitle = "Invalid preset";
    const juce::String invalidBankTitle = "Invalid bank";

    // The menus' item ids.
    enum MenuItem
    {
        // Ids start at 1 because PopupMenu::show returns 0 when the menu is dismissed.
        renameItem = 1,
        loadItem,
        saveItem,
        clearItem,
        createBeforeItem,
        createAfterItem,
        deleteItem,
        copyItem,
        cutItem,
        pasteItem,
        pasteBeforeItem,
        pasteAfterItem,
        importItem,
        importBeforeItem,
        importAfterItem,
        importPresetsBeforeItem,
        importPresetsAfterItem,
        exportItem,
        createItem,
        // Factory bank f appears in the restore menu as item 1000 + f, above all the fixed ids.
        firstFactoryItem = 1000
    };
} // namespace

void PresetDirtyIndicator::paint (juce::Graphics& g)
{
    // The smaller side is used, so the dot stays round and is drawn from the top-left corner.
    const auto diameter = (float) juce::jmin (getWidth(), getHeight());
    g.setColour (findColour (colourId, true));
    g.fillEllipse (0.0f, 0.0f, diameter, diameter);
}

//==============================================================================
PresetManagerComponentBase::PresetManagerComponentBase (const juce::String& name, PresetManager& user,
                                                        PresetManager* factory, ProAudioProcessor& processorToUse)
    : ComponentContainer (name),
      userDatabase (user),
      factoryDatabase (factory),
      processor (processorToUse),
      userExchange (user, [&user] (const juce::XmlElement& element, const juce::String& legacyName)
                    {
                        // The user database owns the earlier generation's converter.
                        const auto* importer = user.getLegacyPresetImporter();
                        // The legacy converter is used only when it exists and says it can import.
                        // Otherwise a null element is returned.
                        return importer != nullptr && importer->canImportPresets()
                                   ? importer->importPreset (element, legacyName, 0)
                                   : std::unique_ptr<juce::XmlElement>();
                    })
{
    // The raw pointers are handed to the container, which owns and later deletes these children.
    loadedPresetLabel = new juce::Label ("loadedPresetLabel", noLoadedPresetText);
    addComponent ({}, loadedPresetLabel);
    dirtyIndicator = new PresetDirtyIndicator();
    addComponent ({}, dirtyIndicator);
    bankList = new juce::ListBox ("bankListBox", &bankModel);
    addComponent ({}, bankList);

    auto addButton = [this] (const char* buttonName)
    {
        auto* button = new juce::TextButton (buttonName);
        button->addListener (this);
        // The buttons are kept in a list so the destructor can remove the listener and
        // colourChanged can colour them.
        buttons.push_back (button);
        addComponent ({}, button);
    };
    addButton ("addBankButton");
    addButton ("removeBankButton");
    presetList = new juce::ListBox ("presetListBox", &presetModel);
    addComponent ({}, presetList);
    addButton ("loadPresetButton");
    addButton ("savePresetButton");
    addButton ("clearPresetButton");
    libraryStatusLabel = new juce::Label ("libraryStatusLabel",
                                          "The preset library is in use by another program. "
                                          "It opens here as soon as that program lets go of it.");
    libraryStatusLabel->setJustificationType (juce::Justification::centred);
    addComponent ({}, libraryStatusLabel);

    // From here on, every database message reaches actionListenerCallback.
    userDatabase.addActionListener (this);
    bankModel.setEnabled (true);
    presetModel.setEnabled (true);

    // The order matters. The remembered slots are loaded first, so that selecting the stored bank
    // (which fills the preset list through selectedRowsChanged) can reselect its remembered slot.
    rebuildSelectionMemory();
    bankList->updateContent();
    refreshPresetList();
    const int bank = processor.getProperties().getIntValue (bankKey, 0);
    // A stored bank outside the current range, such as 5 when there are 3 banks, is ignored and no
    // bank is selected.
    if (bank >= 0 && bank < userDatabase.getNumBanks())
        bankList->selectRow (bank);
    // If the library is already held at construction, this shows the status label and starts the
    // retry timer.
    updateLibraryStatus();
}

PresetManagerComponentBase::~PresetManagerComponentBase()
{
    // The timer stops first so no reopen can run during teardown. The selection is stored while
    // the lists and the database can still be read.
    stopTimer();
    storeSelectionMemory();
    bankModel.setEnabled (false);
    presetModel.setEnabled (false);
    userDatabase.removeActionListener (this);
    for (auto* button : buttons)
        button->removeListener (this);

    // The list boxes outlive this part of the object (the container deletes
    // them later): they must not keep the models that go now.
    bankList->setModel (nullptr);
    presetList->setModel (nullptr);
}

EditorPlatform& PresetManagerComponentBase::platform() const
{
    // Every dialog, clipboard access and file chooser goes through this one accessor.
    return EditorPlatform::get();
}

//==============================================================================
void PresetManagerComponentBase::setDirtyIndicatorVisible (bool visible)
{
    dirtyIndicator->setVisible (visible);
}

void PresetManagerComponentBase::setLoadedPresetName (const juce::String& name)
{
    loadedPresetLabel->setText (name, juce::dontSendNotification);
}

void PresetManagerComponentBase::selectPresetById (const juce::String& id)
{
    // An empty id means the processor names no stored preset.
    if (id.isEmpty())
        return;

    int bank = -1, slot = -1;
    // Ids travel as decimal strings (see loadPreset) and are parsed back to 64-bit values here.
    if (userDatabase.findPreset (id.getLargeIntValue(), bank, slot))
        selectSlot (bank, slot);
}

void PresetManagerComponentBase::restoreBankSelection()
{
    auto& properties = processor.getProperties();
    // Unlike the constructor, this leaves the current selection alone when no bank was ever
    // stored.
    if (properties.containsKey (bankKey))
    {
        const int bank = properties.getIntValue (bankKey);
        if (bank >= 0 && bank < userDatabase.getNumBanks())
            bankList->selectRow (bank);
    }
}

void PresetManagerComponentBase::setRowFont (const juce::Font& font)
{
    rowFont = font;
    // Painting sets the font only when this flag is set; otherwise the Graphics default font is
    // used.
    hasRowFont = true;
}

void PresetManagerComponentBase::setNumberColumnWidth (int width)
{
    numberColumnWidth = width;
    bankList->repaint();
    presetList->repaint();
}

void PresetManagerComponentBase::setListOutlines()
{
    bankList->setOutlineThickness (1);
    presetList->setOutlineThickness (1);
    // Outlines reduce the inner height, so the layout and row fitting run again.
    resized(); // the rows fit the space inside the outlines
}

void PresetManagerComponentBase::fitListsToWholeRows()
{
    for (auto* list : { bankList, presetList })
    {
        // Example: a list 100 px high with 1 px outlines has 98 px inside. If standardRowHeight
        // were 20, 4.9 rounds to 5 rows of 19 px, and the list becomes 95 + 2 = 97 px. Because
        // rowHeight is rounded down, a list never grows, and it always keeps at least one row.
        const int outlines = 2 * list->getOutlineThickness();
        const int inside = list->getHeight() - outlines;
        if (inside <= 0)
            continue;
        const int rows = juce::jmax (1, juce::roundToInt ((float) inside / (float) standardRowHeight));
        const int rowHeight = inside / rows;
        list->setRowHeight (rowHeight);
        list->setSize (list->getWidth(), rows * rowHeight + outlines);
    }
}

int PresetManagerComponentBase::getSelectedBank() const
{
    return bankList->getSelectedRow();
}

int PresetManagerComponentBase::getSelectedSlot() const
{
    return presetList->getSelectedRow();
}

//==============================================================================
// Selection memory.
void PresetManagerComponentBase::rebuildSelectionMemory()
{
    // Memory is keyed by bank id, so it follows a bank that other windows move. The properties
    // store it by index only, and -1 means no remembered slot.
    selectionMemory.clear();
    for (int i = 0; i < userDatabase.getNumBanks(); ++i)
        selectionMemory[userDatabase.getBankId (i)] = processor.getProperties().getIntValue (slotKeyPrefix + juce::String (i), -1);
}

void PresetManagerComponentBase::storeSelectionMemory()
{
    auto& properties = processor.getProperties();
    // Every old slot key is removed first, so banks that are gone or no longer have a selection
    // leave no stale entry behind.
    const auto keys = properties.getAllProperties().getAllKeys();
    for (const auto& key : keys)
        if (key.startsWith (slotKeyPrefix))
            properties.removeValue (key);

    // The memory is built in the current bank order, so key index i matches bank row i, which is
    // what rebuildSelectionMemory reads back.
    const auto memory = getSelectionMemory();
    for (size_t i = 0; i < memory.size(); ++i)
        if (memory[i] >= 0)
            properties.setValue (slotKeyPrefix + juce::String ((int) i), memory[i]);

    // With no bank selected the key is removed, so restoreBankSelection later leaves the selection
    // alone.
    const int bank = bankList->getSelectedRow();
    if (bank >= 0)
        properties.setValue (bankKey, bank);
    else
        properties.removeValue (bankKey);
}

void PresetManagerComponentBase::refreshPresetList()
{
    // The row count is refreshed before selecting, so that selectRow sees the current bank's slot
    // count.
    presetList->updateContent();
    const int bank = presetModel.getBank();
    const int remembered = bank >= 0 ? rememberedSlot (userDatabase.getBankId (bank)) : -1;
    // A remembered slot beyond the bank's current slot count is ignored.
    if (remembered >= 0 && remembered < userDatabase.getNumPresets (bank))
    {
        presetList->selectRow (remembered);
    }
    else
    {
        presetList->deselectAllRows();
        // Scrolling is skipped while the list has not been laid out yet, for example during
        // construction.
        if (presetList->getHeight() > 0)
            presetList->scrollToEnsureRowIsOnscreen (0);
    }
    presetList->repaint();
}

void PresetManagerComponentBase::showBank (int bank)
{
    // The database's message about a new bank may still be on its way.
    bankList->updateContent();
    // updateContent runs first so the row to select exists even before the database's message has
    // arrived.
    if (bank >= 0)
        bankList->selectRow (bank);
    else
        bankList->deselectAllRows();
}

void PresetManagerComponentBase::selectSlot (int bank, int slot)
{
    // An out-of-range bank is ignored. The memory is set first, so refreshPresetList, reached
    // through the bank selection, already selects this slot.
    if (bank < 0 || bank >= userDatabase.getNumBanks())
        return;
    selectionMemory[userDatabase.getBankId (bank)] = slot;
    // Selecting a different bank refreshes the presets through selectedRowsChanged. Reselecting
    // the same bank would not, so the refresh is called directly.
    if (bankList->getSelectedRow() != bank)
        bankList->selectRow (bank);
    else
        refreshPresetList();
    presetList->selectRow (slot);
}

// Any editor's insertion or deletion moves the banks after it; this browser
// goes on showing the same bank (found by its id), or none when it has gone.
void PresetManagerComponentBase::followShownBank()
{
    // shownBankId is copied first because updateContent may change the selection, and
    // selectedRowsChanged would then overwrite it.
    const auto shownId = shownBankId;
    bankList->updateContent();

    int index = -1;
    for (int b = 0; b < userDatabase.getNumBanks(); ++b)
        if (userDatabase.getBankId (b) == shownId)
            index = b;

    // Memory for banks that no longer exist is dropped, so getSelectionMemory and stored keys
    // contain only live banks.
    for (auto it = selectionMemory.begin(); it != selectionMemory.end();)
    {
        bool present = false;
        for (int b = 0; b < userDatabase.getNumBanks() && ! present; ++b)
            present = userDatabase.getBankId (b) == it->first;
        it = present ? std::next (it) : selectionMemory.erase (it);
    }

    if (index >= 0)
    {
        // A reselect is needed when the index moved, or when the preset model still points at the
        // old index. For example, after an insertion before bank 2, the shown bank is now 3.
        if (bankList->getSelectedRow() != index || presetModel.getBank() != index)
            bankList->selectRow (index);
    }
    else if (shownId != 0)
    {
        bankList->deselectAllRows();
        shownBankId = 0;
        presetModel.setBank (-1);
        refreshPresetList();
    }
    bankList->repaint();
}

// The processor's loaded preset is named after its slot: renamed (in any
// window), the name goes along; cleared, or gone with its bank, the
// processor names no stored preset any more.
void PresetManagerComponentBase::followLoadedPreset()
{
    const auto id = processor.getStateId();
    // While the database is closed nothing can be checked, so the processor's id and name stay as
    // they are.
    if (id.isEmpty() || ! userDatabase.isOpen())
        return;

    int bank = -1, slot = -1;
    // The preset is found and still filled, so only the name is refreshed, which follows renames
    // made in any window.
    if (userDatabase.findPreset (id.getLargeIntValue(), bank, slot) && ! userDatabase.isPresetEmpty (bank, slot))
    {
        processor.setStateName (userDatabase.getPresetName (bank, slot));
        return;
    }

    processor.setStateId ({});
    processor.setStateName ({});
}

int PresetManagerComponentBase::rememberedSlot (juce::int64 bankId) const
{
    const auto found = selectionMemory.find (bankId);
    // Returns -1 when the bank has no remembered slot.
    return found != selectionMemory.end() ? found->second : -1;
}

std::vector<int> PresetManagerComponentBase::getSelectionMemory() const
{
    std::vector<int> memory;
    for (int b = 0; b < userDatabase.getNumBanks(); ++b)
        memory.push_back (rememberedSlot (userDatabase.getBankId (b)));
    return memory;
}

//==============================================================================
void PresetManagerComponentBase::actionListenerCallback (const juce::String& message)
{
    // The first token is the action code, the second (if present) a bank index, and for
    // presetChanged the third is a slot.
    const auto tokens = splitTokens (message);
    const auto& code = tokens[0];
    const int bank = tokens.size() > 1 ? tokens[1].getIntValue() : -1;
    // shown means the message concerns the bank this window currently displays.
    const bool shown = bank >= 0 && bank == presetModel.getBank();

    if (code == solavin2::actioncodes::bankInserted || code == solavin2::actioncodes::bankDeleted)
    {
        followShownBank();
        // Deleting a bank can remove the loaded preset along with it.
        if (code == solavin2::actioncodes::bankDeleted)
            followLoadedPreset();
    }
    else if (code == solavin2::actioncodes::bankChanged)
    {
        followLoadedPreset();
        bankList->repaintRow (bank);
        if (shown)
        {
            // A restored bank is a new row in the file, with a new id.
            shownBankId = userDatabase.getBankId (bank);
            presetList->updateContent();
            presetList->repaint();
        }
    }
    else if (code == solavin2::actioncodes::presetChanged)
    {
        // Only the affected slot row is repainted.
        if (shown && tokens.size() > 2)
            presetList->repaintRow (tokens[2].getIntValue());
        followLoadedPreset();
    }
    else if (code == solavin2::actioncodes::databaseClosed)
    {
        // The selection is stored before the memory is cleared, so a later databaseOpened can
        // rebuild it from the properties.
        storeSelectionMemory();
        selectionMemory.clear();
        bankList->updateContent();
        presetList->updateContent();
        bankList->repaint();
        presetList->repaint();
        updateLibraryStatus();
    }
    else if (code == solavin2::actioncodes::databaseOpened)
    {
        // The memory is rebuilt before the lists are re-read and the bank reselected, so that the
        // remembered slot is restored too.
        rebuildSelectionMemory();
        bankList->updateContent();
        presetList->updateContent();
        restoreBankSelection();
        bankList->repaint();
        presetList->repaint();
        updateLibraryStatus();
    }
}

void PresetManagerComponentBase::updateLibraryStatus()
{
    // Held means the database is closed and the last attempt found it busy. A closed but not busy
    // database (malformed or missing) shows no label and is not retried;
    // findPresetDatabaseProblems reports it instead.
    const bool held = ! userDatabase.isOpen() && userDatabase.lastCallFoundDatabaseBusy();
    libraryStatusLabel->setVisible (held);
    if (! held)
        stopTimer();
    else if (! isTimerRunning())
        startTimer (libraryRetryMs);
}

void PresetManagerComponentBase::timerCallback()
{
    // Without waiting: the message thread never waits for the other program.
    // An open announces itself ("pm_do"), and the lists follow.
    if (! userDatabase.isOpen())
        userDatabase.openDatabase (true, 0);
    updateLibraryStatus();
}

//==============================================================================
int PresetManagerComponentBase::getNumRows (ProListBoxModel& model)
{
    // jmax keeps the count from going negative. The preset list is empty while no bank is
    // selected.
    if (&model == &bankModel)
        return juce::jmax (0, userDatabase.getNumBanks());
    const int bank = presetModel.getBank();
    return bank >= 0 ? juce::jmax (0, userDatabase.getNumPresets (bank)) : 0;
}

void PresetManagerComponentBase::paintListBoxItem (ProListBoxModel& model, int row, juce::Graphics& g, int width,
                                                   int height, bool selected)
{
    if (&model == &bankModel)
        paintBankRow (g, row, width, height, selected);
    else if (presetModel.getBank() >= 0)
        paintPresetRow (g, presetModel.getBank(), row, width, height, selected);
}

void PresetManagerComponentBase::paintBankRow (juce::Graphics& g, int row, int width, int height, bool selected)
{
    // Each selected colour id is the normal id plus selectedOffset, so every row colour needs a
    // selected twin.
    const int offset = selected ? selectedOffset : 0;
    if (hasRowFont)
        g.setFont (rowFont);
    g.fillAll (findColour (bankRowBackgroundColourId + offset));
    g.setColour (findColour (bankNumberColourId + offset));
    // The number is right-aligned in its column, and the name starts 5 px after it.
    g.drawText (juce::String (row + 1) + ".", 0, 0, numberColumnWidth, height, juce::Justification::centredRight, false);
    g.setColour (findColour (bankNameColourId + offset));
    g.drawText (userDatabase.getBankName (row), numberColumnWidth + 5, 0, width - numberColumnWidth - 5, height,
                juce::Justification::centredLeft, false);
}

void PresetManagerComponentBase::paintPresetRow (juce::Graphics& g, int bank, int row, int width, int height, bool selected)
{
    const int offset = selected ? selectedOffset : 0;
    const bool empty = userDatabase.isPresetEmpty (bank, row);
    // Empty slots are drawn at half alpha with the text "<empty>".
    const float alpha = empty ? 0.5f : 1.0f;
    if (hasRowFont)
        g.setFont (rowFont);
    g.fillAll (findColour (presetRowBackgroundColourId + offset));
    g.setColour (findColour (presetNumberColourId + offset).withMultipliedAlpha (alpha));
    g.drawText (juce::String (row + 1) + ".", 0, 0, numberColumnWidth, height, juce::Justification::centredRight, false);
    g.setColour (findColour (presetNameColourId + offset).withMultipliedAlpha (alpha));
    g.drawText (empty ? juce::String ("<empty>") : userDatabase.getPresetName (bank, row), numberColumnWidth + 5, 0,
                width - numberColumnWidth - 5, height, juce::Justification::centredLeft, false);
}

void PresetManagerComponentBase::selectedRowsChanged (ProListBoxModel& model, int lastSelectedRow)
{
    if (&model == &bankModel)
    {
        // The bank selection is written to the properties at once, and shownBankId follows the
        // selected row.
        processor.getProperties().setValue (bankKey, lastSelectedRow);
        presetModel.setBank (lastSelectedRow);
        shownBankId = userDatabase.getBankId (lastSelectedRow);
        refreshPresetList();
    }
    else if (lastSelectedRow >= 0)
    {
        const int bank = presetModel.getBank();
        if (bank < 0)
            return;
        selectionMemory[userDatabase.getBankId (bank)] = lastSelectedRow;
    }
}

void PresetManagerComponentBase::backgroundClicked (ProListBoxModel& model, const juce::MouseEvent&)
{
    // Only the bank list's background opens a menu; clicks on the preset list's background are
    // ignored.
    if (&model == &bankModel)
        showMenu (MenuKind::background, -1, -1);
}

void PresetManagerComponentBase::listBoxItemClicked (ProListBoxModel& model, int row, const juce::MouseEvent& e)
{
    // Only a right-click or a popup-menu click opens a menu; ordinary clicks just select the row.
    if (! e.mods.isRightButtonDown() && ! e.mods.isPopupMenu())
        return;
    if (&model == &bankModel)
        showMenu (MenuKind::bank, row, -1);
    else
        showMenu (MenuKind::preset, presetModel.getBank(), row);
}

void PresetManagerComponentBase::listBoxItemDoubleClicked (ProListBoxModel& model, int row, const juce::MouseEvent& e)
{
    // Only a left double-click on a filled slot loads it.
    if (&model == &presetModel && e.mods.isLeftButtonDown() && ! userDatabase.isPresetEmpty (presetModel.getBank(), row))
        loadPreset (presetModel.getBank(), row);
}

void PresetManagerComponentBase::deleteKeyPressed (ProListBoxModel& model, int lastSelectedRow)
{
    if (lastSelectedRow < 0)
        return;
    // Both keys lead to actions that ask before deleting or clearing.
    if (&model == &bankModel)
        askDeleteBank (lastSelectedRow);
    else
        askClearPreset (presetModel.getBank(), lastSelectedRow);
}

void PresetManagerComponentBase::returnKeyPressed (ProListBoxModel& model, int lastSelectedRow)
{
    if (&model == &presetModel && lastSelectedRow >= 0 && ! userDatabase.isPresetEmpty (presetModel.getBank(), lastSelectedRow))
        loadPreset (presetModel.getBank(), lastSelectedRow);
}

void PresetManagerComponentBase::buttonClicked (juce::Button* button)
{
    const auto name = button->getName();
    const int bank = presetModel.getBank();
    const int slot = presetList->getSelectedRow();
    // Load, Save and Clear need both a shown bank and a selected slot; otherwise the click does
    // nothing.
    const bool slotSelected = bank >= 0 && slot >= 0;

    if (name == "addBankButton")
    {
        // -1 appends at the end. updateContent runs before scrolling because the database's
        // message about the new bank may not have arrived yet.
        askCreateBank (-1);
        bankList->updateContent();
        bankList->scrollToEnsureRowIsOnscreen (userDatabase.getNumBanks() - 1);
    }
    else if (name == "removeBankButton")
    {
        if (bankList->getSelectedRow() >= 0)
            askDeleteBank (bankList->getSelectedRow());
    }
    else if (name == "loadPresetButton" && slotSelected)
    {
        loadPreset (bank, slot);
    }
    else if (name == "savePresetButton" && slotSelected)
    {
        savePreset (bank, slot);
    }
    else if (name == "clearPresetButton" && slotSelected)
    {
        askClearPreset (bank, slot);
    }
}

void PresetManagerComponentBase::colourChanged()
{
    // The editor sets every colour on the browser alone; its parts take them over.
    juce::Array<juce::Component*> parts { bankList, presetList };
    for (auto* button : buttons)
        parts.add (button);

    // These are the same "jcclr_" properties as in the product subclass, copied to the lists and
    // the buttons here.
    for (const auto& property : getProperties())
    {
        const auto key = property.name.toString();
        if (! key.startsWith ("jcclr_"))
            continue;
        const int id = key.substring (6).getHexValue32();
        for (auto* part : parts)
            part->setColour (id, findColour (id));
    }
}

//==============================================================================
// Commands.
PresetManagerComponentBase::Target PresetManagerComponentBase::capture (int bank, int slot) const
{
    // Both indexes and ids are captured so that resolve can find the same bank or slot after a
    // dialog, even if its index has changed.
    Target target;
    target.bank = bank;
    target.slot = slot;
    target.bankId = userDatabase.getBankId (bank);
    if (slot >= 0)
        target.presetId = userDatabase.getPresetId (bank, slot);
    return target;
}

bool PresetManagerComponentBase::resolve (Target& target) const
{
    // A non-positive bank id means no bank was captured.
    if (target.bankId <= 0)
        return false;

    // A preset is found by its own id, and it must still be in the same bank. A preset now found
    // in a different bank fails the check.
    if (target.presetId > 0)
    {
        int bank = -1, slot = -1;
        if (! userDatabase.findPreset (target.presetId, bank, slot))
            return false;
        target.bank = bank;
        target.slot = slot;
        return userDatabase.getBankId (bank) == target.bankId;
    }

    // For a bank-only target, only the bank index is refreshed; the captured slot is kept.
    for (int b = 0; b < userDatabase.getNumBanks(); ++b)
    {
        if (userDatabase.getBankId (b) == target.bankId)
        {
            target.bank = b;
            return true;
        }
    }
    return false;
}

bool PresetManagerComponentBase::askYesNo (const juce::String& title, const juce::String& message)
{
    return platform().askQuestion (juce::MessageBoxIconType::InfoIcon, title, message, "Yes", "No", this);
}

void PresetManagerComponentBase::showWarning (const juce::String& title, const juce::String& message)
{
    platform().showErrorBox (title, message, this);
}

juce::String PresetManagerComponentBase::refusalReason() const
{
    // A change by another program is reported before busyness. An empty result means no known
    // reason, so no warning is shown.
    if (userDatabase.lastEditFoundTargetChanged())
        return "another program changed it meanwhile; the list now shows it as it is";
    if (userDatabase.lastCallFoundDatabaseBusy())
        return "another program is using the preset library; try again in a moment";
    return {};
}

void PresetManagerComponentBase::warnIfRefused (const juce::String& title, const juce::String& what)
{
    if (const auto reason = refusalReason(); reason.isNotEmpty())
        showWarning (title, what + ": " + reason + ".");
}

bool PresetManagerComponentBase::askForName (juce::String& name, bool preset)
{
    auto text = name;
    if (! platform().askForText (preset ? "Enter preset name" : "Enter bank name", text, this))
        return false;
    // A cancel leaves name untouched. On success the text is trimmed and cut to the maximum
    // length, so "  Pad  " becomes "Pad".
    name = text.trim().substring (0, PresetExchange::maxNameLength);
    return true;
}

void PresetManagerComponentBase::loadPreset (int bank, int slot)
{
    // An empty slot is ignored before any question is asked.
    if (userDatabase.isPresetEmpty (bank, slot))
        return;

    auto target = capture (bank, slot);
    // The question appears only when there are unsaved changes and the preference asks for
    // confirmation.
    if (processor.isDirty() && shouldConfirmLosingChanges()
        && ! askYesNo ("Unsaved changes", "Loading a new preset will discard unsaved changes. Continue?"))
        return;

    // The slot may have been cleared or moved while the question was up.
    if (! resolve (target) || userDatabase.isPresetEmpty (target.bank, target.slot))
        return;

    juce::MemoryBlock content;
    // The content is read at the resolved position, not at the index captured before the question.
    userDatabase.getPresetContent (target.bank, target.slot, content);
    if (! processor.loadStoredPreset (content.getData(), (int) content.getSize(), shouldLoadMasterWithPreset()))
    {
        // The processor refused it and is as it was: its flag and name stay.
        showWarning ("Load preset", "The preset \"" + userDatabase.getPresetName (target.bank, target.slot)
                                        + "\" could not be loaded; nothing was changed.");
        return;
    }

    // Only after a successful load does the processor become clean and take the preset's name and
    // id. The id lets followLoadedPreset track later renames.
    processor.setDirty (false);
    processor.setStateName (userDatabase.getPresetName (target.bank, target.slot));
    processor.setStateId (juce::String (userDatabase.getPresetId (target.bank, target.slot)));
}

void PresetManagerComponentBase::savePreset (int bank, int slot)
{
    // A non-positive id means no such slot, so there is nothing to save into.
    if (userDatabase.getPresetId (bank, slot) <= 0)
        return;

    auto target = capture (bank, slot);
    const bool wasEmpty = userDatabase.isPresetEmpty (bank, slot);
    auto name = processor.getStateName();
    // The default name uses the slot number counted from 1, so slot 2 becomes "New preset 3".
    if (name.isEmpty())
        name = "New preset " + juce::String (slot + 1);

    if (wasEmpty)
    {
        if (! askForName (name, true))
            return;
    }
    else if (shouldConfirmOverwritingPreset() && juce::String (target.presetId) != processor.getStateId()
             && ! askYesNo ("Overwriting preset", "You are overwriting this preset, its previous content will be lost. Continue?"))
    {
        return;
    }

    // What the slot held when the user was asked must still be there: an
    // empty slot that another window filled meanwhile is not overwritten.
    if (! resolve (target) || userDatabase.isPresetEmpty (target.bank, target.slot) != wasEmpty)
    {
        showWarning ("Save preset", "The slot changed in another window meanwhile; nothing was saved.");
        return;
    }

    juce::MemoryBlock state;
    // The state is taken in the stored-preset mode used for database content.
    processor.getStateWithMode (state, ProAudioProcessor::storedPresetMode);

    // A slot that was empty takes content and name together, so a failure
    // leaves no nameless preset behind.
    const bool saved = wasEmpty ? userDatabase.storePreset (target.bank, target.slot, name, 0, state)
                                : userDatabase.setPresetContent (target.bank, target.slot, state);
    if (! saved)
    {
        // The processor keeps its modified flag and its name: nothing is
        // saved, and nothing of the user's settings is lost.
        const auto reason = refusalReason();
        showWarning ("Save preset", "The preset could not be saved: "
                                        + (reason.isNotEmpty() ? reason : "the preset database is not writable")
                                        + ".\n\nYour settings are kept as they are, not saved yet.");
        return;
    }

    processor.setDirty (false);
    processor.setStateName (userDatabase.getPresetName (target.bank, target.slot));
    processor.setStateId (juce::String (userDatabase.getPresetId (target.bank, target.slot)));
}

void PresetManagerComponentBase::askClearPreset (int bank, int slot)
{
    auto target = capture (bank, slot);
    // No slot id means there is nothing to clear.
    if (target.presetId <= 0)
        return;
    if (! askYesNo ("Clear preset", "Do you really want to clear this preset? This operation cannot be undone"))
        return;
    // If the target is gone, nothing happens. A refusal shows a warning only when refusalReason
    // finds a known cause.
    if (resolve (target) && ! userDatabase.clearPreset (target.bank, target.slot))
        warnIfRefused ("Clear preset", "The preset was not cleared");
}

void PresetManagerComponentBase::askRenamePreset (int bank, int slot)
{
    auto target = capture (bank, slot);
    if (target.presetId <= 0)
        return;
    auto name = userDatabase.getPresetName (bank, slot);
    // Short-circuit order: nothing happens on cancel or when the slot is gone; a warning is shown
    // only for a refused rename.
    if (askForName (name, true) && resolve (target) && ! userDatabase.renamePreset (target.bank, target.slot, name))
        warnIfRefused ("Rename preset", "The preset was not renamed to \"" + name + "\"");
}

void PresetManagerComponentBase::askRenameBank (int bank)
{
    auto target = capture (bank);
    if (target.bankId <= 0)
        return;
    auto name = userDatabase.getBankName (bank);
    if (askForName (name, false) && resolve (target) && ! userDatabase.renameBank (target.bank, name))
        warnIfRefused ("Rename bank", "The bank was not renamed to \"" + name + "\"");
}

void PresetManagerComponentBase::askDeleteBank (int bank)
{
    auto target = capture (bank);
    if (target.bankId <= 0)
        return;
    if (! askYesNo ("Delete bank", "Do you really want to delete this bank? This operation cannot be undone"))
        return;
    // The lists follow through the database's message.
    if (! resolve (target))
        return;
    // After a successful delete, this window moves to a neighbouring bank; the lists in other
    // windows follow the database's message.
    if (userDatabase.deleteBank (target.bank))
        showBankAfterDeletion (target.bank, target.bankId);
    else
        warnIfRefused ("Delete bank", "The bank was not deleted");
}

void PresetManagerComponentBase::showBankAfterDeletion (int deleted, juce::int64 deletedId)
{
    // The window where the shown bank was deleted goes on to the bank that
    // took its place (or the new last one), as a list does. Other windows
    // that showed it show none: a save there must not land in a bank nobody
    // chose there.
    if (deletedId != shownBankId)
        return;
    bankList->updateContent();
    bankList->deselectAllRows();
    // Example with 5 banks: deleting index 1 selects index 1, the former bank 2; deleting index 4
    // leaves 4 banks, and min (4, 3) selects index 3.
    const int next = juce::jmin (deleted, userDatabase.getNumBanks() - 1);
    if (next >= 0)
        bankList->selectRow (next);
}

void PresetManagerComponentBase::askCreateBank (int bank)
{
    // An insertion place is a position, not a bank: a position past the end
    // after another window's deletion inserts at the end.
    juce::String name = newBankName;
    // bank can be -1, which appends at the end.
    if (askForName (name, false) && ! userDatabase.createBank (bank, name))
        warnIfRefused ("Create bank", "The bank \"" + name + "\" was not created");
}

//==============================================================================
// Files and the clipboard.
juce::File PresetManagerComponentBase::withExtension (const juce::File& file, const juce::String& extension) const
{
    // An extension is added only when the name has none, so "Pad" becomes "Pad.ksp" and "Pad.txt"
    // stays as it is.
    return file.hasFileExtension ({}) || file.getFileExtension().isEmpty() ? file.withFileExtension (extension) : file;
}

juce::File PresetManagerComponentBase::chooseExportFile (const juce::String& extension)
{
    auto file = platform().chooseFileToSave ("Choose destination file", getLastDialogDirectory(), "*." + extension);
    // A default File means the dialog was cancelled.
    if (file == juce::File())
        return {};

    // The folder is remembered even if the user then refuses to replace the file.
    setLastDialogDirectory (file.getParentDirectory());
    // The extension is settled before the question about an existing file,
    // so the question is about the file that will be written.
    file = withExtension (file, extension);
    if (file.exists()
        && ! platform().askQuestion (juce::MessageBoxIconType::WarningIcon, "File already exists",
                                     "\"" + file.getFullPathName() + "\"\nalready exists. Do you want to replace it?",
                                     "Replace", "Cancel", this))
        return {};
    return file;
}

void PresetManagerComponentBase::exportPresetToFile (int bank, int slot)
{
    auto target = capture (bank, slot);
    // The file is chosen before resolving, because other windows can edit while the dialog is
    // open.
    const auto file = chooseExportFile ("ksp");
    if (file == juce::File() || ! resolve (target))
        return;

    // The preset is exported by its id, so the resolved position is not needed here.
    const auto element = userExchange.createPresetXml (target.presetId);
    if (element == nullptr || ! PresetExchange::writeDocument (*element, file))
        showWarning ("Export failed", "The preset could not be written to\n\"" + file.getFullPathName() + "\"");
}

void PresetManagerComponentBase::exportBankToFile (int bank)
{
    auto target = capture (bank);
    const auto file = chooseExportFile ("ksb");
    if (file == juce::File() || ! resolve (target))
        return;

    const auto element = userExchange.createBankXmlById (target.bankId);
    if (element == nullptr || ! PresetExchange::writeDocument (*element, file))
        showWarning ("Export failed", "The bank could not be written to\n\"" + file.getFullPathName() + "\"");
}

juce::String PresetManagerComponentBase::importPatterns() const
{
    const auto* importer = userDatabase.getLegacyPresetImporter();
    if (importer == nullptr || ! importer->canImportPresets())
        return presetPattern;

    const auto legacy = importer->getPresetFilePattern();
    // The patterns are joined with ";", the separator JUCE wildcard lists use, for example
    // "*.ksp;" followed by the legacy pattern.
    return legacy.isEmpty() ? presetPattern : presetPattern + ";" + legacy;
}

void PresetManagerComponentBase::importPresetFromFile (int bank, int slot)
{
    auto target = capture (bank, slot);
    const auto files = platform().chooseFilesToOpen ("Choose file", getLastDialogDirectory(), importPatterns(), false);
    if (files.isEmpty() || ! resolve (target))
        return;

    // An opened file is read as chosen: no extension is added to a name
    // that names an existing file.
    const auto& file = files.getReference (0);
    setLastDialogDirectory (file.getParentDirectory());
    juce::String problem;
    // problem is filled by the reader or by the import. A generic text is used when neither gave
    // one.
    auto element = PresetExchange::readDocument (file, &problem);
    if (element == nullptr || ! userExchange.importPresetXml (target.bank, target.slot, *element, file.getFileNameWithoutExtension(), &problem))
        showWarning (invalidPresetTitle, problem.isNotEmpty() ? problem : "The file does not contain a valid preset for this product");
    // The slot is selected even after a failure, so the list shows the slot the user picked.
    selectSlot (target.bank, target.slot);
}

void PresetManagerComponentBase::importBankFromFile (int bank)
{
    const auto files = platform().chooseFilesToOpen ("Choose file", getLastDialogDirectory(), bankPattern, false);
    if (files.isEmpty())
        return;

    const auto& file = files.getReference (0);
    setLastDialogDirectory (file.getParentDirectory());
    bool inserted = false;
    juce::String problem;
    auto element = PresetExchange::readDocument (file, &problem);
    // inserted is checked on its own, so a bank that did go in is shown even when a warning was
    // raised.
    if (element == nullptr || ! userExchange.insertBankFromXml (bank, *element, {}, &inserted))
        showWarning (invalidBankTitle, problem.isNotEmpty() ? problem : "The file does not contain a valid bank for this product");
    if (inserted)
        showBank (bank < 0 || bank >= userDatabase.getNumBanks() ? userDatabase.getNumBanks() - 1 : bank);
}

void PresetManagerComponentBase::importPresetsToNewBank (int bank)
{
    auto files = platform().chooseFilesToOpen ("Choose files", getLastDialogDirectory(), importPatterns(), true);
    // Only the first maxFilesPerNewBank files are kept, and the rest are dropped without a
    // message.
    files.removeRange (maxFilesPerNewBank, files.size());
    if (files.isEmpty())
        return;

    juce::String name = newBankName;
    if (! askForName (name, false))
        return;

    const int before = userDatabase.getNumBanks();
    if (! userDatabase.createBank (bank, name))
    {
        showWarning ("Import failed", "The new bank could not be created.");
        return;
    }
    // The count from before creation decides. With 3 banks, a position of 5 or -1 becomes index 3,
    // the new last bank.
    const int index = bank < 0 || bank > before ? userDatabase.getNumBanks() - 1 : bank;
    // The bank is captured after creation, so each file finds it by id even if other windows
    // insert banks meanwhile.
    auto target = capture (index);

    int slot = 0;
    for (const auto& file : files)
    {
        setLastDialogDirectory (file.getParentDirectory());
        auto element = PresetExchange::readDocument (file);
        // The slot advances only on success, so skipped files leave no gaps.
        if (resolve (target) && element != nullptr
            && userExchange.importPresetXml (target.bank, slot, *element, file.getFileNameWithoutExtension()))
        {
            ++slot;
            continue;
        }

        // Abort stops the loop; presets already imported stay in the bank.
        if (! platform().askQuestion (juce::MessageBoxIconType::WarningIcon, invalidPresetTitle,
                                      "\"" + file.getFullPathName() + "\"\ndoes not contain a valid preset for this product and will be skipped",
                                      "Continue with next file", "Abort", this))
            break;
    }

    if (resolve (target))
        showBank (target.bank);
}

void PresetManagerComponentBase::copyPreset (bool cut, int bank, int slot)
{
    // An empty slot leaves the clipboard as it was.
    const auto element = userExchange.createPresetXml (bank, slot);
    if (element == nullptr)
        return;

    platform().setClipboardText (PresetExchange::toDocumentText (*element));
    // The slot is cleared only after the clipboard holds the preset. The result of the clear is
    // not checked.
    if (cut)
        userDatabase.clearPreset (bank, slot);
}

void PresetManagerComponentBase::copyBank (bool cut, int bank)
{
    const auto element = userExchange.createBankXml (bank);
    if (element == nullptr)
        return;

    platform().setClipboardText (PresetExchange::toDocumentText (*element));
    // The id is read before deletion because showBankAfterDeletion compares it with the shown
    // bank.
    const auto id = userDatabase.getBankId (bank);
    if (cut && userDatabase.deleteBank (bank))
        showBankAfterDeletion (bank, id);
}

void PresetManagerComponentBase::pastePreset (int bank, int slot)
{
    juce::String problem;
    auto element = PresetExchange::parseDocument (platform().getClipboardText());
    if (element == nullptr || ! userExchange.importPresetXml (bank, slot, *element, {}, &problem))
        showWarning (invalidPresetTitle, problem.isNotEmpty() ? problem : "The clipboard content is not a valid preset for this product");
}

void PresetManagerComponentBase::pasteBank (int bank)
{
    auto element = PresetExchange::parseDocument (platform().getClipboardText());
    if (element == nullptr || ! userExchange.insertBankFromXml (bank, *element, {}))
        showWarning (invalidBankTitle, "The clipboard content is not a valid bank for this product");
}

void PresetManagerComponentBase::restoreBankFromFactory (int userBank, int factoryBank)
{
    // Without a factory database there is nothing to restore from.
    if (factoryDatabase == nullptr)
        return;

    auto target = capture (userBank);
    if (target.bankId <= 0)
        return;
    // The question is asked only when the user bank has content.
    if (! userDatabase.isBankEmpty (userBank)
        && ! askYesNo ("Restore bank", "The current content of this bank will be entirely replaced with factory presets. Continue?"))
        return;

    PresetExchange factory (*factoryDatabase);
    auto element = factory.createBankXml (factoryBank);
    if (element == nullptr || ! resolve (target) || ! userExchange.replaceBankFromXml (target.bank, *element))
    {
        showWarning ("Restore bank", "The bank could not be restored from the factory bank.");
        return;
    }

    // The restored bank is a new row: its selection starts afresh.
    selectionMemory[userDatabase.getBankId (target.bank)] = -1;
    // When this window shows the restored bank, it takes the new id and re-reads the slots.
    if (target.bank == presetModel.getBank())
    {
        shownBankId = userDatabase.getBankId (target.bank);
        refreshPresetList();
    }
}

//==============================================================================
// Menus.
bool PresetManagerComponentBase::clipboardHasText()
{
    return platform().getClipboardText().isNotEmpty();
}

juce::PopupMenu PresetManagerComponentBase::createBankMenu (int)
{
    // The clipboard is checked when the menu is built; empty text disables every paste entry.
    const bool paste = clipboardHasText();
    juce::PopupMenu create, pasteMenu, import, importPresets, restore;
    create.addItem (createBeforeItem, "before this");
    create.addItem (createAfterItem, "after this");
    pasteMenu.addItem (pasteBeforeItem, "before this", paste);
    pasteMenu.addItem (pasteAfterItem, "after this", paste);
    import.addItem (importBeforeItem, "before this");
    import.addItem (importAfterItem, "after this");
    importPresets.addItem (importPresetsBeforeItem, "before this");
    importPresets.addItem (importPresetsAfterItem, "after this");

    juce::PopupMenu menu;
    menu.addItem (renameItem, "Rename");
    menu.addSeparator();
    menu.addSubMenu ("Create new...", create);
    menu.addItem (deleteItem, "Delete");
    menu.addItem (copyItem, "Copy");
    menu.addItem (cutItem, "Cut");
    menu.addSubMenu ("Paste...", pasteMenu, paste);
    menu.addSeparator();
    menu.addSubMenu ("Import from file...", import);
    menu.addSubMenu ("Import presets to new bank...", importPresets);
    menu.addItem (exportItem, "Export to file");
    // The restore submenu exists only with a factory database, with one item per factory bank.
    if (factoryDatabase != nullptr)
    {
        for (int f = 0; f < factoryDatabase->getNumBanks(); ++f)
            restore.addItem (firstFactoryItem + f, factoryDatabase->getBankName (f));
        menu.addSubMenu ("Restore from factory bank...", restore);
    }
    return menu;
}

juce::PopupMenu PresetManagerComponentBase::createPresetMenu (int bank, int slot)
{
    // Actions that need content are disabled on an empty slot; Save, Paste and Import stay
    // available.
    const bool filled = ! userDatabase.isPresetEmpty (bank, slot);
    juce::PopupMenu menu;
    menu.addItem (renameItem, "Rename", filled);
    menu.addItem (loadItem, "Load", filled);
    menu.addItem (saveItem, "Save");
    menu.addItem (clearItem, "Clear", filled);
    menu.addItem (copyItem, "Copy", filled);
    menu.addItem (cutItem, "Cut", filled);
    menu.addItem (pasteItem, "Paste", clipboardHasText());
    menu.addItem (importItem, "Import from file");
    menu.addItem (exportItem, "Export to file", filled);
    return menu;
}

juce::PopupMenu PresetManagerComponentBase::createBackgroundMenu()
{
    juce::PopupMenu menu;
    menu.addItem (pasteItem, "Paste", clipboardHasText());
    menu.addItem (createItem, "Create new");
    menu.addItem (importItem, "Import from file");
    return menu;
}

void PresetManagerComponentBase::showMenu (MenuKind kind, int bank, int slot)
{
    auto target = capture (bank, slot);
    auto menu = kind == MenuKind::bank ? createBankMenu (bank)
                    : kind == MenuKind::preset ? createPresetMenu (bank, slot)
                                               : createBackgroundMenu();
    // show blocks until a choice is made and returns 0 when the menu is dismissed.
    const int item = menu.show();
    if (item == 0)
        return;

    // The menu was up while other windows could edit: its bank and slot are
    // found again by id, and nothing happens when they have gone.
    if (kind != MenuKind::background && ! resolve (target))
        return;
    runMenuItem (kind, target.bank, target.slot, item);
}

void PresetManagerComponentBase::runMenuItem (MenuKind kind, int b, int p, int item)
{
    if (kind == MenuKind::background)
    {
        if (item == pasteItem)
            pasteBank (-1);
        else if (item == createItem)
            askCreateBank (-1);
        else if (item == importItem)
            importBankFromFile (-1);
        return;
    }

    if (kind == MenuKind::preset)
    {
        switch (item)
        {
            case renameItem: askRenamePreset (b, p); break;
            case loadItem: loadPreset (b, p); break;
            case saveItem: savePreset (b, p); break;
            case clearItem: askClearPreset (b, p); break;
            case copyItem: copyPreset (false, b, p); break;
            case cutItem: copyPreset (true, b, p); break;
            case pasteItem: pastePreset (b, p); break;
            case importItem: importPresetFromFile (b, p); break;
            case exportItem: exportPresetToFile (b, p); break;
            default: break;
        }
        return;
    }

    switch (item)
    {
        case renameItem: askRenameBank (b); break;
        case createBeforeItem: askCreateBank (b); break;
        // "After this" inserts at b + 1, so for bank 2 the new bank goes to position 3.
        case createAfterItem: askCreateBank (b + 1); break;
        case deleteItem: askDeleteBank (b); break;
        case copyItem: copyBank (false, b); break;
        case cutItem: copyBank (true, b); break;
        case pasteBeforeItem: pasteBank (b); break;
        case pasteAfterItem: pasteBank (b + 1); break;
        case importBeforeItem: importBankFromFile (b); break;
        case importAfterItem: importBankFromFile (b + 1); break;
        case importPresetsBeforeItem: importPresetsToNewBank (b); break;
        case importPresetsAfterItem: importPresetsToNewBank (b + 1); break;
        case exportItem: exportBankToFile (b); break;
        default:
            // Item 1003 restores factory bank 3 into bank b.
            if (item >= firstFactoryItem)
                restoreBankFromFactory (b, item - firstFactoryItem);
            break;
    }
}
} // namespace kq
