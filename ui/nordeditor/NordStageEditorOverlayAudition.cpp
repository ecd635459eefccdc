// "▶ Ouvir": the preview of the Nord sound the effect target's layer plays, through the engine's preview player, and
// the overlay's short notice that says what plays, or why nothing can.

#include "ui/nordeditor/NordStageEditorOverlay.h"

#include "engine/realtime/TimbreAudition.h"

namespace belvarion::nord
{

namespace
{
    juce::String auditionText (const char* utf8) { return juce::String::fromUTF8 (utf8); }
}

template <typename E>
void NordStageEditorOverlay<E>::showOverlayNotice (const juce::String& text)
{
    juce::Logger::writeToLog ("NORD_OUVIR: " + text);
    const auto below = getLocalBounds().withTrimmedTop (juce::jmax (0, headerArea.getBottom()) + 8);
    auditionNotice.show (text, below, juce::jlimit (0.6f, 1.0f, (float) getWidth() / 1280.0f));
}

template <typename E>
void NordStageEditorOverlay<E>::auditionLoadedSound()
{
    if (detached)
        return;

    // The layer of the effect target's section and sub-layer, else the channel; a program session without a file
    // on that layer previews the program it came from.
    const auto target = currentFxTargetSecAndSub();
    int layer = processor.resolveStandaloneNordSectionChannel (channel, target.first, target.second);

    if (layer < 0)
        layer = channel;

    juce::File file;
    juce::String entry;

    if (const auto [path, subpath] = channelNordSource (layer); juce::File::isAbsolutePath (path))
    {
        file = juce::File (path);
        entry = subpath;
    }
    else if (hasProgramSession())
    {
        std::tie (file, entry) = activeProgramSource();
    }

    auto* player = processor.timbreAudition();
    juce::String why;

    if (file == juce::File())
        why = auditionText ("Nenhum som Nord carregado nesta camada. Escolha um no Catálogo Nord ou em Importar… para ouvir a prévia.");
    else if (! file.existsAsFile())
        why = auditionText ("O arquivo deste som Nord não foi encontrado: ") + file.getFileName();
    else if (player == nullptr)
        why = auditionText ("A prévia não está disponível neste motor.");

    if (why.isNotEmpty())
    {
        auditionWatchGeneration = -1;
        showOverlayNotice (why);
        return;
    }

    processor.requestNordAudition (file, entry);
    auditionWatchGeneration = player->generation();
    auditionWatchName = entry.isNotEmpty() ? entry.upToFirstOccurrenceOf ("#", false, false).fromLastOccurrenceOf ("/", false, false)
                                           : file.getFileName();
    showOverlayNotice (auditionText ("Preparando a prévia de ") + auditionWatchName + auditionText ("…"));
}

template <typename E>
void NordStageEditorOverlay<E>::watchAudition()
{
    if (auditionWatchGeneration < 0)
        return;

    auto* player = processor.timbreAudition();

    // Another preview (the picker's, a new press) or a stop took over: this one has nothing more to say.
    if (player == nullptr || player->generation() != auditionWatchGeneration)
    {
        auditionWatchGeneration = -1;
        return;
    }

    const auto status = player->status();

    if (status == engine::TimbreAudition::playing)
        showOverlayNotice (auditionText ("Tocando a prévia de ") + auditionWatchName);
    else if (status == engine::TimbreAudition::failed)
        showOverlayNotice (auditionText ("Não foi possível tocar a prévia de ") + auditionWatchName
                           + auditionText (": o arquivo não tem som que possa ser lido."));
    else if (status == engine::TimbreAudition::preparing)
        return;

    auditionWatchGeneration = -1;
}

template void NordStageEditorOverlay<VedizurProcessor>::showOverlayNotice (const juce::String&);
template void NordStageEditorOverlay<VedizurProcessor>::auditionLoadedSound();
template void NordStageEditorOverlay<VedizurProcessor>::watchAudition();

} // namespace belvarion::nord
