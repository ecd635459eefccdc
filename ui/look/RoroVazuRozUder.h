#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The application's default look: near-black greys with a crimson accent, on the framework's fourth-generation
    look. It keeps no state; the application owns one instance and installs it as the process-wide default.
    Message thread only. */
class RoroVazuRozUder : public juce::LookAndFeel_V4
{
public:
    RoroVazuRozUder();
    ~RoroVazuRozUder() override = default;

    /** The colour scheme every component colour is derived from. */
    static juce::LookAndFeel_V4::ColourScheme belvarionColourScheme();

    /** The framework's Portuguese (pt-BR) translation table, as translation-file text. */
    static juce::String portugueseTranslationText();

    /** Builds the translation table and makes it the process-wide current translation. Called once at start-up,
        before any window is shown. */
    static void installPortugueseStrings();
};
