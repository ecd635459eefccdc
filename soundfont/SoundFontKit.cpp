#include "soundfont/SoundFontKit.h"

#include "files/RegularFiles.h"
#include "soundfont/FluidSynthLibrary.h"

#include <algorithm>
#include <climits>
#include <mutex>
#include <vector>

namespace solmeasf2
{

namespace
{
    // The synthesizer's own range of rates; higher rates render at an integer fraction.
    constexpr int highestKitRate = 96000;
    constexpr int lowestKitRate = 8000;
    constexpr int interpolationChunk = 4096;
    constexpr int primingFrames = 64; // one of the synthesizer's own blocks

    void silentLog (int, const char*, void*) {}

    void silenceLogging (const FluidSynthLibrary& fs)
    {
        // FluidSynth would print warnings from any thread, the audio thread included.
        static std::once_flag once;
        std::call_once (once, [&fs]
        {
            for (int level = FLUID_PANIC; level < LAST_LOG_LEVEL; ++level)
                fs.fluid_set_log_function (level, silentLog, nullptr);
        });
    }

    struct PresetRef
    {
        int bank = 0;
        int program = 0;
        juce::String name;
    };
}

struct KitSynth::Native
{
    const FluidSynthLibrary* fs = nullptr; // filled before anything else, never changes
    fluid_settings_t* settings = nullptr;
    fluid_synth_t* synth = nullptr;
    int soundFontId = -1;
    std::vector<PresetRef> presets;

    // Interpolating up from the synthesizer's rate: `factor` output frames per synthesizer frame.
    int factor = 1;
    int phase = 0;
    float previous[2] {}, current[2] {};
    std::vector<float> scratch; // 2 × interpolationChunk, unweaved

    ~Native()
    {
        if (synth != nullptr)
            fs->delete_fluid_synth (synth);

        if (settings != nullptr)
            fs->delete_fluid_settings (settings);
    }

    void render (float* buffer, int frames) noexcept
    {
        if (factor == 1)
        {
            fs->fluid_synth_write_float (synth, frames, buffer, 0, 1, buffer + frames, 0, 1);
            return;
        }

        for (int done = 0; done < frames;)
        {
            // Output frames whose synthesizer frames fit the scratch.
            const int n = std::min (frames - done, interpolationChunk * factor);
            const int first = (factor - phase) % factor;
            const int needed = first < n ? 1 + (n - 1 - first) / factor : 0;

            float* left = scratch.data();
            float* right = scratch.data() + interpolationChunk;

            if (needed > 0)
                fs->fluid_synth_write_float (synth, needed, left, 0, 1, right, 0, 1);

            int next = 0;

            for (int i = 0; i < n; ++i)
            {
                if (phase == 0)
                {
                    previous[0] = current[0];
                    previous[1] = current[1];
                    current[0] = left[next];
                    current[1] = right[next];
                    ++next;
                }

                phase = (phase + 1) % factor;
                const auto t = (float) (phase == 0 ? factor : phase) / (float) factor;
                buffer[done + i] = previous[0] + (current[0] - previous[0]) * t;
                buffer[frames + done + i] = previous[1] + (current[1] - previous[1]) * t;
            }

            done += n;
        }
    }
};

KitSynth::KitSynth() : native (std::make_unique<Native>()) {}
KitSynth::~KitSynth() = default;

std::unique_ptr<KitSynth> KitSynth::open (const juce::File& file, double sampleRate, int voices)
{
    if (! file.existsAsFile() || ! (sampleRate > 0.0))
        return nullptr;

    // The library is opened here, on the opening thread, before any synthesizer exists: the audio thread only
    // ever calls through the table of a kit already opened.
    const auto* fs = fluidSynthLibrary();

    if (fs == nullptr)
        return nullptr;

    silenceLogging (*fs);

    auto whole = sampleRate < (double) INT_MAX ? (int) sampleRate : INT_MAX;

    if (whole < 1)
        whole = 44100;

    if (whole < lowestKitRate)
        return nullptr;

    std::unique_ptr<KitSynth> kit (new KitSynth());
    auto& n = *kit->native;
    n.fs = fs;
    kit->outputRate = whole;
    n.factor = (whole + highestKitRate - 1) / highestKitRate;

    n.settings = n.fs->new_fluid_settings();

    if (n.settings == nullptr)
        return nullptr;

    // One thread at a time uses the synthesizer, so its API lock is not needed; no effects of its own (the
    // layer's chain has them); one rendering thread; samples loaded whole at open.
    n.fs->fluid_settings_setint (n.settings, "synth.threadsafe-api", 0);
    n.fs->fluid_settings_setint (n.settings, "synth.reverb.active", 0);
    n.fs->fluid_settings_setint (n.settings, "synth.chorus.active", 0);
    n.fs->fluid_settings_setint (n.settings, "synth.cpu-cores", 1);
    n.fs->fluid_settings_setint (n.settings, "synth.dynamic-sample-loading", 0);
    n.fs->fluid_settings_setint (n.settings, "synth.verbose", 0);
    n.fs->fluid_settings_setnum (n.settings, "synth.gain", 1.0);

    if (n.fs->fluid_settings_setnum (n.settings, "synth.sample-rate", (double) whole / n.factor) != FLUID_OK)
        return nullptr;

    n.synth = n.fs->new_fluid_synth (n.settings);

    if (n.synth == nullptr)
        return nullptr;

    // The synthesizer opens the file by name, and an open of a FIFO would wait for a writer: it is handed the file
    // opened and checked here, by the descriptor's name, and reads it whole before the descriptor closes.
    const belvarion::files::HeldRegularFile held (file);

    if (! held.isOpen())
        return nullptr;

    // The library reads a bank's samples with a team of helper threads as wide as the machine, which then spin
    // for milliseconds waiting for more work: every core is taken for that moment, and a sound server or device
    // thread without real-time rights misses its cycles, a dropout at each scene recall that opens a bank. The
    // opening thread reads them alone.
    if (n.fs->omp_set_num_threads != nullptr)
        n.fs->omp_set_num_threads (1);

    n.soundFontId = n.fs->fluid_synth_sfload (n.synth, held.nameForLibrary().toRawUTF8(), 0);

    if (n.soundFontId == FLUID_FAILED)
        return nullptr;

    if (n.fs->fluid_synth_set_polyphony (n.synth, juce::jlimit (1, 65535, voices)) != FLUID_OK)
        return nullptr;

    // The synthesizer applies a new voice count on its rendering side, resizing its voice tables there, the next
    // time it renders. Render one silent block now, on the opening thread, so that the audio thread's first
    // block finds the tables already sized and allocates nothing.
    {
        float left[primingFrames], right[primingFrames];

        if (n.fs->fluid_synth_write_float (n.synth, primingFrames, left, 0, 1, right, 0, 1) != FLUID_OK)
            return nullptr;
    }

    if (auto* sfont = n.fs->fluid_synth_get_sfont_by_id (n.synth, n.soundFontId))
    {
        n.fs->fluid_sfont_iteration_start (sfont);

        while (auto* preset = n.fs->fluid_sfont_iteration_next (sfont))
        {
            const auto bank = n.fs->fluid_preset_get_banknum (preset);
            const auto program = n.fs->fluid_preset_get_num (preset);
            const auto* raw = n.fs->fluid_preset_get_name (preset);
            auto name = raw != nullptr ? juce::String::fromUTF8 (raw) : juce::String();

            // FluidSynth names an unnamed preset "Bank<b>,Pre<p>"; the file itself gave no name.
            if (name == "Bank" + juce::String (bank) + ",Pre" + juce::String (program))
                name = {};

            n.presets.push_back ({ bank, program, name });
        }
    }

    std::stable_sort (n.presets.begin(), n.presets.end(), [] (const PresetRef& a, const PresetRef& b)
    {
        return a.bank != b.bank ? a.bank < b.bank : a.program < b.program;
    });

    if (n.factor > 1)
        n.scratch.assign ((size_t) interpolationChunk * 2, 0.0f);

    return kit;
}

int KitSynth::presetCount() const noexcept
{
    return (int) native->presets.size();
}

juce::String KitSynth::presetName (int index) const
{
    return juce::isPositiveAndBelow (index, presetCount()) ? native->presets[(size_t) index].name : juce::String();
}

int KitSynth::presetBank (int index) const noexcept
{
    return juce::isPositiveAndBelow (index, presetCount()) ? native->presets[(size_t) index].bank : 0;
}

int KitSynth::presetProgram (int index) const noexcept
{
    return juce::isPositiveAndBelow (index, presetCount()) ? native->presets[(size_t) index].program : 0;
}

int KitSynth::maximumVoices() const noexcept
{
    return native->fs->fluid_synth_get_polyphony (native->synth);
}

void KitSynth::channelSetPresetIndex (int channel, int index) noexcept
{
    if (! juce::isPositiveAndBelow (index, presetCount()))
        return;

    const auto& p = native->presets[(size_t) index];
    native->fs->fluid_synth_program_select (native->synth, channel, native->soundFontId, p.bank, p.program);
}

void KitSynth::channelNoteOn (int channel, int note, int velocity) noexcept
{
    native->fs->fluid_synth_noteon (native->synth, channel, note, juce::jlimit (0, 127, velocity));
}

void KitSynth::channelNoteOff (int channel, int note) noexcept
{
    native->fs->fluid_synth_noteoff (native->synth, channel, note);
}

void KitSynth::channelNoteOffAll (int channel) noexcept
{
    // FluidSynth's all-notes-off leaves the notes the sustain pedal holds sounding (their key-up is deferred to
    // the pedal). Every note must end here: lift the pedal for a moment, which releases what it held, and put it
    // back so that later notes are held as before.
    native->fs->fluid_synth_all_notes_off (native->synth, channel);

    int pedal = 0;

    if (native->fs->fluid_synth_get_cc (native->synth, channel, 64, &pedal) == FLUID_OK && pedal >= 64)
    {
        native->fs->fluid_synth_cc (native->synth, channel, 64, 0);
        native->fs->fluid_synth_cc (native->synth, channel, 64, pedal);
    }
}

void KitSynth::channelSoundsOffAll (int channel) noexcept
{
    native->fs->fluid_synth_all_sounds_off (native->synth, channel);
}

void KitSynth::channelSetSustain (int channel, bool on) noexcept
{
    native->fs->fluid_synth_cc (native->synth, channel, 64, on ? 127 : 0);
}

void KitSynth::channelSetPitchWheel (int channel, int value) noexcept
{
    native->fs->fluid_synth_pitch_bend (native->synth, channel, juce::jlimit (0, 16383, value));
}

void KitSynth::renderFloat (float* buffer, int frames) noexcept
{
    if (frames > 0)
        native->render (buffer, frames);
}

int KitSynth::activeVoiceCount() const noexcept
{
    return native->fs->fluid_synth_get_active_voice_count (native->synth);
}

} // namespace solmeasf2
