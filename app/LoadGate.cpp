/*
 * Moves the splash's bar and text one step per tick towards what the loading source reports, then
 * stops the timer and runs the completion once. A vanished source finishes the gate, while a
 * vanished splash only stops it.
 */
#include "app/LoadGate.h"
#include "app/QaMilliseconds.h"

BelvarionApplication::LoadGate::LoadGate (SplashWindow& s, LoadProgressSource& src, std::function<void()> done, bool start,
                                          int tick)
    : splash (&s), source (&src), completion (std::move (done)), tickMs (tick)
{
    if (start)
        startTimer (tickMs);
}

int BelvarionApplication::LoadGate::tickMsFrom (bool selfTest, const juce::String& qaMilliseconds)
{
    return selfTest ? belvarion::qa::millisecondsWithin (qaMilliseconds, 20, defaultTickMs) : defaultTickMs;
}

BelvarionApplication::LoadGate::~LoadGate()
{
    stopTimer();
}

bool BelvarionApplication::LoadGate::step()
{
    if (finished)
        return true;

    if (splash == nullptr)
    {
        stopTimer();
        return false;
    }

    if (source == nullptr)
        return finish();

    elapsed += tickMs;

    const bool loading = source->isStillLoading();
    const float target = source->getLoadingProgress();

    // Closes 8% of the gap per tick while loading and 30% afterwards: from 0.04 towards 1.0 the
    // first loading tick gives 0.1168.
    smoothed += (target - smoothed) * (loading ? 0.08f : 0.3f);

    const float shown = juce::jlimit (0.0f, 1.0f, smoothed);

    if (std::abs (shown - splash->getProgress()) > 0.002f)
    {
        splash->setProgress (shown);
        splash->repaint();
    }

    const juce::String text = loading ? source->getLoadingDetail()
                                      : juce::String (smoothed < 0.97f ? "Finalizando..." : "Tudo pronto");

    if (text != splash->getDetail())
    {
        splash->setDetail (text);
        splash->repaint();
    }

    const int previousDoneTicks = doneTicks;
    doneTicks = loading ? 0 : doneTicks + 1;

    // The ninth idle tick in a row is the earliest end, since one loading tick resets the count.
    if ((! loading && previousDoneTicks >= 8 && smoothed >= 0.97f) || elapsed >= 90000)
        return finish();

    return false;
}

bool BelvarionApplication::LoadGate::finish()
{
    stopTimer();
    // Set before the completion runs, so a step() made from inside it cannot finish twice.
    finished = true;

    if (completion != nullptr)
        completion();

    return true;
}
