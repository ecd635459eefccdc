#pragma once

#include "services/LibraryInstaller.h"
#include "services/LibraryPack.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <optional>

/** The content of the start-up window: the check in progress, the ready note, the first-run offer of the starter
    library (download with progress and cancel, retry when the service was out of reach, or open without
    downloading) and the install failures. Message thread only.

    Every deferred action (button actions, timers, installer callbacks) holds a weak reference to the panel and does
    nothing once the panel is gone. */
class StartupPanel : public juce::Component
{
public:
    /** One running library install, as the panel sees it. The product's is the library installer's thread; tests
        put a fake in its place. Destroying it stops it. */
    class Install
    {
    public:
        virtual ~Install() = default;
        virtual void start() = 0;
        /** Asks the install to stop safely; its completion still arrives (a failure). */
        virtual void cancel() = 0;
    };

    using ProgressCallback = BelvarionServices::LibraryInstaller::ProgressCallback;
    using CompletionCallback = BelvarionServices::LibraryInstaller::CompletionCallback;
    /** Makes an unstarted install of a copy of the pack; both callbacks must arrive on the message thread. */
    using InstallFactory = std::function<std::unique_ptr<Install> (const BelvarionServices::LibraryPack&,
                                                                  ProgressCallback, CompletionCallback)>;

    /** The screen-saver switch (the product's is the desktop's). */
    struct ScreenSaverSwitch
    {
        std::function<bool()> isEnabled;
        std::function<void (bool)> setEnabled;
    };

    explicit StartupPanel (juce::Image logo);
    ~StartupPanel() override;

    /** Set by the application: opens the workstation. */
    std::function<void()> onContinue;
    /** Set by the application: runs the start-up check again. */
    std::function<void()> onRetry;

    void showChecking();
    void showReady();
    /** The first-run offer; `catalogueOnline` is true only for a catalogue fetched live in this check. */
    void showStarterChoice (const std::optional<BelvarionServices::LibraryPack>& pack, bool catalogueOnline);
    /** Starts (or, after a failure, resumes) the install of the offered pack; nothing when one runs. */
    void beginStarterDownload();
    /** Asks the running install to stop; only the first request of an install counts. */
    void requestStarterCancel();

    /** "pad-continuo", "pad-continuos", "dezav-offline" or "dezav-offline-v1", in any letter case. */
    static bool isLightStarterPackId (const juce::String& id);

    void paint (juce::Graphics&) override;
    void resized() override;

    // Seams for tests; call before the first install.
    void setInstallFactory (InstallFactory factory);
    void setScreenSaverSwitch (ScreenSaverSwitch screenSaver);

    // What the panel shows, for tests and the window.
    const juce::String& getHeaderText() const noexcept { return headerText; }
    const juce::String& getTitleText() const noexcept { return titleText; }
    const juce::String& getBodyText() const noexcept { return bodyText; }
    const juce::String& getNoteText() const noexcept { return noteText; }
    float getProgress() const noexcept { return progress; }
    juce::TextButton& getPrimaryButton() noexcept { return primaryButton; }
    juce::TextButton& getSecondaryButton() noexcept { return secondaryButton; }
    const std::optional<BelvarionServices::LibraryPack>& getStarterPack() const noexcept { return starterPack; }
    bool isInstalling() const noexcept { return installer != nullptr; }
    bool isCancelRequested() const noexcept { return cancelRequested; }
    bool isScreenSaverSuspended() const noexcept { return screenSaverSuspended; }

    /** Where the buttons go in a panel of the given bounds (a hidden button gets empty bounds). */
    struct ButtonLayout
    {
        juce::Rectangle<int> primary, secondary;
    };
    static ButtonLayout layoutButtons (juce::Rectangle<int> bounds, bool primaryShown, bool secondaryShown);

    /** The painted boxes of a panel of the given bounds. */
    struct PaintLayout
    {
        bool compact = false;
        juce::Rectangle<float> card, inner, headerRow, logoEllipse, headerText, track;
        juce::Rectangle<int> titleBox, bodyBox, noteBox;
        float titleFontHeight = 0, bodyFontHeight = 0;
        int bodyMaxLines = 0;
        float bodySqueeze = 1.0f;
    };
    static PaintLayout layoutPaint (juce::Rectangle<float> bounds, bool withLogo);

private:
    void setButton (juce::TextButton& button, const juce::String& text, bool enabled, std::function<void()> action);
    void hideButton (juce::TextButton& button);
    void stateChanged();
    void showInstallFailed (const juce::String& message);
    void installFinished (int run, const juce::Result& result);
    void recordChoiceAndContinue();
    void continueAfter (int delayMs);
    void suspendScreenSaver();
    void restoreScreenSaver();

    juce::Image logo;
    juce::TextButton primaryButton, secondaryButton;
    juce::String headerText, titleText, bodyText, noteText;
    float progress = -1.0f;
    std::optional<BelvarionServices::LibraryPack> starterPack;
    bool lightPack = false;
    std::unique_ptr<Install> installer;
    int installRun = 0; // callbacks of an earlier install are recognised and ignored
    bool cancelRequested = false;
    bool screenSaverSuspended = false;
    bool screenSaverWasEnabled = true;
    InstallFactory installFactory;
    ScreenSaverSwitch screenSaver;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StartupPanel)
};
