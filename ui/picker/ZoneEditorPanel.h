#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

/** The key zone page of one mixer channel: the user drags over a drawn keyboard (or picks one of seven ready ranges)
    to choose the notes the channel plays. The page never writes to the engine: every chosen range goes out through
    `onZoneChanged`, and the mixer stores it; closing never reverts. Message thread only. */

/** The drawn keyboard of the zone page. Never takes keyboard focus. */
class ZoneKeyEditor : public juce::Component
{
public:
    struct KeyRect
    {
        int note = 0;
        float x = 0, y = 0, width = 0, height = 0;
    };

    ZoneKeyEditor();

    /** Released, with the chosen range. */
    std::function<void (int, int)> onZoneChosen;
    /** Every step of a press or drag. */
    std::function<void (int, int)> onZoneChanging;

    /** Low limited to 0..127, high to low..127; widens the drawn keys when the zone does not fit them. */
    void setZone (int low, int high);
    void rebuildKeys();

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;

    static bool isBlackKey (int note) noexcept;

    /** The note under a horizontal position (a black key's span wins over the white key below it). */
    int noteAtX (float x) const;
    /** The x of the low and of the high edge of the current zone. */
    float lowEdgeX() const;
    float highEdgeX() const;

    int zoneLow = 0, zoneHigh = 127;
    int firstNote = 21, lastNote = 108;
    int anchorNote = 0;
    float whiteKeyWidth = 0.0f;
    bool dragging = false;
    int dragMode = 0; // 0 none, 1 low edge, 2 high edge, 3 new range
    std::vector<KeyRect> whiteKeys, blackKeys;

private:
    void computeDrawnRange();
    int whiteKeysBetween (int fromNote, int toNoteExclusive) const;
    /** The range given while pressing and dragging: an end on the first or last drawn key reads as open. */
    void reportChanging();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZoneKeyEditor)
};

/** The page: header with "←  MIXER" and "DESFAZER", the range label and hint, the keyboard and the ready ranges. */
class ZoneEditorPanel : public juce::Component
{
public:
    ZoneEditorPanel (int channelNumber, juce::String name, int low, int high);

    std::function<void (int, int)> onZoneChanged;
    std::function<void()> onClose;

    void updateRangeLabel (int low, int high);
    /** "Todo o teclado" for the whole range, else the two note names joined by "  –  ". */
    static juce::String rangeText (int low, int high);
    /** The framework's note name with sharps and octave numbers, middle C (60) "C4". */
    static juce::String noteName (int note);

    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void resized() override;

    struct ReadyRange { const char* title; int low, high; };
    static const ReadyRange readyRanges[7];

    const int channelNumber;
    const juce::String channelName;
    const int openedLow, openedHigh;

    ZoneKeyEditor keyboard;
    juce::Label rangeLabel, hintLabel;
    juce::TextButton backButton, undoButton;
    juce::OwnedArray<juce::TextButton> rangeButtons;
    juce::Rectangle<int> headerBounds, titleBounds;

private:
    void chooseZone (int low, int high);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZoneEditorPanel)
};

/** The small keyboard-icon button of a mixer strip that opens its zone page (component id "zoneEdit"). */
class ZoneEditButton : public juce::Button
{
public:
    ZoneEditButton();
    void paintButton (juce::Graphics&, bool highlighted, bool down) override;
};
