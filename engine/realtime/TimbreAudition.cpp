/*
 * Carries a preview request from the message thread through a preparation thread to the audio
 * callback, with a generation number deciding which result still counts. A request first stops the
 * current preview, which raises the generation, and then queues a job stamped with the new value.
 * The job renders and normalises outside the lock and swaps its buffer into the shared state only
 * if its stamp is still current. `renderAdd` resamples that buffer into the output and fades it
 * out once the ready generation falls behind the requested one.
 */
#include "engine/realtime/TimbreAudition.h"
#include "files/RegularFiles.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <utility>

namespace belvarion::engine
{

namespace
{
    constexpr double auditionMinimumRate = 8000.0;
    constexpr double auditionMaximumRate = 192000.0;
    constexpr double auditionSeconds = 5.0;
    constexpr float auditionMaximumGain = 4.0f;   // +12 dB at most
    constexpr float auditionSilence = 1.0e-5f;
    constexpr double auditionFadeSeconds = 0.012;
    constexpr double auditionTailSeconds = 0.04;
}

//==============================================================================
class TimbreAudition::PrepareJob final
{
public:
    PrepareJob (std::shared_ptr<State> s, int g, Renderer r)
        : state (std::move (s)), requestGeneration (g), renderer (std::move (r))
    {
    }

    /** The preparation thread. `shouldExit` tells that the thread is being stopped. */
    void run (const std::function<bool()>& shouldExit)
    {
        juce::AudioBuffer<float> prepared;
        double rate = 0.0;
        bool usable = false;

        try
        {
            const auto& shared = state;
            const int wanted = requestGeneration;
            // Holds `shouldExit` by reference, so a renderer may call this test only while `run`
            // is on the stack.
            const std::function<bool()> stopTest = [shared, wanted, &shouldExit]
            { return shared->generation.load() != wanted || shouldExit(); };

            usable = renderer != nullptr && renderer (prepared, rate, stopTest);
            // `renderAdd` interpolates between a frame and its successor, so a preview needs at
            // least two frames.
            usable = usable && rate >= auditionMinimumRate && rate <= auditionMaximumRate
                     && prepared.getNumChannels() >= 1 && prepared.getNumSamples() > 1;

            if (usable)
                usable = normalise (prepared);
        }
        catch (...)
        {
            usable = false;
        }

        {
            // All slow work is done by now: the audio thread skips the preview for any block in
            // which it finds this lock taken.
            const juce::SpinLock::ScopedLockType sl (state->lock);

            // `stop` raises the generation without taking the lock, so it can still change just
            // after this test. `renderAdd` therefore compares the two generations again.
            if (state->generation.load() == requestGeneration)
            {
                if (usable)
                {
                    // The previous preview goes back out in `prepared` and is freed below, on this thread.
                    std::swap (state->buffer, prepared);
                    state->position = 0.0;
                    state->sourceRate = rate;
                    state->fade = 0.0f;
                    state->playing = true;
                    state->fadingOut.store (false);
                    state->readyGeneration.store (requestGeneration);
                    state->status.store (playing);
                }
                else
                {
                    state->status.store (failed);
                }
            }
        }

        // Runs after the lock is released, so freeing the old samples never keeps the audio thread
        // out.
        prepared.setSize (0, 0);
    }

private:
    /** Replaces non-finite samples by silence and scales to full scale (raised by 12 dB at most); false for a
        preview that is silent. */
    static bool normalise (juce::AudioBuffer<float>& b)
    {
        float peak = 0.0f;

        for (int c = 0; c < b.getNumChannels(); ++c)
        {
            auto* d = b.getWritePointer (c);

            for (int i = 0; i < b.getNumSamples(); ++i)
            {
                if (! std::isfinite (d[i]))
                    d[i] = 0.0f;

                peak = std::max (peak, std::abs (d[i]));
            }
        }

        // This also keeps a zero peak out of the division below.
        if (peak <= auditionSilence)
            return false;

        // A peak of 0.5 gets a gain of 2 and reaches 1.0; a peak of 0.1 would need 10, gets 4 and
        // stays at 0.4. A peak of 2.0 is halved.
        b.applyGain (std::min (1.0f / peak, auditionMaximumGain));
        return true;
    }

    std::shared_ptr<State> state;
    const int requestGeneration;
    Renderer renderer;
};

//==============================================================================
/** The thread that prepares previews, one at a time; a newer request replaces one not yet begun. It sleeps on its
    own event until a request or the stop wakes it, so it ends as soon as it is told to, and its owner waits for
    that instead of ever killing it. */
class TimbreAudition::Preparer final : private juce::Thread
{
public:
    Preparer() : juce::Thread ("Belvarion audition") {}

    /** Message thread. Stops the thread (a running preparation is told to give up first) and waits for it. */
    ~Preparer() override
    {
        // The exit flag goes up before the wake-up, so a thread asleep in `wait` finds it set when
        // it tests its loop condition.
        signalThreadShouldExit();
        notify();
        stopThread (-1);
    }

    /** Message thread. Queues `job` in place of any not yet begun (dropped here) and wakes the thread, starting
        it the first time. False when the thread cannot start. */
    bool post (std::unique_ptr<PrepareJob> job)
    {
        // Declared outside the locked block so that a replaced job, with whatever its renderer
        // captured, is destroyed after the lock is released.
        std::unique_ptr<PrepareJob> dropped;

        {
            const juce::ScopedLock sl (pendingLock);
            dropped = std::exchange (pending, std::move (job));
        }

        if (! isThreadRunning() && ! startThread (juce::Thread::Priority::normal))
        {
            const juce::ScopedLock sl (pendingLock);
            pending.reset();
            return false;
        }

        notify();
        return true;
    }

private:
    void run() override
    {
        const std::function<bool()> shouldExit = [this] { return threadShouldExit(); };

        while (! threadShouldExit())
        {
            std::unique_ptr<PrepareJob> job;

            {
                const juce::ScopedLock sl (pendingLock);
                // The job is taken under the lock but run outside it, so `post` never waits for a
                // preparation to finish.
                job = std::move (pending);
            }

            if (job == nullptr)
            {
                // A `notify` that arrives between the empty check and this call leaves the event
                // signalled, so the wait returns at once and the job is not missed.
                wait (-1);
                continue;
            }

            job->run (shouldExit);
        }
    }

    juce::CriticalSection pendingLock;           // guards `pending`
    std::unique_ptr<PrepareJob> pending;
};

//==============================================================================
TimbreAudition::TimbreAudition() : state (std::make_shared<State>()), preparer (std::make_unique<Preparer>()) {}

TimbreAudition::~TimbreAudition()
{
    // Raising the generation first makes a running job's stop test true before the next line waits
    // for the thread.
    stop (true);
    preparer.reset();
}

void TimbreAudition::stop (bool immediate) noexcept
{
    state->generation.fetch_add (1);
    state->fadingOut.store (true);
    state->stopNow.store (immediate);
    state->status.store (idle);
}

void TimbreAudition::setVolumeDecibels (float decibels) noexcept
{
    // The finite test comes first because clamping does not remove a NaN.
    const float db = std::isfinite (decibels) ? juce::jlimit (-48.0f, -12.0f, decibels) : -24.0f;
    state->volume.store (std::pow (10.0f, db / 20.0f));
}

void TimbreAudition::request (const juce::File& file)
{
    requestCustom (fileRenderer (file));
}

void TimbreAudition::requestCustom (Renderer renderer)
{
    stop (false);
    // Read after `stop` has raised it, so the job carries the new number and every earlier job is
    // outdated.
    const int wanted = state->generation.load();
    state->stopNow.store (false);
    // Set before posting: a quick job could otherwise report its result first and have it
    // overwritten here.
    state->status.store (preparing);

    if (! preparer->post (std::make_unique<PrepareJob> (state, wanted, std::move (renderer))))
        state->status.store (failed);
}

TimbreAudition::Renderer TimbreAudition::fileRenderer (const juce::File& file)
{
    return [file] (juce::AudioBuffer<float>& buffer, double& rate, const std::function<bool()>& stopTest)
    {
        if (stopTest())
            return false;

        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        const auto reader = belvarion::files::readerForRegularFile (formats, file);

        if (reader == nullptr || reader->sampleRate < auditionMinimumRate || reader->sampleRate > auditionMaximumRate
            || reader->lengthInSamples < 2)
            return false;

        rate = reader->sampleRate;
        // Five seconds at 44100 Hz is 220500 frames; a file of 88200 frames is taken whole.
        const auto frames = (int) std::min ((juce::int64) (auditionSeconds * rate), reader->lengthInSamples);
        buffer.setSize (reader->numChannels < 2 ? 1 : 2, frames);
        return reader->read (&buffer, 0, frames, 0, true, buffer.getNumChannels() > 1);
    };
}

//==============================================================================
void TimbreAudition::renderAdd (juce::AudioBuffer<float>& output, double fs) noexcept
{
    auto& s = *state;
    const juce::SpinLock::ScopedTryLockType sl (s.lock);

    if (! sl.isLocked() || ! s.playing || ! std::isfinite (fs) || fs < auditionMinimumRate)
        return;

    if (s.stopNow.load())
    {
        s.playing = false;
        return;
    }

    // The generation test fades the old preview even if a finishing job has just cleared
    // `fadingOut`.
    const bool stopping = s.fadingOut.load() || s.readyGeneration.load() != s.generation.load();
    // Fade change per output frame: at 48000 Hz the 12 ms span 576 frames.
    const float step = (float) (1.0 / (auditionFadeSeconds * fs));
    // The last frame serves only as the right-hand neighbour in the interpolation; staying below
    // it keeps `index + 1` inside the buffer.
    const double last = (double) s.buffer.getNumSamples() - 1.0;
    const double tailLength = auditionTailSeconds * s.sourceRate;
    // Source frames per output frame: 44100 Hz played at 48000 Hz advances by 0.91875.
    const double increment = s.sourceRate / fs;
    const float gain = s.volume.load();

    const int outChannels = output.getNumChannels();
    const bool stereo = s.buffer.getNumChannels() > 1;
    const float* left = s.buffer.getReadPointer (0);
    const float* right = s.buffer.getReadPointer (stereo ? 1 : 0);
    float* outLeft = outChannels > 0 ? output.getWritePointer (0) : nullptr;
    float* outRight = outChannels > 1 ? output.getWritePointer (1) : nullptr;
    bool ended = false;

    for (int i = 0; i < output.getNumSamples(); ++i)
    {
        if (s.position >= last)
        {
            ended = true;
            break;
        }

        if (stopping)
        {
            if (s.fade <= 0.0f)
            {
                ended = true;
                break;
            }

            // Continues from the current level, so a stop during the fade-in does not jump.
            s.fade = std::max (s.fade - step, 0.0f);
        }
        else
        {
            s.fade = std::min (s.fade + step, 1.0f);
        }

        if (outLeft != nullptr)
        {
            const int index = (int) s.position;
            const float frac = (float) (s.position - index);
            const auto at = [index, frac] (const float* d)
            { return juce::jlimit (-1.0f, 1.0f, d[index] + frac * (d[index + 1] - d[index])); };

            // Measured in source frames: at 44100 Hz the tail spans 1764, and 882 frames before
            // the end the factor is 0.5.
            const float tail = (float) juce::jlimit (0.0, 1.0, (last - s.position) / tailLength);
            const float g = gain * s.fade * tail;
            outLeft[i] += at (left) * g;

            if (outRight != nullptr)
                outRight[i] += at (right) * g;
        }

        s.position += increment;
    }

    // The position test also catches a preview whose end is reached by the block's final step,
    // after the loop's own check.
    if (ended || s.position >= last)
    {
        s.playing = false;
        int expected = playing;
        // Only `playing` turns into `idle`; a `preparing` set by a newer request stays.
        s.status.compare_exchange_strong (expected, idle);
    }
}

} // namespace belvarion::engine
