/*
 * Moves change codes from the audio thread to the message thread: push stores a code in the ring
 * or, when the ring is full, raises that code's overflow flag; deliver, run by the timer or by
 * hand, posts the queued codes in order, then one message for each raised flag.
 */
#include "model/CoreAudioMessages.h"

#include "model/presets/ActionCodes.h"

CoreAudioMessages::CoreAudioMessages (juce::ActionBroadcaster& targetToUse)
    : target (targetToUse)
{
    startTimer (pollIntervalMs);
}

CoreAudioMessages::~CoreAudioMessages()
{
    stopTimer();
}

void CoreAudioMessages::push (Code code) noexcept
{
    const auto scope = fifo.write (1);

    if (scope.blockSize1 > 0)
    {
        codes[(size_t) scope.startIndex1] = code;
        return;
    }

    (code == configurationChanged ? overflowConfiguration : overflowTempo).store (true);
}

void CoreAudioMessages::deliver()
{
    for (int ready = fifo.getNumReady(); ready > 0; --ready)
    {
        Code code = configurationChanged;
        {
            const auto scope = fifo.read (1);
            code = codes[(size_t) scope.startIndex1];
        }
        post (code);
    }

    if (overflowConfiguration.exchange (false))
        post (configurationChanged);

    if (overflowTempo.exchange (false))
        post (tempoChanged);
}

void CoreAudioMessages::post (Code code)
{
    target.sendActionMessage (code == configurationChanged ? solavin2::actioncodes::configurationChanged : solavin2::actioncodes::tempoChanged);
}
