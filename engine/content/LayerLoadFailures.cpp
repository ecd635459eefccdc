#include "engine/content/LayerLoadFailures.h"

#include <algorithm>

namespace belvarion::engine
{

namespace
{
    juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }

    /** "2", "2 e 5", "2, 3 e 5". */
    juce::String channelList (const std::vector<int>& channels)
    {
        juce::String text;

        for (size_t i = 0; i < channels.size(); ++i)
        {
            if (i > 0)
                text << (i + 1 == channels.size() ? " e " : ", ");

            text << juce::String (channels[i] + 1);
        }

        return text;
    }
}

juce::String loadFailureNotice (const std::vector<LayerLoadFailure>& failures)
{
    if (failures.empty())
        return {};

    const auto reasonOf = [] (const LayerLoadFailure& f)
    {
        return f.reason.isNotEmpty() ? f.reason : utf8 ("motivo desconhecido");
    };

    if (failures.size() == 1)
    {
        const auto& f = failures.front();
        auto text = "Canal " + juce::String (f.layer + 1) + ": falha ao carregar";

        if (f.name.trim().isNotEmpty())
            text << " " << f.name.trim();

        return text + utf8 (" — ") + reasonOf (f);
    }

    std::vector<int> channels;
    juce::StringArray reasons;

    for (const auto& f : failures)
    {
        if (std::find (channels.begin(), channels.end(), f.layer) == channels.end())
            channels.push_back (f.layer);

        reasons.addIfNotAlreadyThere (reasonOf (f));
    }

    if (channels.size() == 1)
        return "Canal " + channelList (channels) + utf8 (": falha ao carregar — ") + reasons.joinIntoString ("; ");

    if (reasons.size() == 1)
        return "Canais " + channelList (channels) + utf8 (": falha ao carregar — ") + reasons[0];

    // Different reasons: each channel with its own.
    juce::StringArray parts;

    for (const auto& f : failures)
        parts.add ("Canal " + juce::String (f.layer + 1) + ": " + reasonOf (f));

    return utf8 ("Falha ao carregar — ") + parts.joinIntoString ("; ");
}

namespace loadfailure
{
    juce::String noSamples()          { return utf8 ("nenhuma amostra pôde ser lida"); }
    juce::String outOfMemory()        { return utf8 ("memória insuficiente"); }
    juce::String decodeError()        { return utf8 ("erro ao ler as amostras"); }
    juce::String unknownError()       { return utf8 ("erro desconhecido"); }
    juce::String notStarted()         { return utf8 ("o carregamento não pôde começar"); }
    juce::String missingFile()        { return utf8 ("arquivo não encontrado"); }
    juce::String damagedNordSamples() { return utf8 ("arquivo de amostras Nord danificado"); }
    juce::String damagedNordPiano()   { return utf8 ("arquivo de piano Nord danificado"); }
    juce::String unreadableNordFile() { return utf8 ("arquivo Nord ilegível ou incompleto"); }
    juce::String soundFontTooLarge()  { return utf8 ("arquivo SoundFont grande demais"); }
    juce::String unreadableSoundFont(){ return utf8 ("arquivo SoundFont ilegível"); }
}

} // namespace belvarion::engine
