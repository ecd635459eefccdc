#pragma once

#include "ui/look/RoroVazuRozUder.h"

/** The stage skin: the compact, high-contrast look of the live pages (navigation rail, stage safety dock, channel
    strips, editor overlay), the seven embedded typefaces every text is drawn in, and a few drawing functions that
    any page may call while it paints.

    Every size is a base size times a scale unit u (Metrics). Components take the skin by being given lookAndFeel()
    and a role in their "solmeaSkin" property; without a role the default look draws. */
namespace SolmeaLiveSkin
{
    //==============================================================================
    // Typefaces.

    /** The embedded faces, in this order. */
    enum class Face
    {
        barlowRegular = 0,
        barlowSemiBold = 1,
        barlowBold = 2,
        barlowCondensedBold = 3,
        barlowCondensedExtraBold = 4,
        barlowCondensedExtraBoldItalic = 5,
        jetBrainsMonoSemiBold = 6
    };

    constexpr int numFaces = 7;

    /** The typeface of a face, made from its embedded file once per process and shared; empty when the file does
        not make a typeface. Any thread: the cache is built under a one-time guard, so every thread gets the same
        faces, and each face does its glyph work under one lock the seven share, so any threads may lay out and
        draw text with them at once. */
    juce::Typeface::Ptr typefaceFor (Face);

    /** A font of a face: height 1.2 × max(size, 1), then the extra kerning factor. A face without a typeface gives
        the framework's default font at that height. Any thread. */
    juce::Font font (Face, float size, float kerning);

    /** The width of the text's glyph bounds in the font, plus height × extra kerning × number of characters. */
    float textWidth (const juce::Font&, const juce::String& text);

    //==============================================================================
    // Scale and shared drawing (message thread).

    /** The scale unit of a layout. */
    struct Metrics
    {
        float u = 1.0f;
    };

    /** The component's own "solmeaU" when above 0 (unclamped); otherwise min(height / 900, (width + 104) / 1600)
        clamped to 0.44..1.4. */
    Metrics metricsOf (const juce::Component&);

    /** Whether a rail button shows as active: "solmeaActiveOverride" when present, else the toggle state when
        "solmeaActiveFromToggle" is true, else "solmeaActive". */
    bool railIsActive (const juce::Button&);

    /** The brand wordmark: five bars, "SOLMEA" and a second word. Drops the words when they do not fit; draws
        nothing narrower than 40. */
    void drawWordmark (juce::Graphics&, juce::Rectangle<float> area, const Metrics&, const juce::String& secondWord);

    /** A pill with a glowing dot and a label. */
    void drawStatusChip (juce::Graphics&, juce::Rectangle<float> area, const juce::String& label, juce::Colour,
                         const Metrics&);

    void drawDashedRoundRect (juce::Graphics&, juce::Rectangle<float> area, float cornerSize, float strokeWidth,
                              juce::Colour);
    void drawDashedCircle (juce::Graphics&, juce::Point<float> centre, float radius, float strokeWidth, juce::Colour);

    /** A pencil in the current colour. */
    void drawPencil (juce::Graphics&, juce::Rectangle<float> square, float stroke);
    /** A chevron in the current colour: direction 0 points down, 1 right, −1 left. */
    void drawChevron (juce::Graphics&, juce::Rectangle<float> area, int direction, float stroke);

    //==============================================================================
    /** The skin's look: restyles buttons, combo boxes, labels and faders that carry a role in "solmeaSkin"; leaves
        everything else to the default look. Stateless. Message thread. */
    class LookAndFeel : public RoroVazuRozUder
    {
    public:
        LookAndFeel() = default;

        /** The component's own "solmeaSkin", empty when absent. */
        static juce::String role (const juce::Component&);
        /** The component's own "solmeaU", default 1.0, clamped to 0.3..2.0. */
        static float metrics (const juce::Component&);

        void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                                   bool highlighted, bool down) override;
        void drawButtonText (juce::Graphics&, juce::TextButton&, bool highlighted, bool down) override;
        void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                           int buttonW, int buttonH, juce::ComboBox&) override;
        void positionComboBoxText (juce::ComboBox&, juce::Label&) override;
        void drawLabel (juce::Graphics&, juce::Label&) override;
        void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                               float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle,
                               juce::Slider&) override;
        int getSliderThumbRadius (juce::Slider&) override;
    };

    /** The one shared skin look, created on first use under a one-time guard and kept until exit. */
    LookAndFeel& lookAndFeel();

    /** The roles the skin knows. */
    bool isKnownButtonRole (const juce::String&);
}
