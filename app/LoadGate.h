#pragma once

#include "app/BelvarionApplication.h"
#include "app/LoadProgressSource.h"
#include "app/SplashWindow.h"

/** A 100 ms timer that copies the main component's loading state onto the splash, smoothing the bar so that it
    never jumps, and closes the splash once loading has ended and the bar has nearly filled, or after 90 s. A
    self-test may tick it faster (`tickMsFrom`): the same steps in less time, the 90 s cap unchanged.
    A main component deleted while the gate still runs (a close during loading) ends the gate at once: nothing is
    left to wait for, so the completion runs and the splash goes. Message thread only. */
class BelvarionApplication::LoadGate : public juce::Timer
{
public:
    static constexpr int defaultTickMs = 100;

    LoadGate (SplashWindow& splash, LoadProgressSource& source, std::function<void()> completion, bool startTimer = true,
              int tickMs = defaultTickMs);

    /** The tick for a "BELVARION_QA_SPLASH_TICK_MS" value (`qaMilliseconds`), honoured in self-test mode only (tests
        that start the program and wait for what comes after its splash, not for the splash): its whole
        milliseconds from 20 to `defaultTickMs`, else `defaultTickMs`. Pure. */
    static int tickMsFrom (bool selfTest, const juce::String& qaMilliseconds);
    ~LoadGate() override;

    void timerCallback() override { step(); }

    /** One tick of the gate; true once it has finished (and run the completion). */
    bool step();

    float getSmoothed() const noexcept { return smoothed; }
    int getDoneTicks() const noexcept { return doneTicks; }
    int getElapsedMs() const noexcept { return elapsed; }
    bool isFinished() const noexcept { return finished; }

private:
    bool finish();

    juce::Component::SafePointer<SplashWindow> splash;
    juce::WeakReference<LoadProgressSource> source;
    std::function<void()> completion;
    float smoothed = 0.04f;
    int doneTicks = 0;
    int elapsed = 0;
    int tickMs = defaultTickMs;
    bool finished = false;
};
