#include "hosts/product/ProAudioProcessorImpl.h"

#include "model/presets/ActionCodes.h"
#include "ui/editor/EditorComponent.h"
#include "model/SharedRes.h"
#include "model/Tokens.h"
#include "model/XmlBlock.h"

#include <cstring>
#include <mutex>
#include <utility>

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
    int hostIndex;
};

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

namespace
{
thread_local ProAudioProcessorImpl* lastMade = nullptr;
} // namespace

ProAudioProcessorImpl* ProAudioProcessorImpl::takeLastMadeOnThisThread() noexcept
{
    return std::exchange (lastMade, nullptr);
}

juce::AudioProcessor::BusesProperties ProAudioProcessorImpl::productBuses()
{
    return BusesProperties()
        .withInput ("Input", juce::AudioChannelSet::stereo())
        .withOutput ("Output", juce::AudioChannelSet::stereo());
}

ProAudioProcessorImpl::ProAudioProcessorImpl()
    : kq::ProAudioProcessor (SharedRes::productName, productBuses()),
      numHostParameters (juce::jmin (core.getPreset().getMaxAutomationIndex() + 1, (int) maxHostParameters)),
      hostTargets ((size_t) numHostParameters)
{
    for (int index = 0; index < numHostParameters; ++index)
    {
        int slot = -1;
        juce::String name;

        if (core.getPreset().findAutomationIndex (index, slot, name))
            hostTargets[(size_t) index] = core.getPreset().findParameter (name, slot);
    }

    hostNames = shareHostNames();
    mapControllers();
    refreshFaderCopy();
    refreshAllValues (Announce::nothing);

    core.setObserver (this);
    if (auto* preferences = SharedRes::findPreferencesManager())
        preferences->addActionListener (this);

    startPolling();
    lastMade = this;
}

ProAudioProcessorImpl::~ProAudioProcessorImpl()
{
    holdMessageThreadForTeardown();

    if (lastMade == this)
        lastMade = nullptr;

    if (auto* preferences = SharedRes::findPreferencesManager())
        preferences->removeActionListener (this);
    core.setObserver (nullptr);
}

juce::String ProAudioProcessorImpl::getSectionPrefix (int slot)
{
    const auto* section = solavin2::effectsections::ofSlot (slot);
    return section != nullptr ? juce::String (section->hostPrefix) : juce::String();
}

//==============================================================================
void ProAudioProcessorImpl::prepareToPlay (double, int expectedBlockSize)
{
    // Plug-in hosts may send blocks shorter than they prepared for (Ardour
    // splits its cycles at automation points and loop ends): a latency that
    // changed in mid-playback would misplace the sound until the host caught
    // up, so the one told now holds.
    const bool pluginHost = wrapperType == wrapperType_VST3 || wrapperType == wrapperType_LV2;
    core.prepareToPlay (*this, expectedBlockSize, pluginHost);
}

void ProAudioProcessorImpl::pollOnMessageThread()
{
    core.reportLatency (*this);

    if (allValuesRequested.exchange (false, std::memory_order_acq_rel))
        refreshAllValues (Announce::everything);
}

void ProAudioProcessorImpl::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    core.process (this, buffer);

    if (acceptsMidi())
        queueMidi (midi, buffer.getNumSamples());

    // The plug-in makes no MIDI; JUCE's LV2 wrapper would send the host's
    // own events back on the port that carries the values.
    midi.clear();
}

juce::AudioProcessorEditor* ProAudioProcessorImpl::createEditor()
{
    return new EditorComponent (*this, core);
}

bool ProAudioProcessorImpl::isBusesLayoutSupported (const BusesLayout& layout) const
{
    const auto mono = juce::AudioChannelSet::mono();
    const auto stereo = juce::AudioChannelSet::stereo();
    const auto in = layout.getMainInputChannelSet();
    const auto out = layout.getMainOutputChannelSet();

    return (in == mono && (out == mono || out == stereo)) || (in == stereo && out == stereo);
}

//==============================================================================
int ProAudioProcessorImpl::getNumParameters()
{
    return numHostParameters;
}

const juce::String ProAudioProcessorImpl::getParameterName (int index)
{
    return juce::isPositiveAndBelow (index, numHostParameters) ? (*hostNames)[(size_t) index] : makeHostName (index);
}

juce::String ProAudioProcessorImpl::makeHostName (int index) const
{
    if (juce::isPositiveAndBelow (index, numHostParameters))
        if (const auto& target = hostTargets[(size_t) index]; exists (target))
            return getSectionPrefix (target.slot) + core.getPreset().getParameterLabel (target.name, target.slot);

    if (isFaderIndex (index))
        return "Fader " + juce::String (index - 1);

    return {};
}

namespace
{
// The names last made, for the catalog they were made of. While any
// instance holds them its catalog lives, so a live table's catalog pointer
// names that very catalog.
struct HostNamesCache
{
    std::mutex lock;
    const kq::Catalog* catalog = nullptr;
    std::weak_ptr<const std::vector<juce::String>> names;
};

HostNamesCache& hostNamesCache()
{
    static HostNamesCache cache;
    return cache;
}
} // namespace

// Hosts ask each instance for every name several times while they set it up.
std::shared_ptr<const ProAudioProcessorImpl::HostNames> ProAudioProcessorImpl::shareHostNames() const
{
    auto& cache = hostNamesCache();
    const std::lock_guard<std::mutex> lock (cache.lock);
    const auto* catalog = &core.getPreset().getCatalog();

    if (auto live = cache.names.lock(); live != nullptr && cache.catalog == catalog && live->size() == (size_t) numHostParameters)
        return live;

    auto made = std::make_shared<HostNames>();
    made->reserve ((size_t) numHostParameters);
    for (int index = 0; index < numHostParameters; ++index)
        made->push_back (makeHostName (index));

    cache.catalog = catalog;
    cache.names = made;
    return made;
}

float ProAudioProcessorImpl::getParameter (int index)
{
    if (! juce::isPositiveAndBelow (index, numHostParameters))
        return 0.0f;

    if (! isMessageThread())
        return values[(size_t) index].load (std::memory_order_relaxed);

    return core.getPreset().getParameterNormalValue (valueTarget (index));
}

const juce::String ProAudioProcessorImpl::getParameterText (int index)
{
    const auto target = findTarget (index);
    return exists (target) ? core.getPreset().getParameterText (target.name, target.slot, true) : juce::String();
}

float ProAudioProcessorImpl::getParameterDefaultValue (int index)
{
    const auto target = findTarget (index);
    return exists (target) ? core.getPreset().getParameterDefaultNormalValue (target.name, target.slot) : 0.0f;
}

bool ProAudioProcessorImpl::isParameterAutomatable (int index) const
{
    return isFaderIndex (index) || core.getPreset().hasAutomationIndex (index);
}

void ProAudioProcessorImpl::setParameter (int index, float value)
{
    // A value that is no number goes no further; the copy holds what the
    // model will (hosts read back what they set before the message thread
    // has applied it).
    if (! std::isfinite (value))
        return;

    value = juce::jlimit (0.0f, 1.0f, value);

    if (juce::isPositiveAndBelow (index, numHostParameters))
        values[(size_t) index].store (value, std::memory_order_relaxed);

    kq::ProAudioProcessor::setParameter (index, value);
}

//==============================================================================
// Core tells parameterChanged of the edit, which refreshes the copy once (an
// edit that changes nothing leaves the value the host set, which is the
// model's) and tells the host of the other indices that show the parameter.
// A host index without a parameter (a free one, a fader assigned to nothing)
// reads as 0 again.
void ProAudioProcessorImpl::applyParameterChange (int index, float value, int)
{
    const auto target = findTarget (index);
    const juce::ScopedValueSetter<int> setByHost (indexSetByHost, index);

    if (exists (target))
        core.undoableSetParameterNormalValue (target, value);
    else if (index == standInIndex)
        applyController (standInController, value);

    if (target.parameter == nullptr)
        refreshValue (index, Announce::nothing);
}

// Each controller's route gives VST3 hosts a host index to map it to; in a
// VST3 plug-in a route without one takes the highest free index (not a
// fader's, without a section parameter). Other formats bring MIDI, and
// their free indices stay free.
void ProAudioProcessorImpl::mapControllers()
{
    controllerTargets.fill (-1);
    int free = numHostParameters - 1;
    for (const auto& route : controllerRoutes)
    {
        int index = route.masterParameter != nullptr ? core.getPreset().getParameterAutomationIndex (route.masterParameter, 0)
                                                     : route.hostIndex;
        if (index < 0 && standInIndex < 0 && wrapperType == wrapperType_VST3)
        {
            while (free >= 0 && (exists (hostTargets[(size_t) free]) || isFaderIndex (free)))
                --free;
            standInIndex = index = free;
            standInController = route.controller;
            standInTarget = core.getPreset().findParameter (route.masterParameter, 0);
        }
        controllerTargets[(size_t) route.controller] = index;
    }
}

void ProAudioProcessorImpl::handleMidiMessage (const juce::MidiMessage& message)
{
    if (message.isController())
        applyController (message.getControllerNumber(), juce::jlimit (0.0f, 1.0f, (float) message.getControllerValue() / 127.0f));
}

void ProAudioProcessorImpl::applyController (int controller, float value)
{
    for (const auto& route : controllerRoutes)
    {
        if (route.controller != controller)
            continue;

        auto hostIndex = route.hostIndex;

        if (route.masterParameter != nullptr)
        {
            hostIndex = core.getPreset().getParameterAutomationIndex (route.masterParameter, 0);

            if (hostIndex < 0)
            {
                core.undoableSetParameterNormalValue (route.masterParameter, 0, value);
                return;
            }
        }

        setParameterNotifyingHost (hostIndex, value);
        return;
    }
}

void ProAudioProcessorImpl::setStateWithMode (const void* data, int size, int mode)
{
    if (mode == storedPresetMode)
    {
        const auto* preferences = SharedRes::findPreferencesManager();
        loadStoredPreset (data, size, preferences != nullptr && preferences->getLoadMasterParametersWithPreset());
        return;
    }

    auto document = takeAcceptedDocument (data, size);
    if (document == nullptr)
        document = kq::readXmlBlock (data, (size_t) juce::jmax (0, size));

    // Core's observer call refreshes the copy of the values and tells the host.
    if (document != nullptr)
        core.setState (mode, *document);
}

bool ProAudioProcessorImpl::loadStoredPreset (const void* data, int size, bool includeMaster)
{
    bool applied = false;

    {
        const juce::ScopedValueSetter<bool> loading (loadingStoredPreset, true);

        if (const auto document = kq::readXmlBlock (data, (size_t) juce::jmax (0, size)))
            applied = core.loadStoredPreset (*document, includeMaster);
    }

    // A stored preset changes what the host shows, and it hears of every
    // value, also after a load that was refused (which changed nothing).
    if (! applied)
        refreshAllValues (Announce::everythingWithGestures);

    return applied;
}

bool ProAudioProcessorImpl::acceptsHostState (const void* data, int size)
{
    auto document = kq::readXmlBlock (data, (size_t) juce::jmax (0, size));
    const bool accepted = document != nullptr && core.getPreset().wouldApply (*document, true);

    const juce::ScopedLock lock (acceptedLock);
    acceptedBytes.reset();
    acceptedDocument.reset();

    if (accepted)
    {
        acceptedBytes.replaceAll (data, (size_t) size);
        acceptedDocument = std::move (document);
    }

    return accepted;
}

// The state saved now, byte for byte: what a load would have announced is
// announced from the next poll instead.
bool ProAudioProcessorImpl::hasHostState (const void* data, int size)
{
    juce::MemoryBlock current;
    getStateWithMode (current, hostStateMode);

    if (size < 0 || current.getSize() != (size_t) size || std::memcmp (current.getData(), data, (size_t) size) != 0)
        return false;

    requestAllValuesAnnounced();
    return true;
}

// Only the very bytes accepted: a host may hand the same buffer over again
// with other contents.
std::unique_ptr<juce::XmlElement> ProAudioProcessorImpl::takeAcceptedDocument (const void* data, int size)
{
    const juce::ScopedLock lock (acceptedLock);
    const bool same = acceptedDocument != nullptr && size >= 0 && acceptedBytes.getSize() == (size_t) size
                   && std::memcmp (acceptedBytes.getData(), data, (size_t) size) == 0;
    acceptedBytes.reset();
    auto document = std::move (acceptedDocument);
    acceptedDocument.reset();
    return same ? std::move (document) : nullptr;
}

void ProAudioProcessorImpl::getStateWithMode (juce::MemoryBlock& destination, int mode)
{
    if (const auto document = core.getState (mode))
        kq::writeXmlBlock (*document, destination);
}

//==============================================================================
ProAudioProcessorImpl::Target ProAudioProcessorImpl::findTarget (int index) const
{
    if (juce::isPositiveAndBelow (index, numHostParameters) && exists (hostTargets[(size_t) index]))
        return hostTargets[(size_t) index];

    return isFaderIndex (index) ? findFaderTarget (index - firstFaderIndex) : Target();
}

ProAudioProcessorImpl::Target ProAudioProcessorImpl::valueTarget (int index) const
{
    return index == standInIndex ? standInTarget : findTarget (index);
}

ProAudioProcessorImpl::Target ProAudioProcessorImpl::findFaderTarget (int fader) const
{
    const auto algorithmSlot = core.getReverbSlot();

    if (isMessageThread())
        return readFaderAssignment (algorithmSlot, fader);

    if (! Preset::isAlgorithmSlot (algorithmSlot) || ! juce::isPositiveAndBelow (fader, numFaders))
        return {};

    const juce::ScopedLock lock (faderLock);
    return faderCopy[(size_t) (algorithmSlot - Preset::firstAlgorithmSlot)][(size_t) fader];
}

ProAudioProcessorImpl::Target ProAudioProcessorImpl::readFaderAssignment (int algorithmSlot, int fader) const
{
    int slot = -1;
    juce::String name;
    const auto* preferences = SharedRes::findPreferencesManager();

    if (preferences != nullptr && ! preferences->isSmartFaderUnassigned (algorithmSlot, fader))
        preferences->getSmartFaderAssignment (algorithmSlot, fader, slot, name);

    return core.getPreset().findParameter (name, slot);
}

void ProAudioProcessorImpl::refreshFaderCopy()
{
    decltype (faderCopy) fresh;

    for (int algorithm = Preset::firstAlgorithmSlot; algorithm <= Preset::lastAlgorithmSlot; ++algorithm)
        for (int fader = 0; fader < numFaders; ++fader)
            fresh[(size_t) (algorithm - Preset::firstAlgorithmSlot)][(size_t) fader] = readFaderAssignment (algorithm, fader);

    const juce::ScopedLock lock (faderLock);
    faderCopy = fresh;
}

void ProAudioProcessorImpl::refreshValue (int index, Announce how)
{
    if (! juce::isPositiveAndBelow (index, numHostParameters))
        return;

    const float value = core.getPreset().getParameterNormalValue (valueTarget (index));
    const float old = values[(size_t) index].exchange (value, std::memory_order_relaxed);
    if (index == standInIndex)
        return;

    if (how != Announce::changed || old != value)
        announce (index, value, how);
}

void ProAudioProcessorImpl::refreshAllValues (Announce how)
{
    for (int index = 0; index < numHostParameters; ++index)
        refreshValue (index, how);
}

void ProAudioProcessorImpl::announce (int index, float value, Announce how)
{
    if (how == Announce::nothing || index == indexSetByHost || ! isParameterAutomatable (index))
        return;

    if (how == Announce::everythingWithGestures)
        beginParameterChangeGesture (index);

    sendParamChangeMessageToListeners (index, value);

    if (how == Announce::everythingWithGestures)
        endParameterChangeGesture (index);
}

void ProAudioProcessorImpl::modelReplaced (bool stateLoaded)
{
    if (! stateLoaded)
        refreshAllValues (Announce::changed);
    else
        refreshAllValues (loadingStoredPreset ? Announce::everythingWithGestures : Announce::everything);
}

// The host indices that show the parameter: its own, and the faders of the
// active algorithm that are assigned to it (by the copy, which follows every
// change of the assignments).
void ProAudioProcessorImpl::parameterChanged (const Target& parameter)
{
    if (parameter.parameter == nullptr)
        return;

    const float value = core.getPreset().getParameterNormalValue (parameter);
    const int index = parameter.parameter->getAutomationIndex();

    if (standInIndex >= 0 && standInTarget.isSameAs (parameter))
        values[(size_t) standInIndex].store (value, std::memory_order_relaxed);

    if (juce::isPositiveAndBelow (index, numHostParameters) && hostTargets[(size_t) index].isSameAs (parameter))
    {
        values[(size_t) index].store (value, std::memory_order_relaxed);
        announce (index, value, Announce::changed);
    }

    const int algorithmSlot = core.getReverbSlot();

    if (! Preset::isAlgorithmSlot (algorithmSlot))
        return;

    std::array<bool, numFaders> showsIt {};

    {
        const juce::ScopedLock lock (faderLock);
        const auto& faders = faderCopy[(size_t) (algorithmSlot - Preset::firstAlgorithmSlot)];

        for (int fader = 0; fader < numFaders; ++fader)
            showsIt[(size_t) fader] = faders[(size_t) fader].isSameAs (parameter);
    }

    // Told outside the lock: a host may call back into the processor.
    for (int fader = 0; fader < numFaders; ++fader)
    {
        const int faderIndex = firstFaderIndex + fader;

        if (showsIt[(size_t) fader] && faderIndex < numHostParameters && ! exists (hostTargets[(size_t) faderIndex]))
        {
            values[(size_t) faderIndex].store (value, std::memory_order_relaxed);
            announce (faderIndex, value, Announce::changed);
        }
    }
}

void ProAudioProcessorImpl::actionListenerCallback (const juce::String& message)
{
    const auto code = kq::splitTokens (message)[0];

    if (code == solavin2::actioncodes::smartFaderChanged || code == solavin2::actioncodes::preferenceChanged)
    {
        refreshFaderCopy();
        refreshAllValues (Announce::changed);
    }
}

// The one factory through which every format creates the processor.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new ProAudioProcessorImpl();
}

JUCE_END_IGNORE_WARNINGS_GCC_LIKE
