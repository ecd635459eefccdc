// The reading half of a Nord load, on whatever thread runs it: the index, the kind, the decoded banks and the built
// engines. Nothing here touches an engine; what it makes is handed to the install (engine/content/VedizurNordLoading.cpp).

#include "engine/content/NordLoadPreparation.h"
#include "engine/content/LayerLoadFailures.h"
#include "engine/content/NordSectionLoading.h"
#include "nord/library/NordPaths.h"

#include <algorithm>

namespace belvarion::engine
{

namespace
{
    using nord::NordFormatKind;

    // The enumerator's integer value is also shown to the player: prepareFile appends it to the
    // library name, so a kind numbered 3 reads "Nord Sample Library v3". Renumbering these kinds
    // would change that label.
    bool prepIsSampleKind (NordFormatKind kind) noexcept
    {
        return kind == NordFormatKind::SampleV2 || kind == NordFormatKind::SampleV3 || kind == NordFormatKind::SampleV4;
    }

    // Both the wanted path and the archive's own path go through this before they are compared, so
    // "Set\A" in a saved layer still finds "Set/A" in the bundle. Case is left to the caller,
    // which compares without it.
    juce::String prepEntryKey (const juce::String& path)
    {
        return path.replaceCharacter ('\\', '/');
    }

    // Null is an accepted input and counts as not usable. A piano needs both zones and strokes, so
    // a bank that says it is loaded but lacks either is turned away before an engine is built on
    // it.
    bool prepPianoUsable (const nord::NpnoBank* bank) noexcept
    {
        return bank != nullptr && bank->loaded && ! bank->zones.empty() && ! bank->strokes.empty();
    }

    // The sample counterpart asks for zones only. The null test has to stay first, since the tests
    // after it read through the pointer.
    bool prepSampleUsable (const nord::NsmpBank* bank) noexcept
    {
        return bank != nullptr && bank->loaded && ! bank->zones.empty();
    }

    /** Decodes piano `i`'s bank into the library's cache; true when it is there to play. A bank that cannot be
        decoded is kept in `failed`, and not tried again by this load. */
    bool prepWarmPiano (nord::NordLibraryResolver& resolver, const nord::NordStage4Program& program, int i,
                        FailedNordBanks& failed)
    {
        // The index may come straight from the text of a selector, so it is clamped before it
        // reaches the array: "PIANO=7" ends on layer 1, and a negative number on layer 0.
        const auto& piano = program.piano.layers[(size_t) juce::jlimit (0, 1, i)];
        const auto location = resolver.resolvePianoByHash (piano.pianoHash, piano.category);

        // A sound the library cannot locate is not added to `failed`, because there is no location
        // to record. A bank already listed there is refused here, before the resolver is asked to
        // read it again.
        if (! location.has_value() || failed.holdsPiano (*location))
            return false;

        if (const auto bank = resolver.loadPianoBank (*location); bank != nullptr && bank->loaded)
            return true;

        // Only a located bank that would not load gets here. The list travels with the load's
        // result, so the install can take the bank as failed without reading it.
        failed.pianos.push_back (*location);
        return false;
    }

    /** The same for synth `i`'s sample; a synth on the oscillator plays without one. */
    bool prepWarmSynth (nord::NordLibraryResolver& resolver, const nord::NordStage4Program& program, int i,
                        FailedNordBanks& failed)
    {
        const auto& synth = program.synth.layers[(size_t) juce::jlimit (0, 2, i)];

        // This test comes before the lookup: an oscillator synth counts as a playable sound even
        // when its sample hash matches nothing in the library.
        if (synth.useOscillator)
            return true;

        const auto location = resolver.resolveSampleByHash (synth.sampleHash, synth.sampleId);

        if (! location.has_value() || failed.holdsSample (*location))
            return false;

        if (const auto bank = resolver.loadSampleBank (*location); bank != nullptr && bank->loaded)
            return true;

        failed.samples.push_back (*location);
        return false;
    }

    /** Decodes the banks a program, a section preset or one selected section layer will play, as the program loader
        would pick them; true when at least one of its sounds is there to play (an organ always is). */
    bool prepWarmProgram (nord::NordLibraryResolver& resolver, const void* data, size_t size, const juce::String& name,
                          const juce::String& subPath, FailedNordBanks& failed)
    {
        auto program = nord::NordStage4Program::parseFromMemory (data, size, name);

        // Unparsable data warms nothing and reports no sound, but both callers still put the bytes
        // in the load's list.
        if (! program.parsed)
            return false;

        // Has to run before the layers are examined, because it may change the active scene, and
        // the isOrganLayerActive, isPianoLayerActive and isSynthLayerActive answers below depend
        // on that scene.
        nordload::playSceneWithSound (program);
        const auto selector = subPath.contains ("#") ? subPath.fromFirstOccurrenceOf ("#", false, false) : juce::String();

        // A selector narrows the work to one layer: "Set/A#SYNTH=2" decodes the bank of synth 2
        // and returns, with neither the other layers nor the other scene read.
        if (selector.startsWith ("PIANO=") || selector.startsWith ("SYNTH="))
        {
            // getIntValue gives 0 for text that holds no number, so a selector with nothing after
            // its "=" means layer 0.
            const int n = selector.fromFirstOccurrenceOf ("=", false, false).getIntValue();
            return selector.startsWith ("PIANO=") ? prepWarmPiano (resolver, program, n, failed)
                                                  : prepWarmSynth (resolver, program, n, failed);
        }

        switch ((NordFormatKind) program.kind)
        {
            case NordFormatKind::Stage4SynthPreset:
            {
                // A preset plays one layer: the first that is on in scene slot 0, or layer 0 when
                // none is. With layer 0 off and layers 1 and 2 on, the bank of layer 1 is read.
                // The active scene plays no part in this choice.
                const auto& s = program.synth.layers;
                return prepWarmSynth (resolver, program, s[0].on[0] ? 0 : s[1].on[0] ? 1 : s[2].on[0] ? 2 : 0, failed);
            }

            case NordFormatKind::Stage4PianoPreset:
            {
                const auto& p = program.piano.layers;
                return prepWarmPiano (resolver, program, p[0].on[0] ? 0 : p[1].on[0] ? 1 : 0, failed);
            }

            // An organ preset needs no bank, so there is nothing to decode and it always counts as
            // having sound.
            case NordFormatKind::Stage4OrganPreset:
                return true;

            default:
                break;
        }

        // An active organ layer is enough to make the program playable, even if every piano and
        // synth bank below fails.
        bool sounds = program.isOrganLayerActive (0) || program.isOrganLayerActive (1);

        // The decoding call stands on the left of the "||" on purpose. Written the other way
        // round, the first layer with sound would short-circuit the rest, and their banks would be
        // left for the install to find unread.
        for (int i = 0; i < 2; ++i)
            if (program.isPianoLayerActive (i))
                sounds = prepWarmPiano (resolver, program, i, failed) || sounds;

        for (int i = 0; i < 3; ++i)
            if (program.isSynthLayerActive (i))
                sounds = prepWarmSynth (resolver, program, i, failed) || sounds;

        // A scene change builds the other scene's section layers from these banks: they are read here too.
        nordload::warmEverySceneSound (resolver, program, failed);
        // The answer covers the active scene only. Banks warmed for the other scene do not turn a
        // false into a true.
        return sounds;
    }

    // The bank must not be null, since its name is read at once. The instance that comes back may
    // be null, and callers test it before they count the sound as an engine.
    PreparedNordSound prepPianoEngine (std::shared_ptr<const nord::NpnoBank> bank, const juce::String& path,
                                       const juce::String& subpath, double rate, int block, bool forFile)
    {
        PreparedNordSound sound;
        sound.instance = nord::NordLayerInstance::createPiano (bank, nordsection::defaultPianoParams(), rate, block, path, bank->name);
        // The flag has to agree with the rate passed in: prepareFile pairs true with `fileRate`,
        // and prepareEntry pairs false with `entryRate`.
        sound.builtForFile = forFile;
        sound.timbreName = bank->name;
        sound.libraryName = "Nord Piano Library";
        sound.categoryName = nordsection::pianoCategory (*bank);
        sound.path = path;
        sound.subpath = subpath;
        return sound;
    }

    // Works as prepPianoEngine does, with the same rule for a null bank. The library name is the
    // caller's, because a loose file's label carries its format number and an entry's does not;
    // the tone preset is taken from the bank.
    PreparedNordSound prepSampleEngine (std::shared_ptr<const nord::NsmpBank> bank, const juce::String& library,
                                        const juce::String& path, const juce::String& subpath, double rate, int block,
                                        bool forFile)
    {
        PreparedNordSound sound;
        sound.instance = nord::NordLayerInstance::createSynth (bank, nord::NordSynthParams(), rate, block, path, bank->name);
        sound.builtForFile = forFile;
        sound.timbreName = bank->name;
        sound.libraryName = library;
        sound.categoryName = "PADS";
        sound.style = bank->style;
        sound.path = path;
        sound.subpath = subpath;
        return sound;
    }

    // What an entry became decides whether the search goes on: `engine` ends it, `program` ends it
    // for the outer bundle only, and `none` moves to the next entry. `none` does not mean that
    // nothing was added, since a program without any sound is still listed.
    enum class PrepEntry { none, engine, program };

    // Declared ahead because it and prepareEntry call each other.
    PrepEntry prepareInnerBundle (nord::NordLibraryResolver& resolver, PreparedNordLoad& out, const nord::NordBundleEntryInfo& entry,
                                  juce::MemoryBlock bytes, const NordLoadRates& rates, const std::function<bool()>& keepGoing);

    /** One bundle entry's bytes made ready. What the entry became. */
    PrepEntry prepareEntry (nord::NordLibraryResolver& resolver, PreparedNordLoad& out, const nord::NordBundleEntryInfo& entry,
                            juce::MemoryBlock bytes, const juce::String& path, const juce::String& subpath,
                            const NordLoadRates& rates, const std::function<bool()>& keepGoing)
    {
        // The recursion ends after one level, because prepareInnerBundle passes over any bundle
        // among its own entries. Neither `path` nor `subpath` is handed on: inner sounds are named
        // by their place in the inner bundle.
        if (entry.kind == NordFormatKind::Bundle)
            return prepareInnerBundle (resolver, out, entry, std::move (bytes), rates, keepGoing);

        // This pointer looks into `bytes`, so the block may only be moved away once the last
        // reader of `data` has finished, which is the warming call further down.
        const auto* data = bytes.getData();
        const auto size = bytes.getSize();
        // From here on the kind found in the bytes counts, not the one listed in the archive. The
        // extension goes along with its dot: "a/b.x" passes ".x".
        const auto kind = nord::detectNordFormatFromBytes (data, size, "." + entry.path.fromLastOccurrenceOf (".", false, false));

        if (prepIsSampleKind (kind))
        {
            auto bank = std::make_shared<nord::NsmpBank>();

            if (! bank->loadFromMemory (data, size, entry.path, true) || ! prepSampleUsable (bank.get()))
                return PrepEntry::none;

            out.sounds.push_back (prepSampleEngine (bank, "Nord Sample Library", path, subpath, rates.entryRate, rates.block, false));
            return out.sounds.back().instance != nullptr ? PrepEntry::engine : PrepEntry::none;
        }

        if (kind == NordFormatKind::PianoFile)
        {
            auto bank = std::make_shared<nord::NpnoBank>();

            if (! bank->loadFromMemory (data, size, entry.path) || ! prepPianoUsable (bank.get()))
                return PrepEntry::none;

            out.sounds.push_back (prepPianoEngine (bank, path, subpath, rates.entryRate, rates.block, false));
            return out.sounds.back().instance != nullptr ? PrepEntry::engine : PrepEntry::none;
        }

        // The failed list belongs to the whole load, so a bank that would not decode for one
        // program of a bundle is not tried again for the next.
        const bool sounds = prepWarmProgram (resolver, data, size, entry.path, subpath, out.failedBanks);
        PreparedNordSound sound;
        sound.kind = PreparedNordSound::Kind::programBytes;
        sound.bytes = std::move (bytes);
        sound.name = entry.path;
        sound.path = path;
        sound.subpath = subpath;
        out.sounds.push_back (std::move (sound));
        // The bytes are already in the list at this point, even when the answer is `none`. The
        // install thus still meets this program, in its turn, before whatever the following
        // entries add.
        return sounds ? PrepEntry::program : PrepEntry::none;
    }

    /** A bundle held inside a bundle, read and decoded here as the outer one is, so that its install only swaps in.
        Its entries are tried in the archive's order (a piano or preset before a program wins), the sounds and
        presets of the kinds a layer plays, never a bundle within it; they are named by their path in it. The
        programs go on to the next entry, since one may still not install where its banks are gone; the first
        engine ends it. Its entries are indexed, so that its programs find the banks it holds. */
    PrepEntry prepareInnerBundle (nord::NordLibraryResolver& resolver, PreparedNordLoad& out, const nord::NordBundleEntryInfo& entry,
                                  juce::MemoryBlock bytes, const NordLoadRates& rates, const std::function<bool()>& keepGoing)
    {
        // Shared rather than local, as the resolver is given the archive too. It must be indexed
        // before the loop starts, or the first programs would look for their banks in an index
        // that lacks them.
        auto archive = std::make_shared<nord::NordBundleArchive>();

        if (bytes.getSize() < 16 || ! archive->openFromMemory (bytes.getData(), bytes.getSize(), entry.path))
            return PrepEntry::none;

        resolver.indexInMemoryBundle (archive);
        auto became = PrepEntry::none;

        for (const auto& inner : archive->entries)
        {
            // Stopping keeps what was gained so far: a program prepared before the stop is still
            // reported through `became`.
            if (! keepGoing())
                break;

            // Goes by the enum's numbers, as bundleCandidates does with ranges of its own. A new
            // or renumbered kind means checking both places.
            if (const auto k = (int) inner.kind; k < 1 || k > 9)
                continue;

            juce::MemoryBlock innerBytes;

            if (! archive->extractEntryBytes (inner.zipIndex, innerBytes))
                continue;

            const auto one = prepareEntry (resolver, out, inner, std::move (innerBytes), {}, inner.path, rates, keepGoing);

            // Programs prepared earlier in this loop stay ahead of the engine in the list, so they
            // are tried first and the engine is there if they do not install.
            if (one == PrepEntry::engine)
                return one;

            // Only ever raised, never reset: a later entry that yields nothing does not hide an
            // earlier program.
            if (one == PrepEntry::program)
                became = one;
        }

        return became;
    }

    // Walks the candidates from `first` until one becomes an engine or a program with sound. An
    // archive that cannot be opened leaves `out` as it was, with no sounds and no failure reason.
    void prepareBundle (nord::NordLibraryResolver& resolver, PreparedNordLoad& out, const juce::File& file,
                        const juce::String& subPath, const NordLoadRates& rates, const std::function<bool()>& keepGoing,
                        int first)
    {
        nord::NordBundleArchive archive;

        if (! archive.openFromFile (file))
            return;

        // Comes before any entry is prepared, because programs look their banks up in the index.
        // On the load that walks the whole library, prepareFile does not index the file by itself,
        // so this call does.
        resolver.indexSingleFile (file);
        // The list must come out in the same order each time for the same archive and `subPath`,
        // since `restFrom` is a position in it that a later load starts from.
        const auto candidates = nordload::bundleCandidates (archive, subPath);

        for (size_t i = (size_t) std::max (0, first); i < candidates.size() && keepGoing(); ++i)
        {
            const auto& [entry, entrySubPath] = candidates[i];
            juce::MemoryBlock bytes;

            // An entry that cannot be extracted costs only itself; the next candidate is tried.
            if (! archive.extractEntryBytes (entry.zipIndex, bytes))
                continue;

            const auto became = prepareEntry (resolver, out, entry, std::move (bytes), file.getFullPathName(), entrySubPath, rates,
                                              keepGoing);

            // An engine always installs; a program that has its sounds almost always does. The entries after it are
            // read only if it does not, by a load of their own that starts where this one stopped.
            if (became == PrepEntry::engine)
                return;

            if (became == PrepEntry::program)
            {
                // With five candidates and a program found at position 2, `restFrom` is 3 and the
                // follow-up load begins there. A program in the last position leaves no remainder.
                // A named entry never does either, as it gives one candidate at most.
                if (i + 1 < candidates.size())
                {
                    PreparedNordSound rest;
                    rest.kind = PreparedNordSound::Kind::bundleRest;
                    rest.restFrom = (int) (i + 1);
                    rest.path = file.getFullPathName();
                    rest.subpath = subPath;
                    out.sounds.push_back (std::move (rest));
                }

                return;
            }
        }
    }
}

// sameBank decides what counts as the same bank, not a comparison of every field here. An empty
// list answers false.
bool FailedNordBanks::holdsPiano (const nord::NordLibraryResolver::SoundLocation& location) const
{
    return std::any_of (pianos.begin(), pianos.end(),
                        [&location] (const auto& tried) { return nord::NordLibraryResolver::sameBank (tried, location); });
}

// Looks through the sample list only; pianos and samples are recorded apart and never matched
// against each other.
bool FailedNordBanks::holdsSample (const nord::NordLibraryResolver::SoundLocation& location) const
{
    return std::any_of (samples.begin(), samples.end(),
                        [&location] (const auto& tried) { return nord::NordLibraryResolver::sameBank (tried, location); });
}

namespace nordload
{

void indexCompanionSources (nord::NordLibraryResolver& resolver, const juce::File& folder)
{
    for (const auto& source : nord::NordPaths::collectCompanionSoundSources (folder))
    {
        // A companion source can be a folder or a single file, and each needs its own way into the
        // index.
        if (source.isDirectory())
            resolver.scanDirectory (source, 3);
        else
            resolver.indexSingleFile (source);
    }
}

void indexLibraryFolders (nord::NordLibraryResolver& resolver, const juce::File& extraFolder)
{
    using nord::NordPaths;
    // Kept in a local because the second loop tests its folders against this same list.
    const auto searchFolders = NordPaths::searchDirectories();

    for (const auto& folder : searchFolders)
    {
        if (folder.isDirectory())
        {
            resolver.scanDirectory (folder, 4);
            indexCompanionSources (resolver, folder);
        }
    }

    for (const auto& folder : NordPaths::discoverStage4ProgramDirectories())
    {
        // Leaves out a folder that is a search folder or lies directly in one, as the first loop
        // has scanned it. Only the immediate parent is compared: with X as a search folder, X/A is
        // skipped while X/A/B is scanned here.
        if (! folder.isDirectory() || searchFolders.contains (folder) || searchFolders.contains (folder.getParentDirectory()))
            continue;

        resolver.scanDirectory (folder, 3);
        indexCompanionSources (resolver, folder);
    }

    if (extraFolder.isDirectory())
    {
        resolver.scanDirectory (extraFolder, 3);
        indexCompanionSources (resolver, extraFolder);
    }
}

std::vector<std::pair<nord::NordBundleEntryInfo, juce::String>> bundleCandidates (const nord::NordBundleArchive& archive,
                                                                                    const juce::String& subPath)
{
    std::vector<std::pair<nord::NordBundleEntryInfo, juce::String>> candidates;

    if (subPath.isNotEmpty())
    {
        // The selector is cut off for the lookup only: "Set/A#PIANO=1" searches for "Set/A".
        // Without a "#" the whole text is the name.
        const auto wanted = prepEntryKey (subPath.upToFirstOccurrenceOf ("#", false, false));

        for (const auto& entry : archive.entries)
        {
            if (prepEntryKey (entry.path).equalsIgnoreCase (wanted))
            {
                // The caller's full `subPath` is stored, not the entry's own path, so that the
                // selector reaches prepWarmProgram and the layer's name. The first match wins when
                // two entries differ only in case or slashes.
                candidates.emplace_back (entry, subPath);
                break;
            }
        }

        // A name that matches nothing gives an empty list. There is no fall back to the other
        // entries, so a layer never gets a sound it did not ask for.
        return candidates;
    }

    // Whole programs win over the single sounds and presets; system settings are never loaded.
    for (const auto& entry : archive.entries)
        if (entry.kind == NordFormatKind::Stage4Program || entry.kind == NordFormatKind::Stage4Live)
            candidates.emplace_back (entry, entry.path);

    for (const auto& entry : archive.entries)
    {
        const auto k = (int) entry.kind;

        // Numbers 5, 6 and 10 are left out, as is everything outside 1 to 11. A kind the first
        // pass takes must stay out of these ranges, or its entries would be listed twice.
        if ((k >= 1 && k <= 4) || (k >= 7 && k <= 9) || k == 11)
            candidates.emplace_back (entry, entry.path);
    }

    return candidates;
}

void warmEverySceneSound (nord::NordLibraryResolver& resolver, const nord::NordStage4Program& program, FailedNordBanks& failed)
{
    for (int scene = 0; scene < 2; ++scene)
    {
        // A layer plays in a scene only when the section's switch and its own are both on there,
        // so a layer left on under a section that is off is not read.
        for (int i = 0; i < 2; ++i)
            if (program.piano.sectionOn[scene] && program.piano.layers[i].on[scene])
                prepWarmPiano (resolver, program, i, failed);

        for (int i = 0; i < 3; ++i)
            if (program.synth.sectionOn[scene] && program.synth.layers[i].on[scene])
                prepWarmSynth (resolver, program, i, failed);
    }
}

void playSceneWithSound (nord::NordStage4Program& program)
{
    // Captures by reference because it is asked again after the scene has been changed, and must
    // then see the new one.
    const auto anyActive = [&program]
    {
        return program.isOrganLayerActive (0) || program.isOrganLayerActive (1) || program.isPianoLayerActive (0)
            || program.isPianoLayerActive (1) || program.isSynthLayerActive (0) || program.isSynthLayerActive (1)
            || program.isSynthLayerActive (2);
    };

    const bool full = program.kind == (uint8_t) NordFormatKind::Stage4Program || program.kind == (uint8_t) NordFormatKind::Stage4Live;

    // Presets leave here untouched, and so does a program whose saved scene already has a layer
    // playing.
    if (! full || anyActive())
        return;

    // Scene 1 is tried first, whichever scene was saved, and kept if it has sound; otherwise the
    // program ends on scene 0. The global effects are applied again after each change, so that
    // they belong to the scene that will play.
    program.activeScene = 1;
    program.applyGlobalFxForActiveScene();

    if (! anyActive())
    {
        program.activeScene = 0;
        program.applyGlobalFxForActiveScene();
    }
}

PreparedNordLoad prepareFile (nord::NordLibraryResolver& resolver, const juce::File& file, const juce::String& subPath,
                              bool libraryIndexed, const NordLoadRates& rates, const std::function<bool()>& keepGoing,
                              int firstBundleCandidate)
{
    namespace reason = loadfailure;
    using nord::NordPaths;
    PreparedNordLoad out;
    const auto root = NordPaths::inferLibraryRoot (file);

    // The load that fills the library's index fills it even when its own file is gone by now: the loads queued
    // behind it count on the index and never walk the library themselves.
    if (! libraryIndexed)
    {
        indexLibraryFolders (resolver, root);
        out.indexedWholeLibrary = true;
    }

    if (! file.existsAsFile())
        return out;

    // With the index already filled, only this file is added. Its root is scanned as well when the
    // file lies outside the Nord folder.
    if (libraryIndexed)
    {
        resolver.indexSingleFile (file);

        if (! file.isAChildOf (NordPaths::nordFolder()) && root.isDirectory())
        {
            resolver.scanDirectory (root, 3);
            indexCompanionSources (resolver, root);
        }
    }

    // A load stopped here has no sounds but keeps `indexedWholeLibrary`, so a finished walk of the
    // library still counts.
    if (! keepGoing())
        return out;

    const auto kind = nord::detectNordFormat (file);
    const auto path = file.getFullPathName();

    if (prepIsSampleKind (kind))
    {
        const auto bank = resolver.loadSampleFromFile (file);

        if (! prepSampleUsable (bank.get()))
        {
            out.failureReason = reason::damagedNordSamples();
            return out;
        }

        auto sound = prepSampleEngine (bank, "Nord Sample Library v" + juce::String ((int) kind), path, {}, rates.fileRate,
                                       rates.block, true);

        // An engine that could not be built is left out, which gives an empty list without a
        // failure reason; the reason is set only for a bank that is not usable.
        if (sound.instance != nullptr)
            out.sounds.push_back (std::move (sound));

        return out;
    }

    if (kind == NordFormatKind::Bundle)
    {
        prepareBundle (resolver, out, file, subPath, rates, keepGoing, firstBundleCandidate);
        return out;
    }

    if (kind == NordFormatKind::PianoFile)
    {
        const auto bank = resolver.loadPianoFromFile (file);

        if (! prepPianoUsable (bank.get()))
        {
            out.failureReason = reason::damagedNordPiano();
            return out;
        }

        if (auto sound = prepPianoEngine (bank, path, {}, rates.fileRate, rates.block, true); sound.instance != nullptr)
            out.sounds.push_back (std::move (sound));

        return out;
    }

    // Programs and presets are small; anything above the reader's limit is refused rather than read whole.
    juce::MemoryBlock bytes;

    if (! nord::readWholeFileCapped (file, nord::kMaxStage4FileBytes, bytes))
        return out;

    // The result is ignored: a loose program has no next candidate, so it is handed over whether
    // or not its banks were found. It must run before the bytes are moved into the sound below.
    prepWarmProgram (resolver, bytes.getData(), bytes.getSize(), file.getFileName(), subPath, out.failedBanks);
    PreparedNordSound sound;
    sound.kind = PreparedNordSound::Kind::programBytes;
    sound.bytes = std::move (bytes);
    sound.name = file.getFileName();
    sound.path = path;
    sound.subpath = subPath;
    out.sounds.push_back (std::move (sound));
    return out;
}

} // namespace nordload
} // namespace belvarion::engine
