#pragma once

// What the stage notice says after the safety actions: a player presses PANIC or "Soltar notas" because something
// rings on, and wants to see at a glance what was cut, and that a latched sustain let go as well.

#include "app/QaMilliseconds.h"
#include "scenes/LiveSceneModel.h"

#include <juce_core/juce_core.h>

namespace belvarion::stagenotice
{

enum class SafetyAction
{
    panic,            // notes, pads and effects: the fixed button, Escape, a mapped control, the control surface
    panicKeepingPad,  // the performance panel's panic: its pad synthesizer keeps playing
    releaseNotes      // "Soltar notas": the notes only
};

/** The notice after the action; `sustainReleased` when the latched sustain was on and let go. */
juce::String safetyActionNotice (SafetyAction action, bool sustainReleased);

/** What "GRAVAR SOM ATUAL" did with scene `index`: recorded, with what sounds in it (the channels on and not muted,
    by what they play), or why not; `scenesProtected` when the scenes file may not be written. */
juce::String sceneRecordNotice (BelvarionLive::Resultado result, int index, const BelvarionLive::Cena& scene,
                                bool scenesProtected);

/** What "SALVAR DETALHES" could not do when the scenes file did not take the details of scene `index` (`scene` as it
    stays): which scene, why, and that it stays as it was. */
juce::String sceneDetailsNotSavedNotice (int index, const BelvarionLive::Cena& scene, bool scenesProtected);

/** What "TAP" could not do when the scenes file did not take the tempo `tappedBpm` for scene `index` (`scene` as it
    stays): which tempo and scene, why, and the tempo the scene keeps. */
juce::String tapTempoNotSavedNotice (int index, const BelvarionLive::Cena& scene, double tappedBpm, bool scenesProtected);

/** What a load from the session page ("CARREGAR CENA", "ANTERIOR", "PRÓXIMA") could not do when its recall of scene
    `index` was not saved: which scene, why (the page of the scene on air that could not be kept, when
    `onAirPageRefused`, else the scenes file) and what stays: the scene `onAir` (its record `onAirScene`) on air, or no
    scene on air with the loaded scene's sound playing. */
juce::String sceneNotLoadedNotice (int index, const BelvarionLive::Cena& scene, int onAir, const BelvarionLive::Cena& onAirScene,
                                   bool onAirPageRefused, bool scenesProtected);

/** What "PIANO SEGURO" did, for its notice. */
struct EmergencyPianoOutcome
{
    /** What plays on channel 1 now; empty when nothing could play. */
    juce::String sound;
    /** That sound is the built-in organ, for want of a piano. */
    bool organInstead = false;
    /** Pianos were installed (and so failed) when the organ stands in. */
    bool pianosInstalled = false;
    /** The SoundFont files of the folder, and how many the look reached before its time was up. */
    int soundFontFiles = 0, soundFontFilesLookedAt = 0;
    /** The pianos tried that did not load or gave no sound. */
    juce::StringArray pianosFailed;
    /** The other changes: channels (0-based) switched off, a solo taken away, the latched sustain let go, the
        global transpose and the engine's volume before (when they were changed), the master before and after in
        dB (when it was moved). */
    juce::Array<int> channelsOff;
    bool soloCleared = false, sustainReleased = false;
    int transposeWas = 0;
    int volumePercentWas = 100;
    bool masterMoved = false;
    float masterFromDb = 0.0f, masterToDb = 0.0f;
    /** The engine's own notice of the loads that failed (empty when none did). */
    juce::String failures;
};

/** "PIANO SEGURO: Grand XL no canal 1", or the organ that stands in and why ("nenhum piano instalado", "nenhum
    piano carregou (…)"; "nenhum piano encontrado" when the look at the SoundFonts ran out of time, which a line of
    its own then says), or that nothing can play; then on a line of its own every other change it made (the cut
    notes and pads always: it begins with a panic), and the engine's notice of what failed. */
juce::String emergencyPianoNotice (const EmergencyPianoOutcome& outcome);

/** "canal 2" or "canais 2, 5 e 9" (0-based channels). */
juce::String channelList (const juce::Array<int>& channels);

/** One side of a step of the scene history. */
struct SceneBankPoint
{
    const BelvarionLive::Banco& cenas;
    const BelvarionLive::Setlist& setlist;
    int cenaAtiva = -1;
};

/** What a step that puts a scene on air again brings on stage with it: the scene's recorded sound, the sound that
    played when its deletion emptied the desk, or — where that sound could not be kept — the scene as recorded. */
enum class SoundBack
{
    scenesOwn,
    whatWasSounding,
    asRecorded
};

/** What a step of the scene history changed, from the bank the player had to the one the step brought back:
    "DESFEITO: cena 3 \"Louvor\" de volta", "REFEITO: cena 3 esvaziada, setlist (2 → 3 itens)"; a scene going on
    air where its deleted sound could not be kept "… de volta e no ar, como foi gravada". */
juce::String sceneHistoryStepNotice (bool undo, const SceneBankPoint& from, const SceneBankPoint& to,
                                     SoundBack sound = SoundBack::scenesOwn);

/** The time a session import's notice (where the replaced session was kept) keeps back the notices that would
    cover it before the player could read it. Another notice shown over it meanwhile (the player has gone on) ends
    the wait at once: the import's notice is gone, so what comes next is said when it happens, and what the wait
    kept back is older than what covered it and is not said any more. Times on the millisecond counter. Message
    thread. */
class ImportNoticeHold
{
public:
    /** How long the hold lasts for an import's notice that shows `noticeMs`: that long, or in self-test mode
        (`selfTest`) the whole milliseconds of a "BELVARION_QA_IMPORT_NOTICE_HOLD_MS" value (`qaMilliseconds`) from
        500 up to `noticeMs` (tests of what follows the notice rather than of how long it shows). Pure. */
    static int lengthMs (int noticeMs, bool selfTest, const juce::String& qaMilliseconds)
    {
        return selfTest ? belvarion::qa::millisecondsWithin (qaMilliseconds, 500, noticeMs) : noticeMs;
    }

    /** The import's notice shows until `untilMs`. */
    void begin (juce::uint32 untilMs) noexcept { until = untilMs; }

    /** Notices wait at `nowMs`. */
    bool holds (juce::uint32 nowMs) const noexcept { return nowMs < until; }

    /** How long a notice given at `nowMs` waits. */
    int remainingMs (juce::uint32 nowMs) const noexcept { return holds (nowMs) ? (int) (until - nowMs) : 0; }

    /** What a notice kept back at this moment hands to `release` when its wait is over. */
    int turn() const noexcept { return coveredCount; }

    /** A notice shows at `nowMs`: while the wait lasts, it ends it and drops what the wait kept back. */
    void covered (juce::uint32 nowMs) noexcept
    {
        if (holds (nowMs))
        {
            until = 0;
            ++coveredCount;
        }
    }

    /** The wait of a notice kept back at `keptAt` is over: true when nothing covered the import's notice since,
        and it may show (which does not drop the others kept back with it). */
    bool release (int keptAt) noexcept
    {
        if (keptAt != coveredCount)
            return false;

        until = 0;
        return true;
    }

private:
    juce::uint32 until = 0;
    int coveredCount = 0;
};

} // namespace belvarion::stagenotice
