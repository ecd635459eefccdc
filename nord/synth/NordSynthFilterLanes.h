#pragma once

// The synth filter kernel of several voices side by side in vector lanes (private to the synth engine's sources):
// each voice's two sides in a pair of lanes (one lane where its filter stays mono over the run), each voice's
// envelope, refresh checks and coefficients its own. A voice gets exactly what its voice filter's `processFrame`
// gives frame by frame.

#include "nord/synth/VoiceFilter.h"

namespace belvarion::nord::filterlanes
{

/** One voice of a run: its filter, its velocity and, per frame, its cutoff, note and two sides (filtered in place). */
struct Voice
{
    BelvarionNordSample::VoiceFilter* filter = nullptr;
    const float* cutoff = nullptr;
    const int* note = nullptr;
    float* left = nullptr;
    float* right = nullptr;
    int velocity = 100;
};

/** What the voices of a run share: the settings (their cutoff taken per voice and frame) and, per frame, the
    resonance and envelope amount. */
struct Shared
{
    BelvarionNordSample::FilterSettings settings;
    const float* resonance = nullptr;
    const float* envAmount = nullptr;
};

/** Whether a voice's filter runs in lanes with these settings: enabled, the kernel path without the bright
    emphasis, the kernel already on the settings' type (so no refresh inside a run changes it, which would clear
    the state) and on a route the lanes run (every type but the pass-through one). */
bool canRun (const BelvarionNordSample::VoiceFilter& filter, const BelvarionNordSample::FilterSettings& settings) noexcept;

/** Runs `count` voices over `numFrames` frames, in groups of at most `width` voices (0: as many as the processor's
    vectors hold; −1: the baseline instruction set's groups). Every voice must pass `canRun`, and all must share one
    route (the same type at the same rate). A voice's two sides may be one buffer, but no two voices share one. */
void run (const Shared& shared, Voice* voices, int count, int numFrames, int width = 0) noexcept;

} // namespace belvarion::nord::filterlanes
