#pragma once

#include <juce_core/juce_core.h>

#include <fluidsynth.h>

namespace solmeasf2
{

// The synthesizer library's functions the kit calls, each with the type its header declares.
#define BELVARION_FLUIDSYNTH_FUNCTIONS(X) \
    X (new_fluid_settings) X (delete_fluid_settings) X (fluid_settings_setint) X (fluid_settings_setnum) \
    X (new_fluid_synth) X (delete_fluid_synth) X (fluid_set_log_function) X (fluid_synth_sfload) \
    X (fluid_synth_set_polyphony) X (fluid_synth_get_polyphony) X (fluid_synth_write_float) \
    X (fluid_synth_get_sfont_by_id) X (fluid_sfont_iteration_start) X (fluid_sfont_iteration_next) \
    X (fluid_preset_get_banknum) X (fluid_preset_get_num) X (fluid_preset_get_name) \
    X (fluid_synth_program_select) X (fluid_synth_noteon) X (fluid_synth_noteoff) X (fluid_synth_all_notes_off) \
    X (fluid_synth_all_sounds_off) X (fluid_synth_get_cc) X (fluid_synth_cc) X (fluid_synth_pitch_bend) \
    X (fluid_synth_get_active_voice_count)

/** FluidSynth, opened the first time a SoundFont is opened instead of being mapped at every program start. The
    table is filled once and never changes or goes away, so the audio thread calls through it freely. */
struct FluidSynthLibrary
{
#define BELVARION_FLUIDSYNTH_POINTER(name) decltype (&::name) name = nullptr;
    BELVARION_FLUIDSYNTH_FUNCTIONS (BELVARION_FLUIDSYNTH_POINTER)
#undef BELVARION_FLUIDSYNTH_POINTER

    /** OpenMP's width of the calling thread's next parallel regions, from the runtime the library was built with
        (it reads a bank's samples in one); null when it was built without. */
    void (*omp_set_num_threads) (int) = nullptr;
};

/** The library's table, opened on first use by the name the build found (or the one in
    "BELVARION_QA_FLUIDSYNTH_LIBRARY", for tests of a missing library). Null when it cannot be opened or lacks a
    function; the failure is logged once with the library's name. Any thread but the audio thread. */
const FluidSynthLibrary* fluidSynthLibrary();

} // namespace solmeasf2
