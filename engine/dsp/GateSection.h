#pragma once

#include "engine/dsp/NoiseGate.h"

// The noise gate of a wet path as the gate section's rows set it (GateParam):
// its switch, its threshold, curve and times, the release and hold times
// either in seconds or synced to a note length at the tempo. The hold
// length counts the attack time, so a new attack time designs it again.
//
// Plain value embedded in its owner; audio thread only.
class GateSection
{
public:
    // The owner's rule for a synced time: the seconds of a note length in
    // beats at the tempo, for GateParam::releaseTime or GateParam::holdTime
    // (each owner keeps its own limits and its own rounding).
    using SyncedSeconds = float (*) (int timeIndex, float beats, float bpm) noexcept;

    explicit GateSection (SyncedSeconds rule) noexcept : syncedSeconds (rule) {}

    // Designs the steps and the hold length for the rate.
    void setSampleRate (float rate) noexcept;

    // False, and nothing changed, for a tempo that is not positive (a host
    // without one may report 0) or that is the one in use.
    bool setTempo (float bpm) noexcept;
    float getTempo() const noexcept { return tempo; }

    // A GateParam row's user value and its normal value (the slope takes that).
    void setValue (int gateParamIndex, float user, float normal) noexcept;
    bool isOn() const noexcept { return on; }

    NoiseGate& getGate() noexcept { return gate; }
    const NoiseGate& getGate() const noexcept { return gate; }

private:
    void updateReleaseTime() noexcept;
    void updateHoldTime() noexcept;

    NoiseGate gate;
    SyncedSeconds syncedSeconds;
    bool on = false;
    float releaseSeconds = 0.3f, releaseBeats = 1.0f;
    bool releaseSynced = false;
    float holdSeconds = 0.3f, holdBeats = 1.0f;
    bool holdSynced = false;
    float tempo = 120.0f;
};
