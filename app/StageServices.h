#pragma once

#include "app/StemPlayer.h"
#include "engine/content/LibraryJobPool.h"
#include "ui/stage/AutoPatchDialog.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace belvarion::stage
{

/** The stage test's notice stands this long on screen before its tone sounds. */
constexpr int stageToneDelayMs = 800;

/** What the player answers when stems are already playing and "PLAYBACK" is pressed. */
enum class PlaybackAction { cancel, replace, stop };

/** The state of the main window's stage actions ("PIANO SEGURO", "TESTE DE PALCO", "AUTO PATCH WORSHIP" and stem
    playback): the questions they ask the player, the stem player, and the window's own dialogs while they are
    open. Each question is a replaceable hook that gets a callback for the answer; an empty hook asks with the
    window's own dialog. Not calling the callback is the same as cancelling. Message thread. */
struct StageServices
{
    explicit StageServices (BelvarionPlaybackEngine& playback) : stems (playback) {}

    /** The auto patch's choice of instruments; an answer with nothing chosen is a cancel. */
    std::function<void (const PatchOffer& offer, std::function<void (PatchChoice)> answer)> askAutoPatch;
    /** The stem files, at most `maximum` of them are used; an empty answer is a cancel. */
    std::function<void (int maximum, std::function<void (juce::Array<juce::File>)> answer)> chooseStemFiles;
    /** Stems are playing: replace them, stop them, or leave them. */
    std::function<void (std::function<void (PlaybackAction)> answer)> askPlaybackAction;
    /** Shows the stage test's report (title, text). */
    std::function<void (const juce::String& title, const juce::String& text)> showReport;
    /** A question before something is replaced or deleted (title, text, confirm and cancel buttons); the answer is
        true for the confirm button. The scenes' questions ("APAGAR", "GRAVAR SOM ATUAL" over a filled scene) come
        here. */
    std::function<void (const juce::String& title, const juce::String& text, const juce::String& confirm,
                        const juce::String& cancel, std::function<void (bool)> answer)> askConfirmation;

    StemPlayer stems;

    /** The window's auto patch dialog while it is open. */
    std::unique_ptr<AutoPatchDialog> autoPatchDialog;
    /** The window's stem file chooser while it is open. */
    std::unique_ptr<juce::FileChooser> stemChooser;
    /** Raised by every stage test; a report is shown only for the newest. */
    int diagnosticGeneration = 0;
    /** Raised by every auto patch; only the newest one waits for its loads and finishes. */
    int autoPatchGeneration = 0;
    /** Raised by every emergency piano; only the newest one waits for its load and finishes. */
    int emergencyPianoGeneration = 0;
    /** The stage tools still trying sounds in layers: while any is, the failures of their loads wait for the tool's
        own notice (which tells them with its result) instead of a notice of their own that the result would cover.
        Shared with the tools' timers, which hold one count each. */
    std::shared_ptr<int> toolsTryingSounds = std::make_shared<int> (0);
    /** The last stage test's report text. */
    juce::String lastReport;

    /** Where the stage tools' looks at the SoundFonts read the files' headers, off the message thread; made at the
        first look. Its own threads, so that a look never waits behind the engine's loads. */
    VedizurLibraryPool& soundFontLooks()
    {
        if (soundFontLookPool == nullptr)
            soundFontLookPool = std::make_unique<VedizurLibraryPool> (2, "Belvarion look");

        return *soundFontLookPool;
    }

private:
    std::unique_ptr<VedizurLibraryPool> soundFontLookPool;
};

} // namespace belvarion::stage
