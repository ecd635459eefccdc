#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The small always-on-top window with the logo, one detail line and a thin progress bar, shown while the main
    component builds and its engines load. Message thread only. */
class SplashWindow : public juce::TopLevelWindow
{
public:
    /** `show` false keeps it off screen (tests paint it into an image). */
    explicit SplashWindow (bool show = true);
    ~SplashWindow() override;

    void paint (juce::Graphics&) override;

    float getProgress() const noexcept { return progress; }
    void setProgress (float p) noexcept { progress = p; }
    const juce::String& getDetail() const noexcept { return detail; }
    void setDetail (const juce::String& d) { detail = d; }

private:
    juce::Image logo;
    juce::String detail { "Iniciando..." };
    float progress = 0.04f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SplashWindow)
};
