/*
 * Words the notices a player reads after a safety action or after a scene was recorded, refused or
 * stepped through history. Each function builds its text from its arguments alone and changes
 * nothing, so the caller must pass the outcome as it stands after the action. The scene notices
 * share one label helper, which keeps a scene named the same way in all of them, and most refusals
 * take their reason from the scene model.
 */
#include "app/StageNotices.h"
#include "ui/stage/AutoPatchDialog.h"

#include <array>
#include <cmath>

namespace belvarion::stagenotice
{

juce::String safetyActionNotice (SafetyAction action, bool sustainReleased)
{
    juce::String text;

    switch (action)
    {
        case SafetyAction::panic:           text = juce::String::fromUTF8 ("PANIC: notas, pads e efeitos cortados"); break;
        case SafetyAction::panicKeepingPad: text = juce::String::fromUTF8 ("PANIC: notas, Pad contínuo e efeitos cortados"); break;
        case SafetyAction::releaseNotes:    text = juce::String::fromUTF8 ("Notas soltas; Pad e efeitos seguem tocando"); break;
    }

    // Added whatever the action was, since the latched sustain is reported separately from it.
    if (sustainReleased)
        text << juce::String::fromUTF8 (" • sustain preso solto");

    return text;
}

//==============================================================================
namespace
{
    juce::String noticeUtf8 (const char* text) { return juce::String::fromUTF8 (text); }

    /** "cena 3" or "cena 3 \"Louvor\"". */
    juce::String sceneLabel (int index, const BelvarionLive::Cena& scene)
    {
        // Indexes are 0-based in the code and 1-based for the player: index 2 is "cena 3".
        auto label = "cena " + juce::String (index + 1);

        // An empty scene is labelled by number alone, even if its record still holds a name.
        if (scene.filled && scene.name.trim().isNotEmpty())
            label << " \"" << scene.name.trim() << "\"";

        return label;
    }

    // Compares only the fields told to the player as "detalhes". The history notice uses it to
    // tell an edit of these from a change in the scene's other settings, so a new detail field
    // belongs here too.
    bool sameDetails (const BelvarionLive::Cena& a, const BelvarionLive::Cena& b)
    {
        return a.name == b.name && a.song == b.song && a.key == b.key && a.meter == b.meter && a.section == b.section
               && a.bpm == b.bpm && a.duration == b.duration && a.transition == b.transition;
    }
}

juce::String channelList (const juce::Array<int>& channels)
{
    juce::StringArray numbers;

    for (auto c : channels)
        numbers.add (juce::String (c + 1));

    // Covers a single channel; an empty list would give "canal " with no number, so callers check
    // for that first.
    if (numbers.size() <= 1)
        return "canal " + numbers.joinIntoString ({});

    // The last number is joined with "e": channels 1, 4 and 8 give "2, 5" from the first two, then
    // " e 9".
    return "canais " + numbers.joinIntoString (", ", 0, numbers.size() - 1) + " e " + numbers[numbers.size() - 1];
}

juce::String emergencyPianoNotice (const EmergencyPianoOutcome& o)
{
    juce::String text ("PIANO SEGURO: ");
    // What the look did not reach may hold a piano: none is called missing then, only not found.
    const auto leftOut = belvarion::stage::soundFontsLeftOutNote (o.soundFontFilesLookedAt, o.soundFontFiles);

    // The order matters: an empty `sound` is handled before anything names it, and
    // `pianosInstalled` only has meaning once the organ is known to stand in.
    if (o.sound.isEmpty())
        text << noticeUtf8 ("nada pode tocar — nenhum piano ou órgão carregou");
    else if (! o.organInstead)
        text << o.sound << " no canal 1";
    else if (! o.pianosInstalled)
        text << noticeUtf8 (leftOut.isEmpty() ? "nenhum piano instalado — órgão " : "nenhum piano encontrado — órgão ")
             << o.sound << " no canal 1";
    else
        text << "nenhum piano carregou (" << o.pianosFailed.joinIntoString (", ") << noticeUtf8 (") — órgão ") << o.sound
             << " no canal 1";

    if (leftOut.isNotEmpty())
        text << "\n" << leftOut;

    // The changes are listed only when something plays. With no sound, the notice keeps to the
    // failure and its causes.
    if (o.sound.isNotEmpty())
    {
        juce::StringArray changes;
        // Added unconditionally, so the "Também" line below is never left without an entry.
        changes.add (noticeUtf8 ("notas, pads e efeitos cortados"));

        if (! o.channelsOff.isEmpty())
            changes.add (channelList (o.channelsOff) + (o.channelsOff.size() == 1 ? " desligado" : " desligados"));

        if (o.soloCleared)
            changes.add ("solo desfeito");

        if (o.sustainReleased)
            changes.add ("sustain solto");

        // 0 means the transpose was not changed. juce::String writes no plus sign, so 3 gets one
        // here and reads "+3".
        if (o.transposeWas != 0)
            changes.add (noticeUtf8 ("transposição de ") + (o.transposeWas > 0 ? "+" : "") + juce::String (o.transposeWas) + " para 0");

        // 100 stands for a volume that was left alone, which is also the struct's default.
        if (o.volumePercentWas != 100)
            changes.add ("volume do motor de " + juce::String (o.volumePercentWas) + "% para 100%");

        // Both ends are rounded to whole dB: -6.4 is shown as "−6".
        if (o.masterMoved)
            changes.add ("master de " + juce::String ((int) std::lround (o.masterFromDb)).replace ("-", noticeUtf8 ("−")) + " para "
                         + juce::String ((int) std::lround (o.masterToDb)).replace ("-", noticeUtf8 ("−")) + " dB");

        text << noticeUtf8 ("\nTambém: ") << changes.joinIntoString (noticeUtf8 (" · "));
    }

    if (o.failures.isNotEmpty())
        text << "\n" << o.failures;

    return text;
}

juce::String sceneRecordNotice (BelvarionLive::Resultado result, int index, const BelvarionLive::Cena& scene,
                                bool scenesProtected)
{
    using BelvarionLive::Resultado;
    const auto head = noticeUtf8 ("GRAVAR SOM ATUAL: ") + sceneLabel (index, scene);

    switch (result)
    {
        case Resultado::Ok:
        {
            juce::StringArray sounds;

            // Only channels that are on, not muted and playing a named timbre are listed. Two
            // channels with the same timbre name it once.
            for (const auto& layer : scene.camadas)
                if (layer.on && ! layer.mute && layer.timbre.trim().isNotEmpty())
                    sounds.addIfNotAlreadyThere (layer.timbre.trim());

            if (sounds.isEmpty())
                return head + noticeUtf8 (" gravada — nenhum canal com som ligado");

            // Limits the length of the notice: six different sounds give the first four and " e
            // mais 2".
            constexpr int named = 4;
            auto list = sounds.joinIntoString (" + ", 0, named);

            if (sounds.size() > named)
                list << " e mais " << (sounds.size() - named);

            return head + noticeUtf8 (" gravada — ") + list;
        }

        case Resultado::Carregando:
            return head + noticeUtf8 (" não gravada — um timbre ainda está carregando; toque de novo em instantes");

        case Resultado::MotorIndisponivel:
            return head + noticeUtf8 (" não gravada — nenhum motor de timbres pronto");

        // A protected file is named as the reason before a sound that could not be kept.
        case Resultado::NaoGravou:
            return head + (scenesProtected
                               ? noticeUtf8 (" não gravada — o arquivo de cenas está protegido (versão mais nova ou danificado)")
                               : noticeUtf8 (" não gravada — o som não pôde ser guardado (disco ou ajustes de um plugin); "
                                             "a cena ficou como estava"));

        // These results have no reason of their own here and take the plain refusal below. They
        // are listed instead of a default, so a compiler that checks enum switches can point out a
        // result added later.
        case Resultado::Vazia:
        case Resultado::PaginaAusente:
            break;
    }

    return head + noticeUtf8 (" não gravada");
}

juce::String sceneDetailsNotSavedNotice (int index, const BelvarionLive::Cena& scene, bool scenesProtected)
{
    return noticeUtf8 ("SALVAR DETALHES: detalhes da ") + sceneLabel (index, scene) + noticeUtf8 (" não gravados — ")
           + BelvarionLive::motivoDoArquivoNaoGravado (scenesProtected) + noticeUtf8 ("; a cena ficou como estava");
}

juce::String sceneNotLoadedNotice (int index, const BelvarionLive::Cena& scene, int onAir, const BelvarionLive::Cena& onAirScene,
                                   bool onAirPageRefused, bool scenesProtected)
{
    const auto label = sceneLabel (index, scene);
    // The label begins the sentence here, so its first letter is raised: "cena 3" becomes "Cena
    // 3".
    const auto head = label.substring (0, 1).toUpperCase() + label.substring (1);
    // An `onAir` of -1, or any other index outside the bank, means that no scene is on air and
    // leads to the last return.
    const bool stillOnAir = juce::isPositiveAndBelow (onAir, BelvarionLive::numCenas);
    // A protected file outranks the refused page: with both flags set, the player is told about
    // the file.
    const auto why = onAirPageRefused && ! scenesProtected
                         ? noticeUtf8 ("o som da cena no ar não pôde ser guardado (disco ou ajustes de um plugin)")
                         : BelvarionLive::motivoDoArquivoNaoGravado (scenesProtected);

    // The scene on air asked for again sounds as recorded once more, though the file did not take it.
    if (stillOnAir && onAir == index)
        return head + noticeUtf8 (" recarregada sem gravar — ") + why + noticeUtf8 ("; ela continua no ar");

    if (stillOnAir)
        return head + noticeUtf8 (" não carregada — ") + why + noticeUtf8 ("; a ") + sceneLabel (onAir, onAirScene)
               + noticeUtf8 (" continua no ar");

    // Reached only with no scene on air: the loaded sound plays, but the scene is not marked as
    // active.
    return head + noticeUtf8 (" não ficou no ar — ") + why + noticeUtf8 ("; o som dela toca, mas nenhuma cena está no ar");
}

juce::String tapTempoNotSavedNotice (int index, const BelvarionLive::Cena& scene, double tappedBpm, bool scenesProtected)
{
    // Tempos are shown as whole numbers, so a tapped 92.6 reads "93 BPM".
    const auto bpm = [] (double value) { return juce::String ((int) std::lround (value)) + " BPM"; };
    return noticeUtf8 ("TAP: andamento de ") + bpm (tappedBpm) + " da " + sceneLabel (index, scene)
           + noticeUtf8 (" não gravado — ") + BelvarionLive::motivoDoArquivoNaoGravado (scenesProtected)
           + "; a cena continua em " + bpm (scene.bpm);
}

juce::String sceneHistoryStepNotice (bool undo, const SceneBankPoint& from, const SceneBankPoint& to, SoundBack sound)
{
    juce::StringArray changes;
    // The entry of each scene that changed, so that the scene going on air is said with it.
    std::array<int, BelvarionLive::numCenas> entryOfScene;
    entryOfScene.fill (-1);

    // Each scene adds at most one entry, from the first test that matches: emptied, back, other
    // sound, other details, other settings. A scene whose sound and details both changed is
    // therefore reported by its sound alone.
    for (int i = 0; i < BelvarionLive::numCenas; ++i)
    {
        const auto& was = from.cenas[(size_t) i];
        const auto& now = to.cenas[(size_t) i];

        const int before = changes.size();

        // Labelled from the earlier record, because the emptied one would give only the number.
        if (was.filled && ! now.filled)
            changes.add (sceneLabel (i, was) + noticeUtf8 (" esvaziada"));
        else if (! was.filled && now.filled)
            changes.add (sceneLabel (i, now) + noticeUtf8 (" de volta"));
        else if (now.filled && ! was.idDeEstadoDoMotor.equalsIgnoreCase (now.idDeEstadoDoMotor))
            changes.add (sceneLabel (i, now) + noticeUtf8 (undo ? " com o som de antes" : " com o som gravado depois"));
        else if (! BelvarionLive::mesmaCena (was, now) && ! sameDetails (was, now))
            changes.add (noticeUtf8 ("detalhes da ") + sceneLabel (i, now));
        else if (! BelvarionLive::mesmaCena (was, now))
            changes.add (sceneLabel (i, now) + noticeUtf8 (undo ? " com os ajustes de antes" : " com os ajustes de depois"));

        // Keeps the position of this scene's entry. It stays valid because later steps append to
        // the list or replace an entry in place.
        if (changes.size() > before)
            entryOfScene[(size_t) i] = before;
    }

    if (! BelvarionLive::mesmaSetlist (from.setlist, to.setlist))
    {
        if (from.setlist.name != to.setlist.name)
            changes.add (noticeUtf8 ("nome da setlist \"") + to.setlist.name + "\"");

        // The order is mentioned only when name and size are both unchanged; a change of either
        // already tells the player that the setlist differs. Going from 2 to 3 items reads
        // "setlist (2 → 3 itens)".
        if (from.setlist.size != to.setlist.size)
            changes.add (noticeUtf8 ("setlist (") + juce::String (from.setlist.size) + noticeUtf8 (" → ")
                         + juce::String (to.setlist.size) + (to.setlist.size == 1 ? " item)" : " itens)"));
        else if (from.setlist.name == to.setlist.name)
            changes.add (noticeUtf8 ("ordem da setlist"));
    }

    if (from.cenaAtiva != to.cenaAtiva)
    {
        // A scene already listed gets " e no ar" added to its entry, as in "cena 3 de volta e no
        // ar"; one that did not change itself gets an entry of its own.
        if (! juce::isPositiveAndBelow (to.cenaAtiva, BelvarionLive::numCenas))
            changes.add (noticeUtf8 ("nenhuma cena no ar"));
        else if (const int entry = entryOfScene[(size_t) to.cenaAtiva]; entry >= 0)
            changes.set (entry, changes[entry] + noticeUtf8 (" e no ar"));
        else
            changes.add (noticeUtf8 ("no ar: ") + sceneLabel (to.cenaAtiva, to.cenas[(size_t) to.cenaAtiva]));

        // The scene on air back without the sound its deletion took: it sounds as it was recorded.
        if (juce::isPositiveAndBelow (to.cenaAtiva, BelvarionLive::numCenas) && sound == SoundBack::asRecorded)
            changes.add (noticeUtf8 ("como foi gravada"));
    }

    const auto head = juce::String (undo ? "DESFEITO: " : "REFEITO: ");
    return head + (changes.isEmpty() ? noticeUtf8 ("nada mudou nas cenas nem na setlist") : changes.joinIntoString (", "));
}

} // namespace belvarion::stagenotice
