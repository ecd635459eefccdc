#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** The header's device status: which MIDI keyboard and which audio output are in use, whether each is connected,
    how many MIDI maps are in force, whether MIDI is arriving right now and, in the rail layout, the latency. It
    holds display state only and never looks at devices: its owners write the fields, call `updateTooltip` when a
    tooltip field changed, and repaint. Four looks: a three-cell status block (rail layout), a two-device rack
    (desktop shell), one compact chip, or a pair of chips.

    Message thread only. */
class DeviceInfoBar : public juce::Component,
                      public juce::SettableTooltipClient
{
public:
    enum class Glyph
    {
        keyboard = 0,
        speaker = 1
    };

    DeviceInfoBar();
    ~DeviceInfoBar() override;

    /** Runs on a completed left click inside the bar. Empty by default. */
    std::function<void()> onClick;
    juce::String keyboardName;
    juce::String audioName;
    /** "BLE", "USB" or empty. */
    juce::String keyboardKind;
    /** "USB", "BT" or empty. */
    juce::String audioKind;
    bool keyboardConnected = false;
    bool audioConnected = false;
    /** Layout flag: the short header. */
    bool compactLayout = false;
    /** A MIDI message arrived in the last 1,100 ms. */
    bool keyboardActive = false;
    /** Layout flag: the desktop shell. */
    bool desktopLayout = false;
    /** Layout flag: the desktop rail layout. */
    bool railLayout = false;
    juce::String latencyText;
    /** An extra tooltip line shown in the rail layout. */
    juce::String latencyDetail;
    int mapCount = 0;

    /** Stores both texts unless they are unchanged; rebuilds the tooltip, and repaints when the latency changed
        in the rail layout (the only look that shows it). */
    void setLatency (const juce::String& latency, const juce::String& detail);

    /** Rebuilds the tooltip from the fields. */
    void updateTooltip();
    /** The tooltip text the fields give. */
    juce::String tooltipText() const;

    /** The keyboard chip's title: "MIDI" (compact) or "TECLADO", with the transport tag before it and the map
        count after it. */
    juce::String keyboardChipTitle() const;
    /** "1 MAPA", "2 MAPAS" ... */
    static juce::String mapCountText (int count);

    /** A short form of a controller name for the low compact chip. */
    static juce::String shortControllerName (const juce::String& name);

    /** The two chips' widths and the gap between them for a bar w wide. */
    struct ChipSplit { int keyboardWidth, gap, audioWidth; };
    static ChipSplit chipSplit (int width) noexcept;

    /** The card of the status block for a bar area. */
    static juce::Rectangle<float> statusBlockArea (juce::Rectangle<float> area) noexcept;

    /** Whether a release ends a click that runs the hook. */
    bool releaseRunsClick (const juce::MouseEvent& e) const;

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

private:
    void drawChip (juce::Graphics&, juce::Rectangle<float> area, const juce::String& title, const juce::String& value,
                   bool connected, Glyph glyph, bool active, int maxLines);
    void drawStatusBlock (juce::Graphics&, juce::Rectangle<float> area);
    void drawStatusCell (juce::Graphics&, juce::Rectangle<float> cell, const juce::String& caption,
                         const juce::String& value, bool bright, int icon, bool monospacedValue, int count);
    void drawIntegratedRack (juce::Graphics&, juce::Rectangle<float> area);
    void drawIntegratedDevice (juce::Graphics&, juce::Rectangle<float> area, const juce::String& title,
                               const juce::String& value, bool connected, Glyph glyph, bool active, int count,
                               bool clickable);
    static void drawSpeakerIcon (juce::Graphics&, juce::Rectangle<float> box);
    static void drawRackIcon (juce::Graphics&, juce::Rectangle<float> box, Glyph glyph);

    bool hovered() const { return onClick != nullptr && isMouseOver (true); }

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DeviceInfoBar)
};
