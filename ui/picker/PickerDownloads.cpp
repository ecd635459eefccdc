// Which catalogue timbres and library packs the picker offers, the entries it shows for them, and the texts of a
// running download.

#include "ui/picker/PickerDownloads.h"

#include "engine/content/TimbreLibrary.h"
#include "services/DistributionConfig.h"
#include "services/LibraryMarker.h"
#include "ui/picker/PickerCatalogue.h"
#include "ui/picker/PickerCategories.h"
#include "ui/picker/TimbreGlyph.h"

namespace belvarion::picker::downloads
{
namespace
{
    // The literals here hold raw UTF-8 bytes such as \xc2\xb7, which the plain string constructor
    // does not decode, so accented text and middle dots go through this helper.
    juce::String downloadsUtf8 (const char* text) { return juce::String::fromUTF8 (text); }

    /** Lower case that also folds the accented Latin capitals ("Ú" to "ú"): the framework's own folding follows
        the C library's locale, which leaves them alone. */
    juce::String foldedForMatching (const juce::String& text)
    {
        juce::String out;
        out.preallocateBytes (text.getNumBytesAsUTF8());

        for (auto p = text.getCharPointer(); ! p.isEmpty();)
        {
            auto c = p.getAndAdvance();

            // U+00C0 to U+00DE are the Latin-1 capitals and their small letters lie 0x20 higher:
            // "Ú" is 0xDA and becomes 0xFA, "ú". 0xD7 is the multiplication sign, which the same
            // step would turn into a division sign, so it is left out.
            if (c >= 0xC0 && c <= 0xDE && c != 0xD7)
                c += 0x20;

            out += juce::CharacterFunctions::toLowerCase (c);
        }

        return out;
    }

    // Folds case on both sides but keeps accents: "ACÚSTICO" meets "acústico" but not "acustico",
    // so a caller that wants both spellings passes both. It looks for substrings, not whole words,
    // so a short word such as "b3" matches anywhere in the text.
    bool containsAnyIgnoringCase (const juce::String& text, std::initializer_list<const char*> words)
    {
        const auto folded = foldedForMatching (text);

        for (auto* w : words)
            if (folded.contains (foldedForMatching (downloadsUtf8 (w))))
                return true;

        return false;
    }

    // The offer rules, the shown name and the glyph all start from this one text, so they judge a
    // timbre by the same label even when the catalogue gives no raw one.
    juce::String timbreRuleLabel (const BelvarionTimbreCatalog::Instrument& timbre)
    {
        return timbre.raw_label.isNotEmpty() ? timbre.raw_label : timbre.name;
    }

    // A size of zero or less counts as unknown and leaves the action text bare, without the dot.
    juce::String actionWithSize (const juce::String& action, juce::int64 bytes)
    {
        return bytes > 0 ? action + downloadsUtf8 (" \xc2\xb7 ") + BelvarionServices::humanBytes (bytes) : action;
    }
}

juce::File importedTimbresFolder()
{
    const auto libraries = BelvarionServices::librariesFolder();
    // An empty root is handed on as an empty File instead of being extended to a path;
    // scanInstalledStems answers that with an empty list.
    return libraries == juce::File() ? juce::File() : libraries.getChildFile ("solmea-live").getChildFile ("Imported");
}

juce::StringArray scanInstalledStems (const juce::File& folder)
{
    juce::StringArray stems;

    if (folder == juce::File() || ! folder.isDirectory())
        return stems;

    // The search does not enter subfolders, and a zero-byte file is skipped so that an empty
    // leftover cannot count towards an installed timbre.
    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*.flac;*.wav;*.aif;*.aiff", juce::File::findFiles))
        if (entry.getFileSize() > 0)
            stems.add (entry.getFile().getFileNameWithoutExtension());

    return stems;
}

bool isTimbreInstalled (const BelvarionTimbreCatalog::Instrument& timbre, const juce::StringArray& installedStems)
{
    // A journal left behind means an install that never finished: its files do not count.
    const auto journal = timbre.installInProgressMarker();

    if (journal != juce::File() && journal.existsAsFile())
        return false;

    // A timbre with a folder of its own is judged by that folder alone; the stems passed in matter
    // only for the shared one, where files of several timbres can lie side by side.
    if (! timbre.install_relative.trim().equalsIgnoreCase ("Imported"))
        return timbre.isInstalledInFolder (timbre.installFolder());

    const int needed = timbre.file_count > 0 ? timbre.file_count : 8;
    int matching = 0;

    // Stops at the stem that completes the count: with a file_count of 24 the 24th match returns
    // true, and 23 matches leave the timbre on offer.
    for (auto& stem : installedStems)
        if (timbre.matchesInstalledStem (stem) && ++matching >= needed)
            return true;

    return false;
}

bool isTimbreKindOffered (const BelvarionTimbreCatalog::Instrument& timbre, bool nordPianoLibraryPresent)
{
    if (! timbre.ready || ! timbre.hasValidDownloadMetadata())
        return false;

    const auto label = timbreRuleLabel (timbre);

    // The label rule and the catalogue's own category are both asked, since either one is enough
    // to mark an organ.
    if (VedizurTimbreLibrary::looksLikeOrgan (label, timbre.category) || timbre.category.equalsIgnoreCase ("ORGAOS"))
        return false;

    // Without that library this whole test is skipped and pianos and keys stay on offer. With it,
    // the label, the category or a word in the id is enough to drop the timbre.
    if (nordPianoLibraryPresent
        && (VedizurTimbreLibrary::looksLikeLegacyPiano (label, timbre.category) || timbre.category.equalsIgnoreCase ("PIANOS")
            || timbre.category.equalsIgnoreCase ("EP & TECLAS")
            || containsAnyIgnoringCase (timbre.id, { "piano", "grand", "upright", "rhodes", "wurli", "clavinet" })))
        return false;

    return ! containsAnyIgnoringCase (timbre.id, { "b3", "farf", "pipe", "organ", "orgao" });
}

juce::String timbreDisplayName (const BelvarionTimbreCatalog::Instrument& timbre)
{
    auto name = VedizurTimbreLibrary::prettyLabel (timbreRuleLabel (timbre));

    if (name.isEmpty())
        name = timbre.name;

    // A label that only repeats the family, or an "acoustic" label, says less than the id.
    const auto subtitle = categoryDisplayTitle (timbre.category);

    // The fallback to the id is taken only when it gives something better: an empty result, or one
    // that again repeats the family title, keeps the label's name.
    if (name.equalsIgnoreCase (subtitle) || containsAnyIgnoringCase (name, { "acustico", "ac\xc3\xbastico" }))
    {
        // Dashes become spaces before the label rules see the id, so "soft-pad" is passed on as
        // "soft pad".
        const auto fromId = VedizurTimbreLibrary::prettyLabel (timbre.id.replaceCharacter ('-', ' '));

        if (fromId.isNotEmpty() && ! fromId.equalsIgnoreCase (subtitle))
            name = fromId;
    }

    return name;
}

bool isPackOffered (const BelvarionServices::LibraryPack& pack)
{
    // A negative marker version is raised to 0, so it reads as not installed. With version 2 in
    // the manifest, an installed 1 is still offered and an installed 2 is not.
    const int installed = std::max (0, BelvarionServices::validLibraryMarkerVersion (pack.detectedInstalledFolder(), pack.id));

    if (installed >= pack.version)
        return false;

    return ! containsAnyIgnoringCase (pack.id, { "piano", "keys", "organ" });
}

TimbrePicker::Item timbreItem (const BelvarionTimbreCatalog::Instrument& timbre, int comboId)
{
    TimbrePicker::Item item;
    item.comboId = comboId;
    item.name = timbreDisplayName (timbre);
    item.section = "Vedizur para baixar";
    // The glyph follows the rule label rather than the shown name, which may have been replaced by
    // one made from the id.
    item.glyphKind = (int) TimbreGlyph::kindForName (timbreRuleLabel (timbre));
    item.category = timbre.category;
    item.subtitle = categoryDisplayTitle (timbre.category);
    item.remote = true;
    item.downloadId = timbrePrefix + timbre.id;
    item.actionText = actionWithSize ("Baixar", timbre.download_bytes);
    item.downloadAvailable = true;
    // Lies outside the 0..1 that storedProgress returns, so an idle entry cannot be confused with
    // a download at 0 %.
    item.progress = -1.0f;
    return item;
}

TimbrePicker::Item packItem (const BelvarionServices::LibraryPack& pack, int comboId)
{
    TimbrePicker::Item item;
    item.comboId = comboId;
    item.section = "Bibliotecas completas";
    item.glyphKind = 5;
    item.category = "PADS";
    item.remote = true;
    item.downloadId = pack.id;
    item.progress = -1.0f;

    // Packs with a known id get a fixed name and subtitle here, whatever the manifest calls them;
    // the others show the manifest's name.
    const auto id = pack.id.toLowerCase();
    const auto fullPack = downloadsUtf8 ("Pack completo \xc2\xb7 alternativa ao download por timbre");

    if (id == "solmea-live")
    {
        item.name = "Solmea Live (Pads, Strings & Bells)";
        item.subtitle = downloadsUtf8 ("Camadas worship \xc2\xb7 Pads, Strings, Bells & Synths (~12 GB)");
    }
    else if (id == "pad-continuo" || id == "pad-continuos")
    {
        item.name = "Pad continuo";
        item.subtitle = downloadsUtf8 ("Pack leve para culto \xc2\xb7 pads A\xe2\x80\x93G");
    }
    else if (id == "dezav-offline" || id == "dezav-offline-v1")
    {
        item.name = "Dezav offline (Pad)";
        item.subtitle = fullPack;
    }
    else
    {
        item.name = pack.name;
        item.subtitle = fullPack;
    }

    // A pack that cannot be downloaded still gets an entry, marked as unavailable, and it takes an
    // id and a key in appendOffers like the others.
    if (pack.canDownload())
    {
        item.actionText = actionWithSize (pack.id == "solmea-live" ? "Baixar tudo" : "Baixar pack", pack.downloadBytes);
        item.downloadAvailable = true;
    }
    else
    {
        item.actionText = "Indisponivel";
        item.downloadAvailable = false;
    }

    return item;
}

Offers appendOffers (juce::Array<TimbrePicker::Item>& items, const BelvarionTimbreCatalog::Catalog& catalog,
                     const std::vector<BelvarionServices::LibraryPack>* manifestPacks, bool nordPianoLibraryPresent,
                     const juce::StringArray& installedStems)
{
    Offers offers;
    // The next id is derived from the number of keys so far, so an item must be built before its
    // key is added. An id minus firstDownloadId is then the index of its key: two timbres and one
    // pack get 800000, 800001 and 800002, with keys 0, 1 and 2.
    auto nextId = [&offers] { return firstDownloadId + offers.downloadableKeys.size(); };

    if (catalog.ok)
    {
        for (auto& timbre : catalog.instruments)
        {
            // The kind rules come first because they need only the catalogue's data; the installed
            // test may go to the disk.
            if (! isTimbreKindOffered (timbre, nordPianoLibraryPresent) || isTimbreInstalled (timbre, installedStems))
                continue;

            items.add (timbreItem (timbre, nextId()));
            offers.downloadableKeys.add (timbrePrefix + timbre.id);
        }
    }

    if (manifestPacks != nullptr)
    {
        for (auto& pack : *manifestPacks)
        {
            if (! isPackOffered (pack))
                continue;

            items.add (packItem (pack, nextId()));
            offers.downloadableKeys.add (pack.id);
            // Packs are numbered after the timbres but stored from 0, so a pack's place in this
            // list differs from its key index once a timbre is offered. Find it by its id.
            offers.packs.push_back (pack);
        }
    }

    return offers;
}

float storedProgress (float value)
{
    // Written as a negated comparison so that NaN, which fails every comparison, also ends as 0
    // instead of passing through.
    if (! (value >= 0.0f))
        return 0.0f;

    return value > 1.0f ? 1.0f : value;
}

juce::String progressText (float storedValue, const juce::String& text)
{
    if (text.isEmpty())
        return "Baixando...";

    // The cast cuts the fraction off: a stored 0.456 shows as "45%". The value must already be
    // limited by storedProgress, since nothing here bounds it.
    if (text.length() >= 19)
        return juce::String ((int) (storedValue * 100.0f)) + "%";

    return text;
}

} // namespace belvarion::picker::downloads
