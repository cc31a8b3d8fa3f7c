/*
 * Maps the gate rows onto a NoiseGate. setValue sends each row either to the gate or to stored
 * seconds, beats and sync flags. updateReleaseTime and updateHoldTime then choose between the
 * stored seconds and the owner's synced rule at the current tempo. Changes of rate or tempo
 * redesign both times.
 */
#include "engine/dsp/GateSection.h"

#include "engine/dsp/MasterGateEqRows.h"

namespace
{
    // The note length at a row's index; an index outside the list keeps the old one.
    void takeNoteLength (float& beats, float user) noexcept
    {
        // Truncates, so 2.7 selects index 2; a negative or too-large index leaves beats unchanged.
        const int index = (int) user;
        if (index >= 0 && index < numNoteLengths)
            beats = noteLengthBeats[index];
    }
}

void GateSection::setSampleRate (float rate) noexcept
{
    gate.setSampleRate (rate);
    // The current attack time is set again so the gate applies it at the new rate.
    gate.setAttackTime (gate.getAttackTime());
    updateReleaseTime();
    updateHoldTime();
}

bool GateSection::setTempo (float bpm) noexcept
{
    // NaN and non-positive tempos fail the first test; an unchanged tempo returns false so the
    // caller can skip work.
    if (! (bpm > 0.0f) || bpm == tempo)
        return false;

    tempo = bpm;
    updateReleaseTime();
    updateHoldTime();
    return true;
}

void GateSection::setValue (int index, float user, float normal) noexcept
{
    switch (index)
    {
        case GateParam::on:          on = (int) user != 0; break;
        case GateParam::threshold:   gate.setThreshold (user); break;
        case GateParam::attackTime:
            gate.setAttackTime (user);
            updateHoldTime();
            break;
        // The seconds are kept even while synced and are used again once sync is switched off.
        case GateParam::releaseTime: releaseSeconds = user; updateReleaseTime(); break;
        case GateParam::holdTime:    holdSeconds = user; updateHoldTime(); break;
        case GateParam::shape:
            gate.setShape ((int) user);
            gate.updateCurve();
            break;
        case GateParam::slope:
            // The slope takes the normal value, not the user value.
            gate.setSlope (normal);
            gate.updateCurve();
            break;
        case GateParam::releaseSync: releaseSynced = (int) user != 0; updateReleaseTime(); break;
        // The note is stored either way but reaches the gate only while release is synced.
        case GateParam::releaseNote: takeNoteLength (releaseBeats, user); updateReleaseTime(); break;
        case GateParam::holdSync:    holdSynced = (int) user != 0; updateHoldTime(); break;
        case GateParam::holdNote:    takeNoteLength (holdBeats, user); updateHoldTime(); break;
        default:                     break;
    }
}

void GateSection::updateReleaseTime() noexcept
{
    gate.setReleaseTime (releaseSynced ? syncedSeconds (GateParam::releaseTime, releaseBeats, tempo) : releaseSeconds);
}

void GateSection::updateHoldTime() noexcept
{
    gate.setHoldTime (holdSynced ? syncedSeconds (GateParam::holdTime, holdBeats, tempo) : holdSeconds);
}
