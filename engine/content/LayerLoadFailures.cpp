/*
 * Words the Portuguese notices about channels that failed to load and about timbres that are ready
 * but lack some files. The failure notice groups its input by file and reason, then lengthens file
 * names with folders until they differ; the left-out notice writes one part per timbre. The short
 * texts at the end are lower case without a full stop, so they fit as a reason after a dash or
 * inside brackets. Nothing is kept between calls, and both notices return an empty string for an
 * empty list.
 */
#include "engine/content/LayerLoadFailures.h"
#include "files/SavedPaths.h"

#include <algorithm>

namespace belvarion::engine
{

namespace
{
    // Literals with accents or the long dash must pass through here, because juce::String's plain
    // const char* constructor expects ASCII. Pure ASCII literals are used directly.
    juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }

    /** "2", "2 e 5", "2, 3 e 5". */
    juce::String channelList (const std::vector<int>& channels)
    {
        juce::String text;

        for (size_t i = 0; i < channels.size(); ++i)
        {
            if (i > 0)
                text << (i + 1 == channels.size() ? " e " : ", ");

            // Layers count from 0 and channels from 1, so layers 1, 2 and 4 read "2, 3 e 5".
            text << juce::String (channels[i] + 1);
        }

        return text;
    }

    // One spelling for paths saved with either separator, so that they compare equal and split at
    // "/" alone. Letter case is kept and still counts.
    juce::String unifiedPath (const juce::String& path) { return path.trim().replaceCharacter ('\\', '/'); }

    /** The last `count` components of a path ("/" between them), or the whole path when it has no more. */
    juce::String lastComponents (const juce::String& path, int count)
    {
        // A leading "/" yields an empty first component, so joining from index 0 gives the whole
        // path back, slash included.
        const auto components = juce::StringArray::fromTokens (path, "/", {});
        return components.joinIntoString ("/", juce::jmax (0, components.size() - count));
    }
}

// Lengthens the name one folder at a time until no other path in the list ends the same way. With
// "D:/A/Piano/C4.wav" against "D:/B/Piano/C4.wav", "C4.wav" and "Piano/C4.wav" both clash, and
// "A/Piano/C4.wav" is returned. The whole path is the longest label possible.
juce::String noticeFileName (const juce::String& path, const juce::StringArray& named)
{
    const auto mine = unifiedPath (path);
    const int components = juce::StringArray::fromTokens (mine, "/", {}).size();
    auto label = belvarion::files::savedPathName (mine);

    for (int count = 2; count <= components; ++count)
    {
        // At this point the label holds count - 1 components, so the others are cut to the same
        // length before comparing.
        const bool clashes = std::any_of (named.begin(), named.end(), [&] (const juce::String& other)
        {
            const auto theirs = unifiedPath (other);
            // The list may hold this very path, which must not clash with itself, and empty paths
            // from failures without a file.
            return theirs.isNotEmpty() && theirs != mine && lastComponents (theirs, count - 1) == label;
        });

        if (! clashes)
            break;

        label = lastComponents (mine, count);
    }

    return label;
}

juce::String loadFailureNotice (const std::vector<LayerLoadFailure>& failures, const juce::StringArray& alsoNamed)
{
    // Channels that failed on the same file (or the same name, where no file was loaded) for the same reason are
    // told together; every other failure in its own words, so that each channel's file is named.
    struct Group
    {
        juce::String name, path, reason;
        std::vector<int> channels;
    };

    std::vector<Group> groups;

    for (const auto& f : failures)
    {
        const auto path = unifiedPath (f.path);
        const auto name = path.isNotEmpty() ? belvarion::files::savedPathName (path) : f.name.trim();
        // The default is filled in before grouping, so failures without a reason can share a
        // group.
        const auto reason = f.reason.isNotEmpty() ? f.reason : utf8 ("motivo desconhecido");
        auto group = std::find_if (groups.begin(), groups.end(),
                                   [&] (const Group& g) { return g.name == name && g.path == path && g.reason == reason; });

        if (group == groups.end())
            group = groups.insert (groups.end(), Group { name, path, reason, {} });

        // A layer reported twice for the same group is listed once.
        if (std::find (group->channels.begin(), group->channels.end(), f.layer) == group->channels.end())
            group->channels.push_back (f.layer);
    }

    // Two files of one name in other folders: each is named with as many of its folders as tell it from the others.
    auto named = alsoNamed;

    // Paths of every group are gathered before the first name is chosen, since each name depends
    // on the others.
    for (const auto& g : groups)
        named.add (g.path);

    for (auto& g : groups)
        if (g.path.isNotEmpty())
            g.name = noticeFileName (g.path, named);

    juce::StringArray parts;

    for (auto& g : groups)
    {
        // Channels are told in ascending order; the groups stay in the order of their first
        // failure.
        std::sort (g.channels.begin(), g.channels.end());
        auto text = (g.channels.size() == 1 ? "Canal " : "Canais ") + channelList (g.channels) + ": falha ao carregar";

        if (g.name.isNotEmpty())
            text << " " << g.name;

        parts.add (text + utf8 (" — ") + g.reason);
    }

    return parts.joinIntoString ("; ");
}

juce::String leftOutFilesNotice (const std::vector<LeftOutFiles>& timbres)
{
    juce::StringArray parts;

    for (const auto& t : timbres)
    {
        // A timbre with nothing left out gets no part, not even an empty one between semicolons.
        if (t.files.empty())
            continue;

        juce::StringArray named;

        for (size_t i = 0; i < t.files.size() && (int) i < leftOutFilesNamed; ++i)
        {
            const auto& f = t.files[i];
            // An empty reason marks a file that was used in part: 300 frames present of 1000
            // stated reads "parte de C4.wav (300 de 1000 quadros)".
            named.add (f.reason.isNotEmpty() ? f.fileName + " (" + f.reason + ")"
                                             : "parte de " + f.fileName + " (" + juce::String (f.framesPresent) + " de "
                                                   + juce::String (f.framesStated) + " quadros)");
        }

        // Computed before the extra entry is added, while the list still holds just the named
        // files.
        if (const auto more = (int) t.files.size() - named.size(); more > 0)
            named.add ("mais " + juce::String (more) + (more == 1 ? " arquivo" : " arquivos"));

        auto text = "Canal " + juce::String (t.layer + 1) + ": " + t.timbre.trim() + " pronto sem ";

        // The "mais" entry counts as the last item, giving for example "a.wav, b.wav e mais 3
        // arquivos".
        for (int i = 0; i < named.size(); ++i)
            text << (i == 0 ? "" : i + 1 == named.size() ? " e " : ", ") << named[i];

        parts.add (text);
    }

    return parts.joinIntoString ("; ");
}

namespace leftout
{
    juce::String emptyFile()       { return "arquivo vazio"; }
    juce::String headerCutShort()  { return utf8 ("cabeçalho incompleto"); }
    juce::String noChannels()      { return "0 canais"; }
    juce::String noSampleRate()    { return "taxa de amostragem 0"; }
    juce::String noAudio()         { return utf8 ("sem áudio"); }
    juce::String notAudio()        { return utf8 ("não é um arquivo de áudio"); }
    juce::String unreadableAudio() { return utf8 ("áudio ilegível"); }

    juce::String noFramesPresent (juce::int64 stated)
    {
        // For 48000 stated frames: "nenhum dos 48000 quadros declarados está no arquivo".
        return "nenhum dos " + juce::String (stated) + utf8 (" quadros declarados está no arquivo");
    }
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

    juce::String silentSoundFontPreset (const juce::String& preset)
    {
        // The preset name is inserted as given, without quotes or trimming.
        return "o preset " + preset + utf8 (" não deu som");
    }

    juce::String soundFontSamplesWithoutRate (const juce::String& preset)
    {
        return "o preset " + preset + " tem amostras sem taxa de amostragem";
    }

    juce::String soundFontSamplesOutsideFile (const juce::String& preset)
    {
        return "o preset " + preset + " tem amostras fora do arquivo";
    }
}

} // namespace belvarion::engine
