/*
 * Builds the rows of the instrument picker by appending one group after another to a shared array,
 * then turns such rows into a combo box with section headings. A row's id is a fixed base plus the
 * item's index in the list it came from, so an id can be resolved just against the same list in
 * the same order. Sample timbres take the longest path: they get a library label and a category
 * first, and are then listed label by label and category by category. A separate helper picks the
 * audio file that stands for a timbre in a preview.
 */
#include "ui/picker/PickerCatalogue.h"

#include "plugins/PluginDisplayNames.h"
#include "ui/picker/PickerCategories.h"
#include "ui/picker/TimbreGlyph.h"

namespace belvarion::picker
{

namespace
{
    // Text with accents or a middle dot is written as UTF-8 bytes, which a juce::String built
    // straight from a char pointer would not decode.
    juce::String catalogueUtf8 (const char* text) { return juce::String::fromUTF8 (text); }

    // libraryLabels and appendSampleTimbreEntries both take their labels from here, so the exact
    // comparison between them also holds for entries without a library.
    juce::String catalogueLabelOf (const TimbreEntry& entry)
    {
        return entry.library.isNotEmpty() ? entry.library : juce::String ("Biblioteca");
    }

    TimbrePicker::Item catalogueItem (int id, const juce::String& name, const juce::String& section, int kind,
                                      const juce::String& category, const juce::String& subtitle, bool importAction = false)
    {
        TimbrePicker::Item item;
        item.comboId = id;
        item.name = name;
        item.section = section;
        item.glyphKind = kind;
        item.category = category;
        item.subtitle = subtitle;
        item.importAction = importAction;
        return item;
    }
}

juce::StringArray libraryLabels (const juce::Array<TimbreEntry>& entries, bool nordPianoLibraryPresent)
{
    juce::StringArray labels;

    for (auto& entry : entries)
        if (VedizurTimbreLibrary::isSampleVedizuRelectableInPicker (entry, nordPianoLibraryPresent))
            labels.addIfNotAlreadyThere (catalogueLabelOf (entry));

    return labels;
}

void appendEmptyChannelEntry (juce::Array<TimbrePicker::Item>& items)
{
    items.add (catalogueItem (emptyChannelId, "Canal vazio / remover instrumento", "CANAL", TimbreGlyph::kindForName ("vazio"), {}, {}));
}

void appendOrganEntries (juce::Array<TimbrePicker::Item>& items)
{
    const auto organSubtitle = catalogueUtf8 ("\xc3\x93rg\xc3\xa3o \xc2\xb7 Motor dedicado");
    // The offset, not the row's place, is the organ family's number, so rows may be moved but must
    // keep their offsets.
    items.add (catalogueItem (firstOrganId + 0, "Tonewheel Organ", "SOLMEA ORGAN ENGINE", 2, "ORGAOS", organSubtitle));
    items.add (catalogueItem (firstOrganId + 1, "Transistor Organ", "SOLMEA ORGAN ENGINE", 2, "ORGAOS", organSubtitle));
    items.add (catalogueItem (firstOrganId + 2, "Pipe Organ", "SOLMEA ORGAN ENGINE", 2, "ORGAOS", organSubtitle));
    items.add (catalogueItem (firstOrganId + 3, "Vavazoz Hybrid", "SOLMEA ORGAN ENGINE", 5, "ORGAOS",
                              catalogueUtf8 ("Camadas & Pad \xc2\xb7 Motor dedicado")));
}

void appendNordImportCommand (juce::Array<TimbrePicker::Item>& items)
{
    items.add (catalogueItem (nordImportId, "Importar arquivo Nord (.npno/.nsmp/.ns4p/.ns4b)...", "NORD STAGE / LIBRARY", 0,
                              "OUTROS", "Importar Piano, Sample/Pad, Program ou Bundle da Nord", true));
}

void appendSoundFontEntries (juce::Array<TimbrePicker::Item>& items, const juce::Array<juce::File>& soundFontFiles)
{
    for (int i = 0; i < soundFontFiles.size(); ++i)
    {
        const auto name = soundFontFiles.getReference (i).getFileNameWithoutExtension();
        // The id follows the array position, so the third file gets 450002; adding or removing a
        // file shifts the ids after it.
        items.add (catalogueItem (firstSoundFontId + i, name, "SOUNDFONTS", TimbreGlyph::kindForName (name), "OUTROS",
                                  catalogueUtf8 ("SoundFont \xc2\xb7 SF2")));
    }
}

void appendSoundFontImportCommand (juce::Array<TimbrePicker::Item>& items)
{
    // Shares its section text with the SoundFont rows, so when it directly follows them the combo
    // shows one heading for both.
    items.add (catalogueItem (soundFontImportId, "Importar arquivo .sf2...", "SOUNDFONTS", 0, "OUTROS",
                              "Escolha um arquivo SoundFont no seu aparelho", true));
}

void appendInstrumentPluginEntries (juce::Array<TimbrePicker::Item>& items, const juce::Array<juce::PluginDescription>& plugins)
{
    for (int i = 0; i < plugins.size(); ++i)
    {
        const auto& d = plugins.getReference (i);
        auto subtitle = d.pluginFormatName.trim();
        const auto maker = d.manufacturerName.trim();

        if (maker.isNotEmpty())
            subtitle += catalogueUtf8 (" \xc2\xb7 ") + maker;

        // Reached when the plugin reports neither a format nor a maker.
        if (subtitle.isEmpty())
            subtitle = "Plugin externo";

        items.add (catalogueItem (firstPluginId + i, BelvarionPluginLoading::displayName (d, plugins), "PLUGINS / KONTAKT",
                                  d.name.toLowerCase().contains ("kontakt") ? 10 : 11, "PLUGINS", subtitle));
    }
}

void appendSampleTimbreEntries (juce::Array<TimbrePicker::Item>& items, const juce::Array<TimbreEntry>& entries,
                                bool nordPianoLibraryPresent)
{
    const auto labels = libraryLabels (entries, nordPianoLibraryPresent);

    // Each entry's picker category once (or empty when it is left out), so the label × category walk stays cheap.
    juce::StringArray pickerCategory;
    juce::StringArray entryLabel;
    pickerCategory.ensureStorageAllocated (entries.size());
    entryLabel.ensureStorageAllocated (entries.size());

    for (auto& entry : entries)
    {
        // This folder-based fallback serves just the two hiding tests; the category a row is
        // listed under falls back to categoryFor instead.
        const auto testCategory = entry.category.isNotEmpty() ? entry.category
                                                              : VedizurTimbreLibrary::categoryFromFolderName (entry.name);
        const bool hidden = VedizurTimbreLibrary::looksLikeOrgan (entry.name, testCategory)
                            || (nordPianoLibraryPresent && VedizurTimbreLibrary::looksLikeLegacyPiano (entry.name, testCategory));
        // Hidden entries still add an empty string, which keeps both arrays in step with entries
        // by index. As categoryOrder holds no empty key, the walk below never matches them.
        pickerCategory.add (hidden ? juce::String() : (entry.category.isNotEmpty() ? entry.category : categoryFor (entry.name)));
        entryLabel.add (catalogueLabelOf (entry));
    }

    for (auto& label : labels)
    {
        const auto section = label.toUpperCase();

        for (auto& category : categoryOrder())
        {
            for (int i = 0; i < entries.size(); ++i)
            {
                if (entryLabel[i] != label || pickerCategory[i] != category)
                    continue;

                const auto& name = entries.getReference (i).name;
                // The id comes from the entry's index, not from where its row lands: entry 7 has
                // id 9 even when it is listed first. Within one label and category the entries
                // keep their original order.
                items.add (catalogueItem (firstTimbreId + i, VedizurTimbreLibrary::prettyLabel (name), section,
                                          TimbreGlyph::kindForName (name), category,
                                          categoryDisplayTitle (category) + catalogueUtf8 (" \xc2\xb7 ") + label));
            }
        }
    }
}

juce::Array<juce::File> listSoundFontFiles (const juce::File& folder)
{
    juce::StringArray paths;

    if (folder.isDirectory())
        for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*.sf2;*.SF2", juce::File::findFiles))
            paths.addIfNotAlreadyThere (entry.getFile().getFullPathName());

    // A directory listing has no dependable order, and ids are built from positions, so sorting
    // keeps them stable while the files stay the same. Natural order puts "Pad 2" before "Pad 10".
    paths.sortNatural();
    juce::Array<juce::File> files;

    for (auto& p : paths)
        files.add (juce::File (p));

    return files;
}

juce::Array<TimbrePicker::Item> buildLocalCatalogue (const juce::Array<TimbreEntry>& entries, bool nordPianoLibraryPresent,
                                                      const juce::Array<juce::File>& soundFontFiles,
                                                      const juce::Array<juce::PluginDescription>& plugins)
{
    juce::Array<TimbrePicker::Item> items;
    // The 8 covers the seven fixed rows: one empty channel, four organs and two import commands.
    items.ensureStorageAllocated (entries.size() + soundFontFiles.size() + plugins.size() + 8);
    appendEmptyChannelEntry (items);
    appendOrganEntries (items);
    appendNordImportCommand (items);
    appendSoundFontEntries (items, soundFontFiles);
    appendSoundFontImportCommand (items);
    appendInstrumentPluginEntries (items, plugins);
    appendSampleTimbreEntries (items, entries, nordPianoLibraryPresent);
    return items;
}

void fillInstrumentCombo (juce::ComboBox& combo, const juce::Array<TimbrePicker::Item>& items)
{
    combo.clear (juce::dontSendNotification);
    // Added by hand with its own short text; the loop skips the catalogue's empty row so that this
    // id is not added twice.
    combo.addItem ("(vazio)", emptyChannelId);
    juce::String lastSection;

    for (auto& item : items)
    {
        if (item.comboId == emptyChannelId || item.remote)
            continue;

        // A heading appears when the section differs from the previous row's, so rows of one
        // section must be adjacent or its heading repeats.
        if (item.section != lastSection)
        {
            combo.addSectionHeading (item.section);
            lastSection = item.section;
        }

        combo.addItem (item.name, item.comboId);
    }
}

juce::File previewFileFor (const TimbreEntry& entry)
{
    if (entry.files.isEmpty())
        return {};

    // The middle file stands in when no name matches: five files give index 2, and a single file
    // gives index 0.
    auto chosen = entry.files[entry.files.size() / 2];

    for (auto& f : entry.files)
    {
        const auto stem = f.getFileNameWithoutExtension().toLowerCase();

        // The first match in list order wins, so a "c3" file placed before a "c4" file is the one
        // used.
        if (stem.contains ("c4") || stem.contains ("c3"))
        {
            chosen = f;
            break;
        }
    }

    return chosen.hasFileExtension ("wav;aif;aiff;flac;ogg;mp3") ? chosen : juce::File();
}

} // namespace belvarion::picker
