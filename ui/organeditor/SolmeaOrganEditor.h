#pragma once

#include "ui/organeditor/SolmeaOrganLayout.h"
#include "ui/organeditor/SolmeaOrganParameterSink.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace belvarion::organ
{

class LivePerformanceCard;
class SolmeaOrganDrawbarBank;

/** The organ editor as one component on a sink: header, six page buttons, the LIVE page or one scrolling editing
    page, and a status line. Ten times a second it takes a snapshot from the sink and sets every control from it
    without notifications, so it follows changes made anywhere and a refresh never echoes back. Message thread. */
class SolmeaOrganEditor : public juce::Component,
                          private juce::Timer
{
public:
    explicit SolmeaOrganEditor (SolmeaOrganParameterSink& sink);
    ~SolmeaOrganEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    bool keyPressed (const juce::KeyPress&) override;

    void showPage (SolmeaOrganLayout::Page page);
    SolmeaOrganLayout::Page getActivePage() const;

    /** The owner stops the refresh before it tears the sink down. */
    void stopModelRefresh();
    bool isModelRefreshRunning() const;

    /** Space kept free at the header's right for the owner's own button. */
    void setHeaderRightInset (int inset);

    const SolmeaOrganLayout::ShellLayout& getShellLayout() const;
    const SolmeaOrganLayout::LiveLayout& getLiveLayout() const;
    juce::Rectangle<int> getNavigationButtonBounds (int index) const;
    juce::Rectangle<int> getLiveDrawbarBounds (int index) const;

    /** Runs one refresh now (what the timer does). */
    void refreshNow();

    // For tests and the owner: the parts a player sees.
    juce::TextButton* getNavigationButton (int index) const;
    juce::TextButton* getHeaderButton (const juce::String& which) const;
    juce::Rectangle<int> getHeaderArea (const juce::String& which) const;
    juce::String getStatusText() const;
    LivePerformanceCard* getLiveCard (int kind) const;
    SolmeaOrganDrawbarBank* getLiveDrawbarBank() const;
    juce::Component* getEditingPage (SolmeaOrganLayout::Page page) const;
    bool isBypassShown() const;

    class Impl;

private:
    void timerCallback() override;

    std::unique_ptr<Impl> impl;

    JUCE_DECLARE_NON_COPYABLE (SolmeaOrganEditor)
};

} // namespace belvarion::organ
