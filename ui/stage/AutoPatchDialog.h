#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>

namespace belvarion::stage
{

/** The instruments a quick worship setup is built from, in the order they take the layers. */
enum class PatchInstrument { piano = 0, pad, strings, organ };
constexpr int numPatchInstruments = 4;

/** "Piano", "Pad", "Strings", "Órgão". */
juce::String patchInstrumentLabel (PatchInstrument instrument);

/** "Só 1200 de 3000 SoundFonts puderam ser examinados a tempo" after a look at the SoundFonts folder that ran out
    of time before its last file; empty when every file was looked at. Pure. */
juce::String soundFontsLeftOutNote (int lookedAt, int files);

/** What the installed sounds offer for each instrument: whether one is there and, when it is, the sound's name
    (shown beside the instrument). */
struct PatchOffer
{
    std::array<bool, numPatchInstruments> available {};
    std::array<juce::String, numPatchInstruments> soundName;
    /** The sample catalogue is still being read: what it will add is not known yet. */
    bool catalogueLoading = false;
    /** The SoundFont files of the folder, and how many were looked at: fewer when the look ran out of time, and
        then what was not found may still be installed. */
    int soundFontFiles = 0, soundFontFilesLookedAt = 0;

    bool any() const noexcept;
};

/** The instruments the player ticked. */
struct PatchChoice
{
    std::array<bool, numPatchInstruments> chosen {};

    bool any() const noexcept;
};

/** The "AUTO PATCH WORSHIP" dialog: a dimmed backdrop over the window with a card of four tick boxes (piano, pad,
    strings, organ), each naming the installed sound it would use or marked as not installed (and then disabled;
    "não encontrado", with a note of how many SoundFonts were looked at, when the look ran out of time),
    and "MONTAR" and "Cancelar". The available instruments start ticked; "MONTAR" needs at least one. A click outside
    the card cancels. The dialog only reports the answer; its owner removes it (posting the deletion), so it is
    never deleted inside its own handler. Message thread. */
class AutoPatchDialog : public juce::Component
{
public:
    explicit AutoPatchDialog (const PatchOffer& offer);

    /** "MONTAR" with the ticked instruments. */
    std::function<void (PatchChoice)> onBuild;
    /** "Cancelar", or a click outside the card. */
    std::function<void()> onCancel;

    juce::ToggleButton& tickBox (PatchInstrument instrument) noexcept { return boxes[(size_t) instrument]; }
    juce::TextButton& getBuildButton() noexcept { return buildButton; }
    juce::TextButton& getCancelButton() noexcept { return cancelButton; }
    juce::Rectangle<int> getCardBounds() const noexcept { return card; }
    PatchChoice currentChoice() const;

    void paint (juce::Graphics&) override;
    void resized() override;
    /** It covers its parent whole, also after the window changed size. */
    void parentSizeChanged() override;
    void mouseUp (const juce::MouseEvent&) override;

private:
    void updateBuildButton();

    PatchOffer offer;
    std::array<juce::ToggleButton, numPatchInstruments> boxes;
    juce::TextButton buildButton { "MONTAR" }, cancelButton { "Cancelar" };
    /** The notes under the tick boxes, one line each: the catalogue still loading, the SoundFonts left out. */
    juce::StringArray notes;
    juce::Rectangle<int> card, titleArea, noteArea;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AutoPatchDialog)
};

} // namespace belvarion::stage
