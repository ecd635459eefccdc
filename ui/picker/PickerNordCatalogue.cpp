/*
 * Turns a list of found Nord files into picker entries: piano files become curated rows under
 * family headings, while other sounds, programs and the contents of bundles go to one library
 * section. The builder first sorts the files by extension, then adds curated rows, plain files and
 * bundles in that order until maximumNordEntries is reached. Items of both lists share one running
 * number, so an item's comboId minus firstNordId is the index of its file and bundle path in the
 * result's entries. Program files are opened for their location and piano names, through the
 * caller's reader when one is given.
 */
#include "ui/picker/PickerNordCatalogue.h"

#include "files/RegularFiles.h"
#include "ui/nordeditor/NordQuickPresets.h"
#include "nord/formats/NordStage4Program.h"
#include "nord/formats/NpnoBank.h"
#include "nord/library/NordBundleArchive.h"
#include "ui/look/BelvarionArtwork.h"
#include "ui/picker/PickerCatalogue.h"
#include "ui/picker/PickerCategories.h"
#include "ui/picker/TimbreGlyph.h"

#include <algorithm>
#include <map>

namespace belvarion::picker
{

namespace
{
    using nord::NordPaths;

    juce::String nordUtf8 (const char* text) { return juce::String::fromUTF8 (text); }

    const juce::String& separator()
    {
        // Built on first use and kept for the life of the program, so the returned reference stays
        // valid.
        static const auto text = nordUtf8 (" \xc2\xb7 ");
        return text;
    }

    const juce::String& librarySection()
    {
        static const juce::String text ("NORD STAGE / LIBRARY");
        return text;
    }

    /** One listed piano file while the catalogue is built. */
    struct CuratedNpnoRow
    {
        juce::File file;
        nord::NpnoHeaderSummary summary;
        juce::String sectionTitle;
        juce::String category;
        int group = 2;
        int curatedRank = 200;
        int glyphKind = 9;
    };

    // Maps the type code of the piano header to heading, category, sort group and glyph. The
    // group, not the heading, decides the order, so codes 4 and 7 (group 3) come before code 16
    // (group 4) although all three share one heading. A code without a case of its own lands among
    // the electric and digital pianos.
    void placeCuratedRow (CuratedNpnoRow& row)
    {
        const int code = (int) row.summary.typeCode;
        const auto& name = row.summary.name;
        // Only the electric and digital heading needs the name: it holds both kinds, and the type
        // code does not tell which glyph fits.
        const int electricKind = BelvarionArtwork::isElectricPiano (name) ? 1 : 9;

        switch (code)
        {
            case 5:  row.sectionTitle = nordUtf8 ("NORD PIANO \xc2\xb7 GRAND");   row.category = "PIANOS"; row.group = 0; row.glyphKind = 9; break;
            case 6:  row.sectionTitle = nordUtf8 ("NORD PIANO \xc2\xb7 UPRIGHT"); row.category = "PIANOS"; row.group = 1; row.glyphKind = 9; break;
            case 4:
            case 7:  row.sectionTitle = nordUtf8 ("NORD PIANO \xc2\xb7 CLAV & HARPSI"); row.category = "EP & TECLAS"; row.group = 3; row.glyphKind = 1; break;
            case 16: row.sectionTitle = nordUtf8 ("NORD PIANO \xc2\xb7 CLAV & HARPSI"); row.category = "EP & TECLAS"; row.group = 4; row.glyphKind = 7; break;
            case 1:  row.sectionTitle = nordUtf8 ("NORD PIANO \xc2\xb7 ELECTRIC & DIGITAL"); row.category = "PIANOS"; row.group = 2; row.glyphKind = electricKind; break;
            default: row.sectionTitle = nordUtf8 ("NORD PIANO \xc2\xb7 ELECTRIC & DIGITAL"); row.category = "EP & TECLAS"; row.group = 2; row.glyphKind = electricKind; break;
        }
    }

    /** Whether a layer of a section sounds in either scene: the section is on for the scene and the layer is on in it. */
    template <typename Section>
    bool layerSounds (const Section& section, int layer)
    {
        // Both switches must be on in the same scene. A section on only in scene 0 with a layer on
        // only in scene 1 makes no sound and gives false.
        for (int scene = 0; scene < 2; ++scene)
            if (section.sectionOn[scene] && section.layers[layer].on[scene])
                return true;

        return false;
    }

    template <typename Section>
    bool anyLayerSounds (const Section& section, int layers)
    {
        for (int l = 0; l < layers; ++l)
            if (layerSounds (section, l))
                return true;

        return false;
    }

    /** What a plain program file adds to its entry. */
    struct ProgramDetails
    {
        juce::String location;
        juce::String organTag;
        juce::String pianoName;
        juce::String artworkName;
    };

    // Picks one piano name for a program from its two layers. A name with artwork wins over one
    // without, and layer 0 wins over layer 1 when both are of the same sort. Without a namer only
    // the location and the organ tag are filled.
    ProgramDetails programDetails (const NordProgramFacts& facts, const NordPianoNamer& pianoNamer)
    {
        ProgramDetails details;
        details.location = facts.location;

        if (facts.organOnly)
            details.organTag = "organ";

        for (int layer = 0; layer < 2; ++layer)
        {
            const auto& piano = facts.pianos[layer];

            // A zero hash means that the layer names no piano, and a layer that is silent in both
            // scenes must not give the program its name or picture.
            if (piano.hash == 0 || ! piano.sounds || pianoNamer == nullptr)
                continue;

            const auto name = pianoNamer (piano.hash, piano.bank);

            if (name.isNotEmpty() && BelvarionArtwork::nordPianoForName (name).isValid())
            {
                details.artworkName = name;
                details.pianoName = name;

                // Artwork on layer 0 settles the matter. Had layer 0 only a plain name, artwork on
                // layer 1 would still replace it.
                if (layer == 0)
                    break;
            }
            else if (details.pianoName.isEmpty() && name.isNotEmpty() && name != "Nord Piano")
            {
                details.pianoName = name;
            }
        }

        return details;
    }

    juce::String subtitleForExtension (const juce::String& extension, const ProgramDetails& details)
    {
        // Expects the lower-case extension with its dot, so ".npno" gives "NPNO". The comparisons
        // below are case-sensitive and rely on the same form.
        const auto bare = extension.substring (1).toUpperCase();

        if (extension == ".npno" || extension == ".ns4n")
            return "Nord Piano" + separator() + bare;

        if (extension == ".nsmp" || extension == ".nsmp2" || extension == ".nsmp3" || extension == ".nsmp4" || extension == ".ns4y")
            return "Nord Sample/Pad" + separator() + bare;

        if (extension == ".ns4o")
            return "Nord Organ" + separator() + "NS4O";

        // Location and piano name are optional parts, each bringing its own separator, so a
        // program that could not be read shows just "Nord Stage 4".
        if (extension == ".ns4p" || extension == ".ns4l")
        {
            juce::String text;

            if (details.location.isNotEmpty())
                text << details.location << separator();

            text << "Nord Stage 4";

            if (details.pianoName.isNotEmpty())
                text << separator() << details.pianoName;

            return text;
        }

        // Whatever no test above took is labelled a bundle, so a new single-file format needs its
        // own branch before this line.
        return "Nord Bundle" + separator() + bare;
    }

    bool isProgramKind (nord::NordFormatKind kind)
    {
        return kind == nord::NordFormatKind::Stage4Program || kind == nord::NordFormatKind::Stage4Live;
    }

    bool isSoundKind (nord::NordFormatKind kind)
    {
        // Compares the numeric values of the kinds, so renumbering that enumeration changes which
        // bundle entries are listed as sounds.
        const auto k = (int) kind;
        return (k >= 1 && k <= 4) || (k >= 7 && k <= 9);
    }

    juce::String bundleEntryDisplayName (const nord::NordBundleEntryInfo& entry)
    {
        if (entry.name.isNotEmpty())
            return entry.name;

        // Archive paths may use either slash. "Pads\Soft.nsmp" is cut to "Soft.nsmp" before the
        // stem is taken, and a path without a folder passes whole.
        const auto path = entry.path.replaceCharacter ('\\', '/');
        return nord::nordDisplayStem (path.fromLastOccurrenceOf ("/", false, false));
    }

    // Works for a single build: it keeps references to its arguments, which must outlive it, and
    // gathers rows and entries that are not reset between runs.
    class NordCatalogueBuilder
    {
    public:
        NordCatalogueBuilder (const NordPaths::ProgramMemory& m, const NordPianoNamer& n, const NordPianoHeaders& h,
                              const NordProgramReads& r)
            : memory (m), pianoNamer (n), pianoHeaders (h), programReads (r) {}

        void build (const juce::Array<juce::File>& files)
        {
            juce::Array<juce::File> plain, bundles;

            // 3. Distribute by extension, keeping the found order in each list.
            for (const auto& file : files)
            {
                const auto extension = file.getFileExtension().toLowerCase();

                if (nord::isNordBundleExtension (extension))
                    bundles.add (file);
                else if (extension == ".npno")
                    addCuratedRow (file);
                else if (extension == ".ns4p" || extension == ".ns4l")
                {
                    // The program memory decides whether a program file appears at all; the empty
                    // second argument stands for a file outside a bundle.
                    if (memory.showsProgram (file, {}))
                        plain.add (file);
                }
                else
                    plain.add (file);
            }

            // 4. The curated rows, before the organ engines.
            std::stable_sort (rows.begin(), rows.end(), [] (const CuratedNpnoRow& a, const CuratedNpnoRow& b)
            {
                if (a.group != b.group)             return a.group < b.group;
                if (a.curatedRank != b.curatedRank) return a.curatedRank < b.curatedRank;

                if (const int byName = a.summary.name.compareNatural (b.summary.name, true); byName != 0)
                    return byName < 0;

                return a.summary.sizeCode > b.summary.sizeCode;
            });

            for (const auto& row : rows)
            {
                if (full())
                    break;

                TimbrePicker::Item item;
                // Taken before the entry is pushed, so that the number matches the index the entry
                // is about to get.
                item.comboId = firstNordId + (int) result.entries.size();
                item.name = row.summary.name;
                item.section = row.sectionTitle;
                item.glyphKind = row.glyphKind;
                item.category = row.category;
                item.subtitle = row.summary.buildStudioSubtitle();

                if (item.subtitle.isEmpty())
                    item.subtitle = "Nord Piano Library" + separator() + "NPNO";

                result.entries.push_back ({ row.file, {} });
                result.curatedItems.add (item);
            }

            // 5. Plain files.
            for (const auto& file : plain)
                addNordEntry (file, {}, nord::nordDisplayStem (file.getFileName()), file.getFileExtension().toLowerCase(), {});

            // 6. Bundles.
            for (const auto& bundle : bundles)
            {
                // Checked here as well so that no further archive is opened once nothing more can
                // be added.
                if (full())
                    break;

                addBundle (bundle);
            }
        }

        NordCatalogue result;

    private:
        bool full() const { return (int) result.entries.size() >= maximumNordEntries; }

        void addCuratedRow (const juce::File& file)
        {
            CuratedNpnoRow row;
            row.file = file;
            // The caller's header source, when set, replaces reading the file here.
            row.summary = pianoHeaders ? pianoHeaders (file) : nord::NpnoBank::inspectHeader (file);

            if (row.summary.name.isEmpty())
                row.summary.name = nord::nordDisplayStem (file.getFileName());

            // The name must be settled before this point: the electric glyph, the rank and the key
            // for duplicates all depend on it.
            placeCuratedRow (row);
            row.curatedRank = curatedPianoRank (row.summary.name);

            const auto key = row.summary.name.toLowerCase();

            // Files whose names differ only in case are one piano. The better one by pianoOutranks
            // takes over the row in place, so its index stays valid and the piano is listed once.
            if (const auto found = rowByName.find (key); found != rowByName.end())
            {
                auto& kept = rows[found->second];

                if (nord::pianoOutranks (row.summary, kept.summary))
                    kept = row;

                return;
            }

            // The map holds an index, not a pointer, because the vector may move its rows as it
            // grows. The size before the push is the new row's index.
            rowByName.emplace (key, rows.size());
            rows.push_back (row);
        }

        bool isCuratedPianoName (const juce::String& lowerName) const
        {
            // A bundled piano also counts as listed when its name merely contains a curated one,
            // as "royal grand xl" contains "royal grand". The argument must already be in lower
            // case.
            for (const auto& row : rows)
                if (lowerName.contains (row.summary.name.toLowerCase()))
                    return true;

            return false;
        }

        void addBundle (const juce::File& bundle)
        {
            const auto entries = nord::NordBundleArchive::getCachedEntries (bundle);
            // Without a stored list every bundle counts as listed; with one, only its sources do.
            // This governs the programs and the bundle's own entry, while the sounds are offered
            // either way.
            const bool listed = ! memory.hasList || memory.sources.contains (bundle);
            const auto bundleName = bundle.getFileNameWithoutExtension();
            bool added = false;

            const auto take = [&] (const nord::NordBundleEntryInfo& entry, const juce::String& displayName)
            {
                // addNordEntry returns nothing and adds nothing once the catalogue is full, so
                // success is read from the growth of the list.
                const auto before = result.entries.size();
                addNordEntry (bundle, entry.path, displayName, nord::nordPathExtension (entry.path).toLowerCase(), bundleName);
                added = added || result.entries.size() > before;
            };

            for (const auto& entry : entries)
            {
                // Sounds are taken in a first pass and programs in a second, so a bundle's sounds
                // come before its programs, and near the limit the programs are the ones dropped.
                if (! isSoundKind (entry.kind))
                    continue;

                const auto displayName = bundleEntryDisplayName (entry);

                // A piano the curated rows already list as a file of its own is not offered twice.
                if (entry.kind == nord::NordFormatKind::PianoFile && isCuratedPianoName (displayName.toLowerCase()))
                    continue;

                take (entry, displayName);
            }

            // Programs the user's program memory marks as removed are looked up by bundle and
            // inner path together, so the same path in another bundle is not affected.
            if (listed)
                for (const auto& entry : entries)
                    if (isProgramKind (entry.kind) && memory.removed.count (NordPaths::programMemoryKey (bundle, entry.path)) == 0)
                        take (entry, bundleEntryDisplayName (entry));

            // A listed bundle that yielded no entry, for example because it holds nothing usable
            // or its pianos are all curated already, still appears once as itself, with an empty
            // inner path.
            if (! added && listed)
                addNordEntry (bundle, {}, bundleName, bundle.getFileExtension().toLowerCase(), {});
        }

        void addNordEntry (const juce::File& file, const juce::String& entryPath, const juce::String& displayName,
                           const juce::String& extension, const juce::String& suffix)
        {
            if (full())
                return;

            // The id and the entry belong together: an early return between these two lines and
            // the item at the end would leave an entry without an item.
            const int id = firstNordId + (int) result.entries.size();
            result.entries.push_back ({ file, entryPath });

            ProgramDetails details;

            // Only programs that are files of their own are read. One inside a bundle keeps empty
            // details and shows just its name, the format and the bundle's name.
            if ((extension == ".ns4p" || extension == ".ns4l") && entryPath.isEmpty())
            {
                if (programReads == nullptr)
                    details = programDetails (readNordProgramFacts (file), pianoNamer);
                else if (const auto facts = programReads (file))
                    details = programDetails (*facts, pianoNamer);
            }

            // The piano name and the organ tag join the words the category is judged by, so a
            // program with a title that says nothing can still be filed by what it plays.
            const auto category = nordEntryCategory (displayName + " " + details.pianoName + " " + details.organTag,
                                                     entryPath.isNotEmpty() ? entryPath : file.getFullPathName(), extension);
            auto subtitle = subtitleForExtension (extension, details);

            if (suffix.isNotEmpty())
                subtitle << separator() << suffix;

            // Piano files and programs with piano artwork get the piano glyph outright; the others
            // are judged by their name, to which the organ tag is added.
            const int kind = (extension == ".npno" || extension == ".ns4n" || details.artworkName.isNotEmpty())
                                 ? 9
                                 : (int) TimbreGlyph::kindForName (displayName + " " + details.organTag);

            TimbrePicker::Item item;
            item.comboId = id;
            item.name = displayName;
            item.section = librarySection();
            item.glyphKind = kind;
            item.category = category;
            item.subtitle = subtitle;
            item.artworkName = details.artworkName;
            result.libraryItems.add (item);
        }

        const NordPaths::ProgramMemory& memory;
        const NordPianoNamer& pianoNamer;
        const NordPianoHeaders& pianoHeaders;
        const NordProgramReads& programReads;
        std::vector<CuratedNpnoRow> rows;
        std::map<juce::String, size_t> rowByName;
    };
}

NordProgramFacts readNordProgramFacts (const juce::File& file)
{
    NordProgramFacts facts;

    // Only small files are read: a program is a few hundred bytes, and nothing big is worth a catalogue's wait.
    const auto size = file.getSize();

    // The lower bound turns away files too short to be a program, the upper one those too big. A
    // file that fails here, cannot be read or does not parse gives the default facts.
    if (! file.existsAsFile() || size < 49 || size > 4096)
        return facts;

    juce::MemoryBlock bytes;

    // The limit is given again for the read itself, since the file may have grown after its size
    // was taken.
    if (! belvarion::files::readRegularFile (file, 4096, bytes))
        return facts;

    const auto program = nord::NordStage4Program::parseFromMemory (bytes.getData(), bytes.getSize(), file.getFileName());

    if (! program.parsed)
        return facts;

    // One word packs two numbers: the low half is cut to 0..7 and the high half is capped at 63.
    // 0x00050002 gives 2 and 5, while 0x00500009 gives 1 and 63. Live files skip this and get no
    // location.
    if (program.kind == (uint8_t) nord::NordFormatKind::Stage4Program)
        facts.location = NordPaths::formatStage4Location ((uint8_t) ((program.word12 & 0xffffu) & 7u),
                                                          (uint8_t) std::min<uint32_t> (program.word12 >> 16, 63u));

    // True when an organ layer sounds in at least one scene and no piano or synth layer sounds in
    // either; a program that is silent throughout is not tagged.
    facts.organOnly = anyLayerSounds (program.organ, 2) && ! anyLayerSounds (program.piano, 2) && ! anyLayerSounds (program.synth, 3);

    for (int layer = 0; layer < 2; ++layer)
    {
        const auto& pianoLayer = program.piano.layers[layer];
        // Layers that do not sound are recorded too, with their flag, and programDetails passes
        // over them.
        facts.pianos[layer] = { pianoLayer.pianoHash, (int) pianoLayer.category, layerSounds (program.piano, layer) };
    }

    return facts;
}

int curatedPianoRank (const juce::String& name)
{
    struct Keyword { const char* text; int rank; };

    // Tried in this order; the first keyword the name holds decides, so longer names come before their prefixes.
    static const Keyword keywords[] = {
        { "zezer irero", 1 }, { "royal grand", 2 }, { "soft grand", 3 }, { "studio grand 2", 4 }, { "studio grand 1", 5 },
        { "velvet grand", 6 }, { "silver grand", 7 }, { "grand imperial", 8 }, { "grand lady", 9 }, { "bright grand", 10 },
        { "italian grand", 11 }, { "concert grand", 12 },
        { "felt upright", 20 }, { "amber upright", 21 }, { "pearl upright", 22 }, { "grand upright", 23 },
        { "black upright", 24 }, { "baby upright", 25 }, { "mellow upright", 26 }, { "queen upright", 27 },
        { "ep8", 40 }, { "ep9", 41 }, { "stockholm", 41 }, { "ep7", 42 }, { "amped tines", 42 }, { "ep6", 43 },
        { "sparkletop", 43 }, { "ep5", 44 }, { "bright tines", 44 }, { "ep1", 45 }, { "ep2", 46 }, { "ep3", 47 },
        { "ep4", 48 }, { "wurlitzer", 55 }, { "cp80", 60 }, { "electric grand", 60 }, { "mk80", 65 }, { "mks20", 66 },
        { "mks-20", 66 }, { "digi", 67 }, { "dx", 68 }
    };

    // The keywords are written in lower case, so the name has to be lowered before the search.
    const auto lower = name.toLowerCase();

    for (const auto& k : keywords)
        if (lower.contains (k.text))
            return k.rank;

    // Ranks higher than the whole table, so an unknown piano follows the known ones of its group
    // and is then ordered by name.
    return 200;
}

const juce::String& nordCatalogueWildcards()
{
    // Each pattern stands in lower and in upper case, so a new format needs both. The builder
    // lowers the extension afterwards and treats the two alike.
    static const juce::String text (
        "*.npno;*.nsmp;*.nsmp2;*.nsmp3;*.nsmp4;*.ns4p;*.ns4l;*.ns4y;*.ns4n;*.ns4o;*.NPNO;*.NSMP;*.NSMP2;*.NSMP3;*.NSMP4;"
        "*.NS4P;*.NS4L;*.NS4Y;*.NS4N;*.NS4O;*.ns4b;*.ns4pb;*.ns4pbundle;*.ns4yb;*.ns4ybundle;*.ns4nb;*.ns4nbundle;*.ns4ob;"
        "*.ns4obundle;*.ns4s;*.ns3b;*.ns2b;*.ne7b;*.ne7pbundle;*.ne7sbundle;*.ne7rbundle;*.ne6b;*.ne5b;*.np6b;*.np6pbundle;"
        "*.np5b;*.nw2b;*.nw2pbundle;*.no3b;*.no3pbundle;*.ng2b;*.ng2pbundle;*.NS4B;*.NS4PB;*.NS4PBUNDLE;*.NS4YB;"
        "*.NS4YBUNDLE;*.NS4NB;*.NS4NBUNDLE;*.NS4OB;*.NS4OBUNDLE;*.NS4S;*.NS3B;*.NS2B;*.NE7B;*.NE7PBUNDLE;*.NE7SBUNDLE;"
        "*.NE7RBUNDLE;*.NE6B;*.NE5B;*.NP6B;*.NP6PBUNDLE;*.NP5B;*.NW2B;*.NW2PBUNDLE;*.NO3B;*.NO3PBUNDLE;*.NG2B;*.NG2PBUNDLE");
    return text;
}

juce::Array<juce::File> nordCatalogueFolders()
{
    auto folders = NordPaths::searchDirectories();

    // A discovered folder is left out when it or its direct parent is already in the list, which
    // includes folders added earlier in this loop. Only one level is checked, so a folder two
    // levels below a listed one is still added.
    for (const auto& folder : NordPaths::discoverStage4ProgramDirectories())
        if (! folders.contains (folder) && ! folders.contains (folder.getParentDirectory()))
            folders.add (folder);

    return folders;
}

juce::Array<juce::File> findNordCatalogueFiles()
{
    return NordPaths::findNordFilesInDirectories (nordCatalogueFolders(), nordCatalogueWildcards(), 3, 8000);
}

NordCatalogue buildNordCatalogue (const juce::Array<juce::File>& files, const nord::NordPaths::ProgramMemory& memory,
                                  const NordPianoNamer& pianoNamer, const NordPianoHeaders& pianoHeaders,
                                  const NordProgramReads& programReads)
{
    // The builder keeps references to these arguments, which is sound because the build ends
    // within this call.
    NordCatalogueBuilder builder (memory, pianoNamer, pianoHeaders, programReads);
    builder.build (files);
    // The result is a member, not a local variable, so it would be copied without the explicit
    // move.
    return std::move (builder.result);
}

} // namespace belvarion::picker
