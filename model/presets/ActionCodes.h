#pragma once

// The codes of the action messages, in one place for every poster and every
// handler. A message is its code followed by its arguments, joined by ";"
// (kq::joinTokens); integers are written in decimal. The texts are a wire
// format that listeners rely on: never change one.
//
// This header sits with the preset databases, the lowest of the posters, so
// that the model, the editor and the product all reach it.
namespace solavin2::actioncodes
{
// Posted by Core, arguments: section slot; parameter name. A parameter's
// user value, normal value, switch or sync flag changed.
constexpr const char* parameterUserValue = "pu";
constexpr const char* parameterNormalValue = "pn";
constexpr const char* parameterBoolValue = "pb";
constexpr const char* parameterSynced = "ps";

// Posted by Core, no arguments.
constexpr const char* algorithmChanged = "cr"; // setReverbSlot: the active algorithm
constexpr const char* tabChanged = "ct";       // setCurrentTab
constexpr const char* dirtyChanged = "cd";     // setDirty: the modified flag
constexpr const char* stateNameChanged = "cn"; // setStateName
constexpr const char* stateIdChanged = "ci";   // setStateId
constexpr const char* stateLoaded = "cs";      // setState: host state or a stored preset
constexpr const char* undoneOrRedone = "ur";   // undo, redo

// Posted by Core from what the audio thread noticed (through
// CoreAudioMessages), no arguments.
constexpr const char* configurationChanged = "cw"; // channel counts or sample rate
constexpr const char* tempoChanged = "cb";         // the host tempo

// Posted through Core's broadcaster by the core editor once it is built, no
// arguments; the first in the process starts the update check.
constexpr const char* editorBuilt = "er";

// Never posted: the core editor hands it to its own handler when it is
// built, for the full refresh from the model.
constexpr const char* editorFirstRefresh = "ec";

// Posted by PreferencesManager.
constexpr const char* smartFaderChanged = "cm"; // algorithm slot (3..9); fader (0..5)
constexpr const char* preferenceChanged = "cp"; // the preference's key, or allPreferences after a reload
constexpr const char* allPreferences = "all";

// Posted by kq::PresetManager after the edit is in the file and the cache
// reloaded. "pm_be", "pm_bm", "pm_pi", "pm_pd" and "pm_pm" are reserved:
// nothing posts or handles them.
constexpr const char* databaseOpened = "pm_do"; // openDatabase, no arguments
constexpr const char* databaseClosed = "pm_dc"; // closeDatabase with notify, no arguments
constexpr const char* bankInserted = "pm_bi";   // createBank and the bank imports: bank index
constexpr const char* bankDeleted = "pm_bd";    // deleteBank: bank index
constexpr const char* bankChanged = "pm_bh";    // renameBank, a bank restored in place: bank index
constexpr const char* presetChanged = "pm_ph";  // any edit of one slot: bank index; preset index
} // namespace solavin2::actioncodes
