/*
 * Reads and rewrites the dead man's pedal file, and corrects whether a plug-in counts as an
 * instrument. The file functions build on one bounded reader: cleaning filters what it returned,
 * drops repeats and writes the rest back, but only when the reader saw the whole text. The role
 * functions share one category test, used on a validated plug-in together with evidence from its
 * live instance, and on the known-plug-in list by category alone. No state is kept between calls.
 */
#include "plugins/scan/PluginRoles.h"
#include "files/RegularFiles.h"

#include <cstring>
#include <unordered_set>

namespace BelvarionPluginScan
{

namespace
{
    struct StringHash
    {
        size_t operator() (const juce::String& s) const noexcept { return (size_t) s.hash(); }
    };
}

namespace
{
    /** True when the text holds a NUL character (a zero byte, or a zero unit after a UTF-16 byte-order mark): the
        string reader ends the text there, and what follows is never read. */
    bool holdsNulCharacter (const juce::MemoryBlock& head)
    {
        const auto* bytes = static_cast<const uint8_t*> (head.getData());
        const auto size = head.getSize();

        if (size >= 2 && (juce::CharPointer_UTF16::isByteOrderMarkBigEndian (bytes)
                          || juce::CharPointer_UTF16::isByteOrderMarkLittleEndian (bytes)))
        {
            // Steps by whole units after the two mark bytes, since half of each ASCII character is
            // a zero byte: FF FE 41 00 42 00 holds the units 41 00 and 42 00 and no NUL.
            for (size_t i = 2; i + 1 < size; i += 2)
                if (bytes[i] == 0 && bytes[i + 1] == 0)
                    return true;

            return false;
        }

        return size > 0 && std::memchr (bytes, 0, size) != nullptr;
    }
}

ListaDeProblemasLida lerListaDeProblemas (const juce::File& file)
{
    ListaDeProblemasLida result;

    // A missing file is an empty list, not a failure: readOk and complete both stay true.
    if (belvarion::files::kindOf (file) == belvarion::files::FileKind::missing)
        return result;

    // Anything but a regular file (a folder, a FIFO that would make the reader wait) cannot be read.
    const auto in = belvarion::files::openRegularFile (file);

    // complete stays true here, so a caller must test readOk to tell this from an empty file.
    if (in == nullptr)
    {
        result.readOk = false;
        return result;
    }

    juce::MemoryBlock head;
    in->readIntoMemoryBlock (head, (size_t) maxBytesDaListaDeProblemas);
    // A file of exactly the bound is exhausted and counts as complete; one byte more does not.
    result.complete = in->isExhausted() && ! holdsNulCharacter (head);

    // The scanner writes UTF-16 with a byte-order mark; the string reader decodes either form.
    auto text = juce::String::createStringFromData (head.getData(), (int) head.getSize());

    if (! result.complete)
        text = text.upToLastOccurrenceOf ("\n", false, false);   // a line cut at the bound is not an entry

    juce::StringArray lines;
    lines.addLines (text);

    for (auto& line : lines)
    {
        if (line.trim().isEmpty())
            continue;

        // Blank lines were skipped above and do not count; the 2049th entry, not the 2048th, makes
        // the list incomplete.
        if (result.lines.size() == maxEntradasDaListaDeProblemas)
        {
            result.complete = false;
            break;
        }

        result.lines.add (line);
    }

    return result;
}

void removerVaziasERepetidas (juce::StringArray& lines, bool ignoringCase)
{
    std::unordered_set<juce::String, StringHash> seen;
    seen.reserve ((size_t) lines.size());
    juce::StringArray kept;
    kept.ensureStorageAllocated (lines.size());

    // Lower-casing applies to the key alone, so a kept line has its original spelling: "Abc", "",
    // "abc" leaves "Abc" when case is ignored, and "Abc", "abc" otherwise.
    for (auto& line : lines)
        if (line.isNotEmpty() && seen.insert (ignoringCase ? line.toLowerCase() : line).second)
            kept.add (line);

    lines = std::move (kept);
}

bool categoriaDeclaraInstrumento (const juce::String& category)
{
    if (category.isEmpty())
        return false;

    juce::StringArray tokens;
    tokens.addTokens (category, "|,;/", "\"'");

    for (auto token : tokens)
    {
        token = token.trim().toLowerCase();

        // Whole tokens are compared: "Fx|Synth" matches by its second token, "Synthesizer" does
        // not. "music device" can match because a space does not split.
        for (auto* word : { "instrument", "instruments", "synth", "synths", "sampler", "musicdevice", "music device", "vsti" })
            if (token == word)
                return true;
    }

    return false;
}

bool normalizarPapelDoPluginValidado (const juce::PluginDescription& requested, juce::PluginDescription& runtime,
                                      const RuntimePluginRoleEvidence& evidence)
{
    bool changed = false;

    if (runtime.category.trim().isEmpty() && requested.category.trim().isNotEmpty())
    {
        runtime.category = requested.category;
        changed = true;
    }

    // The evidence alone is enough for a plug-in that takes MIDI with 0 inputs and 2 outputs; with
    // unknown inputs (-1) it is not.
    const bool instrument = runtime.isInstrument
                         || requested.isInstrument
                         || categoriaDeclaraInstrumento (runtime.category)
                         || categoriaDeclaraInstrumento (requested.category)
                         || (evidence.acceptsMidi && evidence.inputChannels == 0 && evidence.outputChannels > 0);

    if (instrument != runtime.isInstrument)
    {
        runtime.isInstrument = instrument;
        changed = true;
    }

    if (evidence.inputChannels >= 0 && evidence.inputChannels != runtime.numInputChannels)
    {
        runtime.numInputChannels = evidence.inputChannels;
        changed = true;
    }

    if (evidence.outputChannels >= 0 && evidence.outputChannels != runtime.numOutputChannels)
    {
        runtime.numOutputChannels = evidence.outputChannels;
        changed = true;
    }

    return changed;
}

int normalizarPapeisDaListaConhecida (juce::KnownPluginList& list)
{
    int changed = 0;

    // getTypes() returns a copy, so removing and adding entries does not disturb the loop.
    for (auto description : list.getTypes())
    {
        if (description.isInstrument || ! categoriaDeclaraInstrumento (description.category))
            continue;

        list.removeType (description);
        description.isInstrument = true;
        list.addType (description);
        ++changed;
    }

    return changed;
}

bool ehAudioUnitDeSistema (const juce::String& identifier)
{
    if (! identifier.startsWithIgnoreCase ("AudioUnit:") || ! identifier.endsWithIgnoreCase (",appl"))
        return false;

    if (identifier.startsWithIgnoreCase ("AudioUnit:Mixers/") || identifier.startsWithIgnoreCase ("AudioUnit:Panners/"))
        return true;

    for (auto* code : { "augn,ttsp,", "augn,nrcv,", "augn,nsnd,", "augn,sspl,", "augn,afpl," })
        if (identifier.containsIgnoreCase (code))
            return true;

    return false;
}

bool escreverListaUtf16 (const juce::File& file, const juce::StringArray& lines)
{
    const auto text = lines.joinIntoString ("\n");
    return file.replaceWithText (text, true, true, "\r\n");
}

int removerAudioUnitsDeSistemaDoDeadMansPedal (const juce::File& file)
{
    if (! file.existsAsFile())
        return 0;

    const auto read = lerListaDeProblemas (file);

    if (! read.complete)
        return 0;

    juce::StringArray kept;

    for (auto& line : read.lines)
        if (! ehAudioUnitDeSistema (line))
            kept.add (line);

    removerVaziasERepetidas (kept, false);
    // Blank lines never reach read.lines, so they are neither counted nor reason enough to
    // rewrite. Entries A, a system unit, A, B leave A, B and count 2.
    const int removed = read.lines.size() - kept.size();

    if (removed == 0)
        return 0;

    return escreverListaUtf16 (file, kept) ? removed : -1;
}

} // namespace BelvarionPluginScan
