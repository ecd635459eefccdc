#pragma once

#include "engine/state/KeyboardResponseBox.h"
#include "ui/audio/AudioPageHost.h"
#include "ui/audio/GuardedAudioDeviceSelector.h"
#include "ui/audio/MidiInputSwitches.h"
#include "audio/host/StatusLogLines.h"

#include <array>
#include <memory>

namespace belvarion::audiopage
{

/** The "Áudio e MIDI" page: a full-window overlay where the player sets the equipment up before a service — the
    output device and its buffer (the framework's selector, restyled and guarded), the MIDI keyboards, the optional
    audio input with its level, the Launchkey mapping, the sustain pedal's polarity, the keyboard response and a
    restart of the driver. Three cards side by side from 980 px of width, one column below.

    The main component creates it and deletes it to close it; the page reaches the main component only through
    `AudioPageHost` while a safe pointer to it is set, and never deletes itself inside its own handlers (closing,
    the curve editor's close and the restart are posted). Every 700 ms it restyles the framework's controls (which
    the framework rebuilds on each device change), re-places the buffer buttons, mirrors the MIDI inputs, the
    input list and the device state, and writes its "AUDIO_DIALOG" line when the setup changed.

    While open it follows the device manager, whatever changed it (a device found later, opened, closed, failed,
    restarted, a server that went away and came back): after each change the device manager tells, the framework's
    selector has rebuilt its lists, and the page gives them its words and brings its cards up to date at once; a
    change the device manager made without telling (a device that had already stopped, closed by the device watch)
    is found by the refresh, which builds the selector anew. That rebuild waits while the player is choosing in it
    (a list open, a button held), and focus that was in it comes back to the page. A device found while the page is
    open is not opened under the player's hand: while no device is open and a driver offers an output, the footer
    says so and that the restart opens it (the device watch opens it once the page has closed). Message thread. */
class AudioSettingsHolder : public juce::Component,
                            public juce::Timer,
                            public juce::Button::Listener,
                            private juce::ChangeListener,
                            private juce::AsyncUpdater
{
public:
    static constexpr int headerHeight = 84;
    static constexpr int wideLayoutWidth = 980;

    AudioSettingsHolder (juce::Component& ownerComponent, AudioPageHost& host);
    ~AudioSettingsHolder() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void buttonClicked (juce::Button*) override;
    void timerCallback() override;

    /** Restyles (and relabels) the framework's controls inside a component tree; the driver, output and rate boxes
        take the IDs "audioDriver", "audioOutput" and "audioRate". */
    static void restyleSelector (juce::Component& root);
    /** Brings the MIDI switches, the buffer buttons, the input list and the status chip up to date. */
    void syncDesktopCards();
    /** Applies the input device chosen in `inputCombo`. */
    void chooseInputDevice();

    /** A caption or hint that `paint` draws. */
    struct PaintedText
    {
        juce::Rectangle<int> area;
        juce::String text;
        bool secondary = false;
    };

    // Read by the tests and the window checks.
    juce::Rectangle<int> getPanelArea() const noexcept { return panelArea; }
    const std::array<juce::Rectangle<int>, 3>& getCardAreas() const noexcept { return cardAreas; }
    juce::Rectangle<int> getStatusChipArea() const noexcept { return statusChipArea; }
    juce::Rectangle<int> getFooterArea() const noexcept { return footerArea; }
    const std::vector<PaintedText>& getPaintedTexts() const noexcept { return paintedTexts; }
    bool isDeviceOpen() const noexcept { return deviceOpen; }
    /** Why there is no audio, shown in the footer while no device is open; empty otherwise. */
    const juce::String& getFailureText() const noexcept { return failureText; }
    /** While no device is open and a driver offers an output: that the output is there and the restart opens it,
        shown in the footer (in the failure's place); empty otherwise. */
    const juce::String& getOfferText() const noexcept { return offerText; }
    /** What the page says of an output offered while no device is open. Pure. */
    static juce::String offerTextFor (const audiohost::AudioDeviceHost::OfferedOutput& offered);
    /** Where the footer's hint, or the offer or the failure in its place, is drawn. */
    juce::Rectangle<int> getFooterHintArea() const noexcept { return footerHintArea; }
    /** The status chip's words: "Pronto para tocar", "Falha de áudio" or "Sem áudio". */
    juce::String statusChipText() const;
    const juce::StringArray& getInputDeviceNames() const noexcept { return inputDeviceNames; }
    juce::Component* getCurvePanel() const noexcept { return curvePanel.get(); }

    /** The framework's selector; a refresh may replace it (see the class), so hold it no longer than a refresh. */
    GuardedAudioDeviceSelector& getSelector() noexcept { return *selector; }
    juce::Viewport& getSelectorViewport() noexcept { return selectorViewport; }
    juce::TextButton& getRestartButton() noexcept { return restartButton; }
    juce::TextButton& getCloseButton() noexcept { return closeButton; }
    juce::TextButton& getDoneButton() noexcept { return doneButton; }
    juce::ToggleButton& getLaunchkeyToggle() noexcept { return launchkeyToggle; }
    juce::ToggleButton& getInvertSustainToggle() noexcept { return invertSustainToggle; }
    juce::Label& getKeyResponseLabel() noexcept { return keyResponseLabel; }
    juce::ComboBox& getKeyResponseCombo() noexcept { return keyResponseCombo; }
    juce::TextButton& getEditCurveButton() noexcept { return editCurveButton; }
    BufferSizeButtons& getBufferButtons() noexcept { return bufferButtons; }
    MidiInputSwitches& getMidiSwitches() noexcept { return midiSwitches; }
    juce::Viewport& getMidiViewport() noexcept { return midiViewport; }
    juce::ComboBox& getInputCombo() noexcept { return inputCombo; }
    InputLevelBar& getInputLevelBar() noexcept { return inputLevelBar; }

private:
    /** The host while the main component lives, else null. */
    AudioPageHost* host() const noexcept { return owner != nullptr ? hostRef : nullptr; }
    void requestClose();
    void openCurveEditor();
    void restartAudio();
    void layoutNarrow (juce::Rectangle<int> column);
    void layoutWide (int cx, int top, int contentHeight);
    void placeMidiList (juce::Rectangle<int> area);
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void handleAsyncUpdate() override;
    /** A selector over the device manager, guarded, restyled and shown in its viewport. */
    std::unique_ptr<GuardedAudioDeviceSelector> makeSelector();
    /** Builds the selector anew when the device manager holds what its lists do not show, unless the player is
        choosing in it. */
    void followDeviceManager();
    /** A list of the selector is open or a press is held on it. */
    bool playerChoosingInSelector() const;
    void paintCard (juce::Graphics&, int index, juce::Rectangle<int> card, const juce::String& title);

    juce::Component::SafePointer<juce::Component> owner;
    AudioPageHost* hostRef;
    juce::AudioDeviceManager& deviceManager;
    std::function<void()> outputTestAction;
    std::unique_ptr<GuardedAudioDeviceSelector> selector;
    /** What the device manager held (its driver, that driver's outputs, the device and its rate, buffer and
        channels) when the selector last showed it. */
    juce::String stateShown;
    juce::Viewport selectorViewport;
    SymbolTextButton restartButton;
    juce::TextButton closeButton;
    juce::ToggleButton launchkeyToggle;
    juce::ToggleButton invertSustainToggle;
    juce::Label keyResponseLabel;
    juce::ComboBox keyResponseCombo;
    juce::TextButton editCurveButton;
    std::unique_ptr<VedizurProcessor::KeyboardResponseBox> keyResponseBox;
    std::vector<PaintedText> paintedTexts;
    std::array<juce::Rectangle<int>, 3> cardAreas;
    juce::Rectangle<int> statusChipArea;
    juce::Rectangle<int> footerArea;
    BufferSizeButtons bufferButtons;
    MidiInputSwitches midiSwitches;
    juce::Viewport midiViewport;
    juce::ComboBox inputCombo;
    juce::StringArray inputDeviceNames;
    InputLevelBar inputLevelBar;
    juce::TextButton doneButton;
    bool deviceOpen = false;
    juce::String failureText;
    juce::String offerText;
    juce::Rectangle<int> footerHintArea;
    std::unique_ptr<juce::Component> curvePanel;

    juce::Rectangle<int> panelArea;
    audiohost::ChangeOnlyLogLine dialogLine;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioSettingsHolder)
};

} // namespace belvarion::audiopage
