#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The small picture of what a layer or a picker row holds: an instrument photograph where one exists, the art of
    a few named plug-ins, or a drawn badge for one of a dozen sound kinds. The component is the glyph of a console
    strip (it ignores the mouse); the static functions are the shared rules the picker and the main window use.
    Message thread (the classification is a pure function and runs on any thread). */
class TimbreGlyph : public juce::Component
{
public:
    enum Kind : int
    {
        nothing = 0,
        pianoAndKeys = 1,
        organ = 2,
        strings = 3,
        lead = 4,
        pad = 5,
        ambience = 6,
        bells = 7,
        other = 8,
        nordLayer = 9,
        kontaktPlugin = 10,
        otherPlugin = 11
    };

    TimbreGlyph() { setInterceptsMouseClicks (false, false); }

    /** The kind 0..8 of a timbre name by plain substring tests on its lower-case form (first match decides). */
    static Kind kindForName (const juce::String& name);
    /** The cached picture of a kind 1..9; an invalid image for any other kind. */
    static juce::Image imageForKind (int kind);
    /** The kind's picture (from 30 px wide) or its drawn badge; brand art for kinds 9 (without picture), 10, 11. */
    static void paintBadge (juce::Graphics&, juce::Rectangle<float> bounds, int kind);
    /** The drawn brand art of kinds 9, 10 and 11 (any other value draws the generic plug-in mark). */
    static void paintBrandArt (juce::Graphics&, juce::Rectangle<float> bounds, int kind);
    /** The artwork of a name in an area, as the strips and the picker choose it: a stage-piano photograph, the
        electric-piano picture, a named plug-in's art, else the kind's badge (in `badgeArea` when given). */
    static void paintArtworkForName (juce::Graphics&, juce::Rectangle<float> area, int kind, const juce::String& name,
                                     juce::Rectangle<float> badgeArea);

    void paint (juce::Graphics&) override;

    /** What the strip shows: the kind (int, so the console writes 9..11 directly), whether the layer sounds, and the
        name used to look artwork up. */
    int kind = nothing;
    bool active = false;
    juce::String name;
};
