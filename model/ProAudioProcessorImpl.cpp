/*
 * Exposes the core's preset to the host as a flat list of indexed parameters, each index resolving
 * either to a preset automation index (a slot and parameter name) or to a fader whose target comes
 * from the preferences' assignment for the core's current algorithm slot. Off the message thread,
 * reads use the atomic values cache and a lock-guarded copy of the fader assignments; on it, they
 * go to the preset and preferences directly. Host writes land in the cache at once, and
 * applyParameterChange makes the undoable edit and then refreshes every index showing that
 * parameter. Action messages from the core and the preferences keep both copies current, and MIDI
 * controllers and state loads feed the same paths.
 */
#include "ProAudioProcessorImpl.h"

#include "SharedRes.h"
#include "Tokens.h"
#include "XmlBlock.h"

// The index-based parameter methods overridden below are deprecated in JUCE, so their warnings are
// silenced until the end of the file.
JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wdeprecated-declarations")

namespace
{
// MIDI control changes: a master level by name (through its host index when
// it has one, else as a direct undoable edit that the host is not told of),
// or a fixed host index.
struct ControllerRoute
{
    int controller;
    const char* masterParameter;
    // Used only when masterParameter is null; -1 marks a row that is routed by name instead.
    int hostIndex;
};

// For example, controller 33 drives host index 3, and controller 91 drives wet_level in slot 0.
constexpr ControllerRoute controllerRoutes[] = {
    { 30, "in_level", -1 },
    { 31, "dry_level", -1 },
    { 91, "wet_level", -1 },
    { 32, nullptr, 2 },
    { 33, nullptr, 3 },
    { 34, nullptr, 4 },
    { 35, nullptr, 5 },
    { 36, nullptr, 6 },
    { 37, nullptr, 7 },
};
} // namespace

juce::AudioProcessor::BusesProperties ProAudioProcessorImpl::productBuses()
{
    return BusesProperties()
        .withInput ("Input", juce::AudioChannelSet::stereo())
        .withOutput ("Output", juce::AudioChannelSet::stereo());
}

ProAudioProcessorImpl::ProAudioProcessorImpl()
    : kq::ProAudioProcessor (SharedRes::productName, productBuses()),
      numHostParameters (juce::jmin (core.getPreset().getMaxAutomationIndex() + 1, (int) maxHostParameters))
{
    // The fader copy is filled before the values and before any listener is added, so the first
    // reads from other threads find both filled.
    refreshFaderCopy();
    refreshAllValues();

    core.addActionListener (this);
    // Preferences may be absent; then no fader is ever assigned.
    if (auto* preferences = SharedRes::findPreferencesManager())
        preferences->addActionListener (this);
}

ProAudioProcessorImpl::~ProAudioProcessorImpl()
{
    holdMessageThreadForTeardown();

    if (auto* preferences = SharedRes::findPreferencesManager())
        preferences->removeActionListener (this);
    core.removeActionListener (this);
}

juce::String ProAudioProcessorImpl::getSectionPrefix (int slot)
{
    // Indexed by slot, with slot 0 the master section.
    static const char* const prefixes[Preset::numSlots] = {
        "MASTER:", "GATE:", "EQ:", "HALL:", "PLATE:", "ROOM:", "INVERSE:", "SPC SMALL:", "SPC LARGE:", "SOURCE:"
    };
    // A slot outside the table, such as -1 from a failed lookup, gets no prefix.
    return juce::isPositiveAndBelow (slot, Preset::numSlots) ? prefixes[slot] : "";
}

//==============================================================================
void ProAudioProcessorImpl::prepareToPlay (double, int expectedBlockSize)
{
    core.prepareToPlay (*this, expectedBlockSize);
}

void ProAudioProcessorImpl::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    core.process (this, buffer);

    // MIDI is queued only after the block's audio has been processed.
    if (acceptsMidi())
        queueMidi (midi, buffer.getNumSamples());
}

bool ProAudioProcessorImpl::isBusesLayoutSupported (const BusesLayout& layout) const
{
    const auto mono = juce::AudioChannelSet::mono();
    const auto stereo = juce::AudioChannelSet::stereo();
    const auto in = layout.getMainInputChannelSet();
    const auto out = layout.getMainOutputChannelSet();

    // Mono in to mono or stereo out, and stereo to stereo; stereo in to mono out is refused.
    return (in == mono && (out == mono || out == stereo)) || (in == stereo && out == stereo);
}

//==============================================================================
int ProAudioProcessorImpl::getNumParameters()
{
    return numHostParameters;
}

const juce::String ProAudioProcessorImpl::getParameterName (int index)
{
    int slot = -1;
    juce::String name;

    // An automation index takes precedence over a fader at the same index, matching findTarget.
    if (core.getPreset().findAutomationIndex (index, slot, name))
        return getSectionPrefix (slot) + core.getPreset().getParameterLabel (name, slot);

    if (isFaderIndex (index))
        return "Fader " + juce::String (index - 1);

    return {};
}

float ProAudioProcessorImpl::getParameter (int index)
{
    if (! juce::isPositiveAndBelow (index, numHostParameters))
        return 0.0f;

    // The preset and preferences are read only on the message thread; other threads get the cached
    // value, which may still be the host's unapplied write.
    if (! isMessageThread())
        return values[(size_t) index].load (std::memory_order_relaxed);

    const auto target = findTarget (index);
    return target.exists() ? core.getPreset().getParameterNormalValue (target.name, target.slot) : 0.0f;
}

const juce::String ProAudioProcessorImpl::getParameterText (int index)
{
    const auto target = findTarget (index);
    return target.exists() ? core.getPreset().getParameterText (target.name, target.slot, true) : juce::String();
}

float ProAudioProcessorImpl::getParameterDefaultValue (int index)
{
    const auto target = findTarget (index);
    return target.exists() ? core.getPreset().getParameterDefaultNormalValue (target.name, target.slot) : 0.0f;
}

bool ProAudioProcessorImpl::isParameterAutomatable (int index) const
{
    // A fader index is automatable even while no parameter is assigned to it.
    return isFaderIndex (index) || core.getPreset().hasAutomationIndex (index);
}

void ProAudioProcessorImpl::setParameter (int index, float value)
{
    // Hosts read back what they set before the message thread has applied it.
    if (juce::isPositiveAndBelow (index, numHostParameters))
        values[(size_t) index].store (value, std::memory_order_relaxed);

    kq::ProAudioProcessor::setParameter (index, value);
}

//==============================================================================
void ProAudioProcessorImpl::applyParameterChange (int index, float value, int)
{
    const auto target = findTarget (index);

    // An unassigned fader keeps no value: refreshing resets its cache entry to 0, dropping what
    // setParameter stored.
    if (! target.exists())
    {
        refreshValue (index);
        return;
    }

    core.undoableSetParameterNormalValue (target.name, target.slot, value);
    // Refreshes the parameter's own index and every fader currently pointing at it.
    refreshValuesOf (target.slot, target.name);
}

void ProAudioProcessorImpl::handleMidiMessage (const juce::MidiMessage& message)
{
    if (! message.isController())
        return;

    // A controller value of 64 gives about 0.504.
    const auto value = juce::jlimit (0.0f, 1.0f, (float) message.getControllerValue() / 127.0f);

    for (const auto& route : controllerRoutes)
    {
        if (route.controller != message.getControllerNumber())
            continue;

        auto hostIndex = route.hostIndex;

        if (route.masterParameter != nullptr)
        {
            // Master levels live in slot 0. When one has a host index, it goes through the host so
            // that automation sees it.
            hostIndex = core.getPreset().getParameterAutomationIndex (route.masterParameter, 0);

            if (hostIndex < 0)
            {
                core.undoableSetParameterNormalValue (route.masterParameter, 0, value);
                return;
            }
        }

        // A fixed route, for example controller 35 to host index 5.
        setParameterNotifyingHost (hostIndex, value);
        return;
    }
}

void ProAudioProcessorImpl::setStateWithMode (const void* data, int size, int mode)
{
    // A negative size is read as empty; when nothing can be read, the core keeps its state, but
    // the cache is still refreshed below.
    if (const auto document = kq::readXmlBlock (data, (size_t) juce::jmax (0, size)))
        core.setState (mode, *document);

    refreshAllValues();

    // A stored preset changes what the host shows: tell it every value, also
    // after a failed load, which may have applied part of the document.
    if (mode == hostStateMode)
        return;

    for (int index = 0; index < getNumParameters(); ++index)
    {
        if (! isParameterAutomatable (index))
            continue;

        beginParameterChangeGesture (index);
        // getParameter runs on the message thread here, so it reads the preset just loaded.
        sendParamChangeMessageToListeners (index, getParameter (index));
        endParameterChangeGesture (index);
    }
}

void ProAudioProcessorImpl::getStateWithMode (juce::MemoryBlock& destination, int mode)
{
    // When the core returns no document, destination is left as it was.
    if (const auto document = core.getState (mode))
        kq::writeXmlBlock (*document, destination);
}

//==============================================================================
ProAudioProcessorImpl::Target ProAudioProcessorImpl::findTarget (int index) const
{
    Target target;

    if (core.getPreset().findAutomationIndex (index, target.slot, target.name))
        return target;

    // Fader numbers count from zero at firstFaderIndex.
    return isFaderIndex (index) ? findFaderTarget (index - firstFaderIndex) : Target();
}

ProAudioProcessorImpl::Target ProAudioProcessorImpl::findFaderTarget (int fader) const
{
    const auto algorithmSlot = core.getReverbSlot();

    // On the message thread the preferences are read live; elsewhere a slot outside the algorithm
    // range or a bad fader number yields an empty target.
    if (isMessageThread())
        return readFaderAssignment (algorithmSlot, fader);

    if (! Preset::isAlgorithmSlot (algorithmSlot) || ! juce::isPositiveAndBelow (fader, numFaders))
        return {};

    const juce::ScopedLock lock (faderLock);
    // The copy is indexed from firstAlgorithmSlot, so the first algorithm slot is row 0.
    return faderCopy[(size_t) (algorithmSlot - Preset::firstAlgorithmSlot)][(size_t) fader];
}

ProAudioProcessorImpl::Target ProAudioProcessorImpl::readFaderAssignment (int algorithmSlot, int fader) const
{
    Target target;
    const auto* preferences = SharedRes::findPreferencesManager();

    // With no preferences or an unassigned fader, the target stays empty and exists() is false.
    if (preferences != nullptr && ! preferences->isSmartFaderUnassigned (algorithmSlot, fader))
        preferences->getSmartFaderAssignment (algorithmSlot, fader, target.slot, target.name);

    return target;
}

void ProAudioProcessorImpl::refreshFaderCopy()
{
    // The copy is built without the lock and swapped in under it, so other threads wait only for
    // the assignment.
    decltype (faderCopy) fresh;

    for (int algorithm = Preset::firstAlgorithmSlot; algorithm <= Preset::lastAlgorithmSlot; ++algorithm)
        for (int fader = 0; fader < numFaders; ++fader)
            fresh[(size_t) (algorithm - Preset::firstAlgorithmSlot)][(size_t) fader] = readFaderAssignment (algorithm, fader);

    const juce::ScopedLock lock (faderLock);
    faderCopy = fresh;
}

void ProAudioProcessorImpl::refreshValue (int index)
{
    if (! juce::isPositiveAndBelow (index, numHostParameters))
        return;

    const auto target = findTarget (index);
    const auto value = target.exists() ? core.getPreset().getParameterNormalValue (target.name, target.slot) : 0.0f;
    values[(size_t) index].store (value, std::memory_order_relaxed);
}

void ProAudioProcessorImpl::refreshAllValues()
{
    for (int index = 0; index < numHostParameters; ++index)
        refreshValue (index);
}

void ProAudioProcessorImpl::refreshValuesOf (int slot, const juce::String& name)
{
    // A parameter without an automation index yields -1, which refreshValue ignores.
    refreshValue (core.getPreset().getParameterAutomationIndex (name, slot));

    for (int fader = 0; fader < numFaders; ++fader)
    {
        // Only faders of the current algorithm slot are checked.
        const auto target = findFaderTarget (fader);
        if (target.slot == slot && target.name == name)
            refreshValue (firstFaderIndex + fader);
    }
}

void ProAudioProcessorImpl::actionListenerCallback (const juce::String& message)
{
    // Messages carry a code, then, for single-parameter codes, the slot and the parameter name.
    const auto tokens = kq::splitTokens (message);
    const auto& code = tokens[0];

    if (code == "pn" || code == "pu" || code == "pb" || code == "ps")
    {
        refreshValuesOf (tokens[1].getIntValue(), tokens[2]);
    }
    else if (code == "cm" || code == "cp")
    {
        // Assignments have changed, so the copy is rebuilt before any value is read through it.
        refreshFaderCopy();
        refreshAllValues();
    }
    else if (code == "cs" || code == "cr" || code == "ur")
    {
        refreshAllValues();
    }
}

JUCE_END_IGNORE_WARNINGS_GCC_LIKE
