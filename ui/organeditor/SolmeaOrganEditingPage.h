#pragma once

#include "ui/organeditor/SolmeaOrganControls.h"
#include "ui/organeditor/SolmeaOrganParameterSink.h"

#include <memory>
#include <vector>

/** What the scrolling editing pages share: a header of three texts over a body area, and a grid of labelled knobs
    that each write one control of the sink. Every gesture makes one sink call; what a control shows comes from the
    next refresh, which sets it without notification. Message thread only. */
namespace belvarion::organ
{

/** Upper case that also capitalises the accented Latin-1 letters the platform's upper-casing may leave alone
    (à..þ become À..Þ; ÿ and ÷ stay). */
juce::String upperWithAccents (const juce::String& text);

class EditingPageBase : public juce::Component
{
public:
    EditingPageBase (juce::String eyebrow, juce::String title, juce::String subtitle);

    /** Where the header puts its texts at the current size. */
    struct HeaderLayout
    {
        bool compact = false;
        juce::Rectangle<int> area, eyebrow, title, subtitle;
        float titleFontHeight = 0.0f, subtitleFontHeight = 0.0f;
        int subtitleLines = 0;
    };

    void paint (juce::Graphics&) override;

    juce::Rectangle<int> bodyBounds() const;
    HeaderLayout headerLayout() const;
    /** The page's side margin: 8 below 500 pixels of width, else 14. */
    int pagePadding() const noexcept { return getWidth() < 500 ? 8 : 14; }
    /** 26 for the compact header (visible height below 460), else 88 below 500 pixels of width and 94 above. */
    int headerHeight() const;
    /** The visible height of the enclosing viewport, or the page's own height outside one. */
    int visibleHeight() const;

    /** Sets every control from a snapshot without notification. */
    virtual void showSnapshot (const SolmeaOrganUiSnapshot&) {}

    const juce::String& getEyebrowText() const noexcept { return eyebrowText; }
    const juce::String& getTitleText() const noexcept { return titleText; }
    const juce::String& getSubtitleText() const noexcept { return subtitleText; }

private:
    juce::String eyebrowText, titleText, subtitleText;
};

struct ParameterSpec
{
    juce::String label;
    SolmeaOrganParameter parameter = SolmeaOrganParameter::count;
    SolmeaOrganParameterSlider::Presentation presentation = SolmeaOrganParameterSlider::Presentation::rotary;
};

/** A caption over one knob; the knob writes its control at once. */
class ParameterCell : public juce::Component
{
public:
    ParameterCell (SolmeaOrganParameterSink& sink, juce::String label, SolmeaOrganParameter parameter,
                   SolmeaOrganParameterSlider::Presentation presentation);

    void showSnapshot (const SolmeaOrganUiSnapshot&);
    void resized() override;

    SolmeaOrganParameter getParameter() const noexcept { return parameter; }
    juce::Label& getCaption() noexcept { return caption; }
    SolmeaOrganParameterSlider& getSlider() noexcept { return slider; }

private:
    SolmeaOrganParameterSink& sink;
    SolmeaOrganParameter parameter;
    juce::Label caption;
    SolmeaOrganParameterSlider slider;
};

/** A titled panel with a grid of cells: 2 columns below 360 pixels, up to 3 below 580, up to 4 above. */
class ParameterGroup : public juce::Component
{
public:
    ParameterGroup (SolmeaOrganParameterSink& sink, juce::String title, juce::String detail, std::vector<ParameterSpec> specs);

    void showSnapshot (const SolmeaOrganUiSnapshot&);
    void resized() override;

    SolmeaOrganPanel& getPanel() noexcept { return panel; }
    int getNumCells() const noexcept { return (int) cells.size(); }
    ParameterCell* getCell (int index) const;

private:
    SolmeaOrganPanel panel;
    std::vector<std::unique_ptr<ParameterCell>> cells;
};

} // namespace belvarion::organ
