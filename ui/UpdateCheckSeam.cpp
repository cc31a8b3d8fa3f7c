/*
 * Leaves every argument untouched, nextCheckTime included, so no check happens.
 */
#include "UpdateCheckSeam.h"

namespace editorseams
{
void checkForUpdates (juce::Component*, const juce::String&, juce::int64&)
{
}
} // namespace editorseams
