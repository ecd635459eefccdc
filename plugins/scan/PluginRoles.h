#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** Whether a plug-in is an instrument, and which of Apple's own Audio Units are never scanned, listed as problems
    or quarantined. Pure functions over texts, descriptions and one file; any thread (the known-list function on
    the thread that owns the list). */
namespace BelvarionPluginScan
{

/** True when a token of the category (split at "|,;/" outside quotes, trimmed, lower-cased) is one of
    "instrument", "instruments", "synth", "synths", "sampler", "musicdevice", "music device" or "vsti". */
bool categoriaDeclaraInstrumento (const juce::String& category);

/** What a live plug-in instance showed about its role. Negative channel counts are ignored. */
struct RuntimePluginRoleEvidence
{
    bool acceptsMidi = false;
    int inputChannels = -1;
    int outputChannels = -1;
};

/** Corrects the runtime description of a validated plug-in with what the scan requested and what the live instance
    showed: an empty category is taken from the request, the instrument flag is set (never cleared) when either
    description or the evidence says instrument, and the channel counts follow the evidence. True when runtime was
    changed. */
bool normalizarPapelDoPluginValidado (const juce::PluginDescription& requested, juce::PluginDescription& runtime,
                                      const RuntimePluginRoleEvidence& evidence);

/** Sets the instrument flag of every known plug-in whose category declares an instrument and whose flag is
    clear; returns how many descriptions changed. */
int normalizarPapeisDaListaConhecida (juce::KnownPluginList& list);

/** True for Apple's mixers, panners and the non-musical generators (compared ignoring case). */
bool ehAudioUnitDeSistema (const juce::String& identifier);

/** How much of the dead man's pedal file is read. A real list names a few plug-ins; a file far beyond these is
    damaged, and its head is all that is used (the file itself is left as it is). */
constexpr int64_t maxBytesDaListaDeProblemas = 1024 * 1024;
constexpr int maxEntradasDaListaDeProblemas = 2048;

/** The dead man's pedal file read within those bounds: its non-blank lines in file order. */
struct ListaDeProblemasLida
{
    juce::StringArray lines;
    /** False when the file exists but could not be opened. */
    bool readOk = true;
    /** False when the file held more than the bounds allow, or a NUL character ended its text early, and only
        its head was read. */
    bool complete = true;
};

ListaDeProblemasLida lerListaDeProblemas (const juce::File& file);

/** Drops empty lines and lines equal to an earlier one (ignoring case when asked), keeping the first of each, in
    linear time. */
void removerVaziasERepetidas (juce::StringArray& lines, bool ignoringCase);

/** Rewrites the dead man's pedal file without blank lines, system Audio Units and repeated lines (UTF-16 with a
    byte-order mark, CR LF). Returns the number of lines removed, 0 when there was nothing to do or no file, -1 when
    the rewrite failed. A file beyond the bounds above is never rewritten (its tail would be lost): 0. */
int removerAudioUnitsDeSistemaDoDeadMansPedal (const juce::File& file);

/** Writes lines as UTF-16 text with a byte-order mark and CR LF line ends, replacing the file; false on failure. */
bool escreverListaUtf16 (const juce::File& file, const juce::StringArray& lines);

} // namespace BelvarionPluginScan
