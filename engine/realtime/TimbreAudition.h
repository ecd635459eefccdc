#pragma once

#include "engine/realtime/LayerSources.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <functional>
#include <memory>

namespace belvarion::engine
{

/** A short preview of a timbre before it is loaded into a layer. The preview is prepared on a thread of its own
    (decoded, cleaned of non-finite samples and normalised), swapped in under a spin lock the audio thread only ever
    tries, and mixed into the engine's output at its own volume with 12 ms fades in and out and a 40 ms fade at its
    end, so starting, replacing and stopping never click.

    Threads: `request`, `requestCustom`, `stop` and the volume on the message thread; the preparation on the
    audition's own thread ("Belvarion audition", started at the first request); `renderAdd` on the audio thread,
    where it neither allocates, frees nor waits. The destructor waits for that thread however long it takes to
    end: it is never killed, since a forced kill aborts the whole program. */
class TimbreAudition final : public AuditionStage
{
public:
    /** Fills the buffer and the rate; may poll the stop test and give up when it returns true; true on success. */
    using Renderer = std::function<bool (juce::AudioBuffer<float>&, double&, const std::function<bool()>&)>;

    enum Status
    {
        idle = 0,
        preparing = 1,
        playing = 2,
        failed = 3
    };

    /** What the preparation job and the audio thread share; outlives an audition whose job is still running. */
    struct State
    {
        juce::SpinLock lock;                 // guards buffer, position, sourceRate, fade, playing
        juce::AudioBuffer<float> buffer;
        double position = 0.0;
        double sourceRate = 44100.0;
        float fade = 0.0f;
        bool playing = false;

        std::atomic<int> generation { 0 };
        std::atomic<int> readyGeneration { 0 };
        std::atomic<int> status { idle };
        std::atomic<bool> fadingOut { false };
        std::atomic<bool> stopNow { false };
        std::atomic<float> volume { 0.063095734f }; // −24 dB
    };

    TimbreAudition();
    /** Message thread. Stops at once, tells a running preparation to give up, waits for the preparation thread
        to end (without a time limit), then lets go of the shared state. */
    ~TimbreAudition() override;

    /** Message thread. Previews the first 5 s of an audio file. */
    void request (const juce::File& file);
    /** Message thread. Previews what `renderer` produces; a preview still sounding fades out first. */
    void requestCustom (Renderer renderer);
    /** Any thread. With `immediate` silent from the next block, otherwise a 12 ms fade. */
    void stop (bool immediate) noexcept;

    /** Message thread. The preview volume from a setting in dB, clamped to −48…−12 (non-finite: −24). */
    void setVolumeDecibels (float decibels) noexcept;

    /** Any thread. */
    int status() const noexcept { return state->status.load(); }
    int generation() const noexcept { return state->generation.load(); }
    int readyGeneration() const noexcept { return state->readyGeneration.load(); }
    float volume() const noexcept { return state->volume.load(); }

    /** The renderer `request` builds for a file: its first 5 s, 1 or 2 channels, at its own rate. */
    static Renderer fileRenderer (const juce::File& file);

    // AuditionStage
    void cancelNow() noexcept override { stop (true); }
    void renderAdd (juce::AudioBuffer<float>& output, double sampleRate) noexcept override;

    /** The shared state (tests hold its lock to stand in for a swap). */
    State& sharedState() noexcept { return *state; }

private:
    class PrepareJob;
    class Preparer;

    std::shared_ptr<State> state;
    std::unique_ptr<Preparer> preparer;

    JUCE_DECLARE_NON_COPYABLE (TimbreAudition)
};

} // namespace belvarion::engine
