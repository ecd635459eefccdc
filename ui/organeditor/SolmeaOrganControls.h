#pragma once

#include "ui/look/DrawnValues.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>
#include <vector>

/** The organ editor's own look: its palette and fonts, a look-and-feel for the standard widgets inside it, and the
    reusable controls of its pages. No control talks to the organ: pages connect the callbacks to a sink and push
    snapshots back without notification. Message thread only. */
namespace belvarion::organ
{

struct SolmeaOrganDesignTokens
{
    static inline const juce::Colour canvas { 0xff0e1014 };
    static inline const juce::Colour well { 0xff12151a };
    static inline const juce::Colour panel { 0xff171b21 };
    static inline const juce::Colour raised { 0xff1d222a };
    static inline const juce::Colour control { 0xff252b34 };
    static inline const juce::Colour outline { 0xff343b47 };
    static inline const juce::Colour rim { 0xff4a5260 };
    static inline const juce::Colour textFaint { 0xff737b87 };
    static inline const juce::Colour textMuted { 0xffa8afb9 };
    static inline const juce::Colour textPrimary { 0xfff5f6f8 };
    static inline const juce::Colour accent { 0xffea1747 };
    static inline const juce::Colour accentPressed { 0xffc80e38 };
    static inline const juce::Colour alert { 0xffff405c };
    static inline const juce::Colour amber { 0xffd99234 };
    static inline const juce::Colour gold { 0xfff2b654 };
    static inline const juce::Colour focus { 0xfff7d08a };
    static inline const juce::Colour pickup { 0xffffb648 };
    static inline const juce::Colour live { 0xff55c878 };

    static juce::Font stageLabelFont (float height);
    static juce::Font valueFont (float height);
    static juce::Font bodyFont (float height);
    static juce::Font wordmarkFont (float height);
};

class SolmeaOrganLookAndFeel : public juce::LookAndFeel_V4
{
public:
    SolmeaOrganLookAndFeel();

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour&, bool highlighted, bool down) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool highlighted, bool down) override;
    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float position, float minPosition,
                           float maxPosition, juce::Slider::SliderStyle, juce::Slider&) override;
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float position, float startAngle,
                           float endAngle, juce::Slider&) override;

    /** Whether a button of this size draws its caption with the compact margins and squeeze. */
    static bool isCompactButton (int width, int height) noexcept { return width < 72 || height < 40; }
};

/** A titled card behind a page's controls; it takes no clicks and is hidden from accessibility clients, so pages
    place the content beside it, inside `getContentBounds`. Its detail is drawn right of the title and left of the
    status dot, never over either. */
class SolmeaOrganPanel : public juce::Component,
                         public belvarion::DrawsValues
{
public:
    SolmeaOrganPanel (juce::String title, juce::String detail, bool emphasised);

    void setDetail (const juce::String& newDetail);
    const juce::String& getDetail() const noexcept { return detail; }
    const juce::String& getTitle() const noexcept { return title; }
    juce::Rectangle<int> getContentBounds() const;
    /** Whether `paint` draws the detail at the current size. */
    bool drawsDetail() const noexcept { return detail.isNotEmpty() && getWidth() >= 119; }
    /** The detail as `paint` draws it: its font and its box, between the title's text and the status dot. */
    belvarion::DrawnValue getDetailLayout() const;

    std::vector<belvarion::DrawnValue> getDrawnValues() const override;
    void paint (juce::Graphics&) override;

private:
    bool isCompactPanel() const noexcept { return getHeight() < 80; }
    float titleFontHeight() const noexcept { return isCompactPanel() ? 8.5f : (getHeight() < 90 ? 10.0f : 11.5f); }
    juce::Rectangle<int> textBand() const;
    juce::Rectangle<float> statusDot() const;

    juce::String title, detail;
    bool emphasised = false;
};

class SolmeaOrganDrawbar : public juce::Slider,
                           public belvarion::DrawsValues
{
public:
    SolmeaOrganDrawbar (int index, juce::String footage);

    void setMidiFeedback (bool active, bool pickup);
    bool isMidiActive() const noexcept { return midiActive; }
    bool isMidiPickup() const noexcept { return midiPickup; }
    /** Below this height the drawbar uses compact sizes and shows no value line. */
    bool isCompact() const noexcept { return getHeight() < 108; }
    int getIndex() const noexcept { return index; }

    void mouseDoubleClick (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    juce::String getTextFromValue (double value) override;
    /** The value line under the footage (none when compact). */
    std::vector<belvarion::DrawnValue> getDrawnValues() const override;

private:
    int index = 0;
    juce::String footage;
    bool midiActive = false, midiPickup = false;
};

class SolmeaOrganDrawbarBank : public juce::Component
{
public:
    SolmeaOrganDrawbarBank();

    std::function<void (int drawbarIndex, int position)> onDrawbarChanged;

    static juce::String drawbarFootage (int index);

    void setValues (const std::array<int, 9>& positions, juce::NotificationType notification);
    std::array<int, 9> getValues() const;
    void setMidiFeedback (int index, bool pickup);
    void setTwoRowLayout (bool twoRows);
    bool isTwoRowLayout() const noexcept { return twoRowLayout; }
    juce::Rectangle<int> getDrawbarBounds (int index) const;
    SolmeaOrganDrawbar* getDrawbar (int index) const;

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    std::array<std::unique_ptr<SolmeaOrganDrawbar>, 9> drawbars;
    bool twoRowLayout = false;
    int midiFeedbackIndex = -1;
    bool midiFeedbackPickup = false;
};

class SolmeaOrganParameterSlider : public juce::Slider
{
public:
    enum class Presentation { rotary = 0, linear = 1 };

    SolmeaOrganParameterSlider (juce::String label, Presentation presentation, juce::String valueSuffix = {});
    ~SolmeaOrganParameterSlider() override;

    void setNormalisedValue (float value, juce::NotificationType notification);
    float getNormalisedValue() const;

private:
    juce::String valueSuffix;
};

class SolmeaOrganSegmentedControl : public juce::Component
{
public:
    SolmeaOrganSegmentedControl (juce::String title, std::vector<juce::String> options);

    std::function<void (int index)> onSelectionChanged;

    void setSelectedIndex (int index, juce::NotificationType notification);
    int getSelectedIndex() const noexcept { return selectedIndex; }
    /** Whether the selected option is lit. A choice that does not sound now (the harmonic of a percussion that is
        off) keeps its selection unlit and the control dimmed; its options still take clicks. */
    void setSelectionLit (bool lit);
    bool isSelectionLit() const noexcept { return selectionLit; }
    int getNumOptions() const noexcept { return (int) buttons.size(); }
    juce::Rectangle<int> getOptionBounds (int index) const;
    juce::TextButton* getOptionButton (int index) const;

    void resized() override;

private:
    juce::String title;
    void showSelection();

    std::vector<std::unique_ptr<juce::TextButton>> buttons;
    int selectedIndex = 0;
    bool selectionLit = true;
};

} // namespace belvarion::organ
