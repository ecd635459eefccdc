#pragma once

#include "engine/content/TimbreLibrary.h"
#include "ui/picker/TimbrePicker.h"

#include <juce_audio_processors/juce_audio_processors.h>

/** The catalogue of everything a layer can hold, as the picker's entries, and the combo ids behind them:
    1 the empty channel, 2 + i sample timbre i, 400000 + f organ family f, 450000 + i SoundFont i, 459999 the
    SoundFont import, 460000 + i Nord entry i, 469999 the Nord import, 500000 + i hosted instrument i, 800000 and
    above downloadable entries. Ids 2 + i, 450000 + i, 460000 + i and 500000 + i are positions in lists that every
    build recreates: a strip keeps its content, not its id, across a build.

    The steps are separate so that the console can put the entries it builds itself (Nord files, downloads) in
    between. Message thread (the builders only read their arguments and, for the SoundFont list, the folder). */
namespace belvarion::picker
{
    using TimbreEntry = VedizurTimbreLibrary::TimbreEntry;

    enum ComboIds : int
    {
        emptyChannelId = 1,
        firstTimbreId = 2,
        firstOrganId = 400000,
        firstSoundFontId = 450000,
        soundFontImportId = 459999,
        firstNordId = 460000,
        maximumNordEntries = 6000,
        nordImportId = 469999,
        firstPluginId = 500000,
        firstDownloadId = 800000
    };

    /** The library labels of the listable timbres, in first-seen order ("Biblioteca" for an empty label). */
    juce::StringArray libraryLabels (const juce::Array<TimbreEntry>& entries, bool nordPianoLibraryPresent);

    void appendEmptyChannelEntry (juce::Array<TimbrePicker::Item>& items);
    void appendOrganEntries (juce::Array<TimbrePicker::Item>& items);
    void appendNordImportCommand (juce::Array<TimbrePicker::Item>& items);
    void appendSoundFontEntries (juce::Array<TimbrePicker::Item>& items, const juce::Array<juce::File>& soundFontFiles);
    void appendSoundFontImportCommand (juce::Array<TimbrePicker::Item>& items);
    void appendInstrumentPluginEntries (juce::Array<TimbrePicker::Item>& items, const juce::Array<juce::PluginDescription>& plugins);
    /** The sample timbres grouped by library label, then by category; organ-like ones (and piano-like ones once a
        stage-piano library exists) are left out. */
    void appendSampleTimbreEntries (juce::Array<TimbrePicker::Item>& items, const juce::Array<TimbreEntry>& entries,
                                    bool nordPianoLibraryPresent);

    /** The ".sf2" files directly in the folder (links followed), without repeats, in natural order of their paths. */
    juce::Array<juce::File> listSoundFontFiles (const juce::File& folder);

    /** Every step but the Nord rows and the downloads, in the catalogue's order. */
    juce::Array<TimbrePicker::Item> buildLocalCatalogue (const juce::Array<TimbreEntry>& entries, bool nordPianoLibraryPresent,
                                                          const juce::Array<juce::File>& soundFontFiles,
                                                          const juce::Array<juce::PluginDescription>& plugins);

    /** A strip's combo: "(vazio)" (id 1), then every local entry but the empty one under section headings. */
    void fillInstrumentCombo (juce::ComboBox& combo, const juce::Array<TimbrePicker::Item>& items);

    /** The file a timbre is previewed with: the first whose name holds "c4" or "c3", else the middle one; an
        invalid file when that one is not a readable audio format ("wav;aif;aiff;flac;ogg;mp3"). */
    juce::File previewFileFor (const TimbreEntry& entry);
}
