#pragma once

#include "studio/StudioPanel.h"

namespace solmeastudio
{

/** The studio's top-level window, "Belvarion · SolmeaCam". Its content scales the panel to the window; its close
    button never cuts a recording short: it asks the recorder to stop and closes once the movie is complete.
    Message thread. */
class Window : public juce::DocumentWindow
{
public:
    /** The panel's scaling holder: lays the panel out for at least 1060 x 780 logical pixels and draws it at full
        size in windows that large, shrunk (never below half size) in smaller ones, never enlarged. */
    class ScaledPanel : public juce::Component
    {
    public:
        explicit ScaledPanel (std::unique_ptr<Panel> panelToShow);
        void resized() override;
        Panel& panel() noexcept { return *owned; }

        /** The scale a holder of `w` x `h` draws the panel at. */
        static float scaleFor (int w, int h) noexcept;

    private:
        std::unique_ptr<Panel> owned;
    };

    Window (std::shared_ptr<PianoVisualState> keys, std::shared_ptr<AudioTap> dawTap, juce::AudioDeviceManager* dawDevices,
            juce::Component* dawComponent, juce::PropertiesFile* settings, std::shared_ptr<AudioTap> micTap = {},
            std::function<void (const juce::File&)> micHook = {});
    ~Window() override;

    std::function<void (bool)> onRecordingChanged;
    std::function<void()> onClosed;

    /** The panel, or null when the window has no content. */
    Panel* getPanel();

    void closeButtonPressed() override;

    /** The window's size, minimum size and place in a display's free area. */
    struct Placement
    {
        juce::Rectangle<int> bounds;
        int minWidth = 0, minHeight = 0;
    };

    static Placement placementFor (juce::Rectangle<int> userArea, bool displayFound);
};

} // namespace solmeastudio
