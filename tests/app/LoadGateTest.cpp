/*
 * Steps a splash screen's load gate by hand and checks when it lets the splash close. Each step
 * reads a fake load source, moves a smoothed progress value towards the source's and, once loading
 * is over, counts finished ticks until the gate ends and runs its completion. The cases change the
 * source's plain fields between steps so that loading stops, resumes or hangs, and two of them
 * delete the splash or the source under the gate. Another paints the splash into an image and
 * counts the red pixels of its bar.
 */
#include "app/LoadGate.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

namespace
{
    struct FakeSource : LoadProgressSource
    {
        bool loading = false;
        float progress = 1.0f;
        juce::String detail = "Carregando timbres";
        bool isStillLoading() override { return loading; }
        float getLoadingProgress() override { return progress; }
        juce::String getLoadingDetail() override { return detail; }
    };

    // The gate comes last because its initializer uses the splash, the source and the counter; it
    // is also destroyed first.
    struct Gate
    {
        FakeSource source;
        std::unique_ptr<SplashWindow> splash = std::make_unique<SplashWindow> (false);
        int completions = 0;
        BelvarionApplication::LoadGate gate { *splash, source, [this] { ++completions; }, false };
    };

    // Counts pixels that are clearly red in one row of the splash (the progress fill is a red gradient).
    int redPixelsInBarRow (SplashWindow& splash)
    {
        splash.setSize (460, 400);
        juce::Image img (juce::Image::ARGB, 460, 400, true);
        {
            // The drawing context ends with this block, so the image is finished before its pixels
            // are read.
            juce::Graphics g (img);
            splash.paint (g);
        }
        const int barRow = 296 + 24 + 8; // middle of the 16-pixel bar box below the logo and detail line
        int red = 0;
        for (int x = 0; x < 460; ++x)
        {
            auto c = img.getPixelAt (x, barRow);
            if (c.getRed() > 150 && c.getGreen() < 120)
                ++red;
        }
        return red;
    }
}

TEST (LoadGate, NothingToLoadClosesAfterTenTicks)
{
    Gate t;
    // Each step closes 30 % of the gap to 1, from 0.04: 0.04 + 0.96 × 0.3 = 0.328, then 0.328 +
    // 0.672 × 0.3 = 0.5296.
    const float expectedFirst[] = { 0.328f, 0.5296f };

    for (int tick = 1; tick <= 10; ++tick)
    {
        const bool finished = t.gate.step();

        if (tick <= 2)
        {
            EXPECT_NEAR (t.gate.getSmoothed(), expectedFirst[tick - 1], 0.001f) << "tick " << tick;
        }

        EXPECT_EQ (finished, tick == 10) << "tick " << tick << " smoothed " << t.gate.getSmoothed();
    }

    EXPECT_NEAR (t.gate.getSmoothed(), 0.973f, 0.001f);
    EXPECT_EQ (t.completions, 1);
    EXPECT_EQ (t.splash->getDetail(), "Tudo pronto");
}

TEST (LoadGate, ShowsDetailWhileLoadingAndWaitsAgainWhenLoadingResumes)
{
    Gate t;
    t.source.loading = true;
    t.source.progress = 0.5f;
    t.gate.step();
    EXPECT_EQ (t.splash->getDetail(), "Carregando timbres");
    // While loading, a step closes only 8 % of the gap: 0.04 + 0.46 × 0.08 = 0.0768.
    EXPECT_NEAR (t.splash->getProgress(), 0.04f + (0.5f - 0.04f) * 0.08f, 1e-4f);

    t.source.loading = false;
    t.source.progress = 1.0f;
    for (int i = 0; i < 5; ++i)
        t.gate.step();
    EXPECT_EQ (t.gate.getDoneTicks(), 5);
    EXPECT_EQ (t.splash->getDetail(), "Finalizando...");

    t.source.loading = true;
    t.gate.step();
    EXPECT_EQ (t.gate.getDoneTicks(), 0);

    t.source.loading = false;
    int ticks = 0;
    while (! t.gate.step())
        ++ticks;
    EXPECT_GE (ticks, 8) << "the splash stays at least 900 ms after loading ended again";
    EXPECT_EQ (t.completions, 1);
}

TEST (LoadGate, NeverEndingLoadIsCutOffAfterNinetySeconds)
{
    Gate t;
    t.source.loading = true;
    t.source.progress = 0.2f;
    int ticks = 0;
    while (! t.gate.step())
        ++ticks;
    // The loop does not count the step that returns true, hence the + 1; 900 steps of 100 ms make
    // the 90000 ms.
    EXPECT_EQ (ticks + 1, 900);
    EXPECT_EQ (t.gate.getElapsedMs(), 90000);
    EXPECT_EQ (t.completions, 1);
}

TEST (LoadGate, DeletedSplashStopsWithoutCompletion)
{
    Gate t;
    t.splash.reset();
    for (int i = 0; i < 20; ++i)
        EXPECT_FALSE (t.gate.step());
    EXPECT_EQ (t.completions, 0);
}

TEST (LoadGate, ProgressBarFillDrawsOnlyWhenWiderThanTwoPixels)
{
    SplashWindow splash (false);
    // The full bar is 0.62 × 460, or 285 pixels, so 0.003 of it is under one pixel.
    splash.setProgress (0.003f);
    EXPECT_EQ (redPixelsInBarRow (splash), 0);

    splash.setProgress (0.5f);
    const int half = redPixelsInBarRow (splash);
    EXPECT_NEAR (half, juce::roundToInt (0.62 * 460) / 2, 3);
}

TEST (LoadGate, MainComponentGoneWhileLoadingEndsTheGateOnce)
{
    // A close during loading deletes the main component while the splash's gate still ticks.
    auto source = std::make_unique<FakeSource>();
    source->loading = true;
    source->progress = 0.3f;
    SplashWindow splash (false);
    int completions = 0;
    BelvarionApplication::LoadGate gate (splash, *source, [&] { ++completions; }, false);

    EXPECT_FALSE (gate.step());
    const int elapsedBefore = gate.getElapsedMs();

    // The gate holds only a reference, so it must notice by itself that the source is gone before
    // reading it.
    source.reset();
    EXPECT_TRUE (gate.step()) << "nothing is left to wait for";
    EXPECT_EQ (completions, 1) << "the completion closes the splash";
    EXPECT_EQ (gate.getElapsedMs(), elapsedBefore) << "the deleted component was not read";
    EXPECT_TRUE (gate.step());
    EXPECT_EQ (completions, 1) << "the completion runs once";
}
