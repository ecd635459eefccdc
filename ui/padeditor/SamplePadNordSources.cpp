// The sample-pad editor's Nord paths: the Nord library's files and bundle entries as pad rows, the sub-path that
// makes a Nord file load as a pad, the import dialog with its chosen-file continuation, and the sample a Nord row
// shows in the waveform card.

#include "ui/padeditor/SamplePadEditorPanel.h"

#include "nord/formats/NordFormat.h"
#include "nord/formats/NordStage4Program.h"
#include "nord/formats/NsmpBank.h"
#include "nord/library/NordBundleArchive.h"
#include "nord/library/NordLibraryResolver.h"
#include "nord/library/NordPaths.h"
#include "ui/look/ChooserFolders.h"

using belvarion::nord::NordFormatKind;

namespace
{
    // Turns Nord files into pad rows, default sub-paths, imports and waveform previews. A sub-path
    // names a bundle entry, a synth layer written as "#SYNTH=n", or an entry followed by such a
    // selector, and an empty one stands for the file itself. Listing and importing share the same
    // default choice, so an imported file can be matched to its row by file and sub-path. An
    // import passes from the dialog to the engine's library pool and comes back to rebuild the
    // list. Previews follow a separate path, using a resolver the waveform card keeps between
    // reads.
    bool isSampleOrSynthPresetKind (NordFormatKind k) noexcept
    {
        return k == NordFormatKind::SampleV2 || k == NordFormatKind::SampleV3 || k == NordFormatKind::SampleV4
            || k == NordFormatKind::Stage4SynthPreset;
    }

    // Layers 0 to 2 are tried in order, so a program with layers 1 and 2 active gives "#SYNTH=1".
    // An empty result leaves the default to the caller.
    juce::String firstActiveSynthSelector (const belvarion::nord::NordStage4Program& program)
    {
        for (int layer = 0; layer < 3; ++layer)
            if (program.isSynthLayerActive (layer))
                return "#SYNTH=" + juce::String (layer);

        return {};
    }

    // Backslashes are turned into slashes first, so "Pads\Soft\Air.nsmp4" is cut down to
    // "Air.nsmp4" before the display stem is taken. A path without a folder passes through whole.
    juce::String displayStemOfPath (const juce::String& path)
    {
        return belvarion::nord::nordDisplayStem (path.replaceCharacter ('\\', '/').fromLastOccurrenceOf ("/", false, false)).trim();
    }
}

juce::String SamplePadEditorPanel::nordPadFilePatterns()
{
    // Each extension appears in lower and in upper case, so a new one belongs in both halves. The
    // library scan uses this list as it is, while the import dialog adds program files and zip
    // archives to it.
    return "*.nsmp;*.nsmp2;*.nsmp3;*.nsmp4;*.ns4y;*.NSMP;*.NSMP2;*.NSMP3;*.NSMP4;*.NS4Y;*.ns4b;*.ns4pb;*.ns4pbundle;"
           "*.ns4yb;*.ns4ybundle;*.ns4nb;*.ns4nbundle;*.ns4ob;*.ns4obundle;*.ns4s;*.ns3b;*.ns2b;*.ne7b;*.ne7pbundle;"
           "*.ne7sbundle;*.ne7rbundle;*.ne6b;*.ne5b;*.np6b;*.np6pbundle;*.np5b;*.nw2b;*.nw2pbundle;*.no3b;*.no3pbundle;"
           "*.ng2b;*.ng2pbundle;*.NS4B;*.NS4PB;*.NS4PBUNDLE;*.NS4YB;*.NS4YBUNDLE;*.NS4NB;*.NS4NBUNDLE;*.NS4OB;"
           "*.NS4OBUNDLE;*.NS4S;*.NS3B;*.NS2B;*.NE7B;*.NE7PBUNDLE;*.NE7SBUNDLE;*.NE7RBUNDLE;*.NE6B;*.NE5B;*.NP6B;"
           "*.NP6PBUNDLE;*.NP5B;*.NW2B;*.NW2PBUNDLE;*.NO3B;*.NO3PBUNDLE;*.NG2B;*.NG2PBUNDLE";
}

juce::String SamplePadEditorPanel::resolveDefaultPadSubpathForFile (const juce::File& file)
{
    const auto kind = belvarion::nord::detectNordFormat (file);

    if (kind == NordFormatKind::Stage4Program || kind == NordFormatKind::Stage4Live)
    {
        const auto program = belvarion::nord::NordStage4Program::parseFromFile (file);
        const auto selector = program.parsed ? firstActiveSynthSelector (program) : juce::String();
        // A program that cannot be parsed still gets layer 0, so the caller receives a usable
        // selector rather than an empty string.
        return selector.isNotEmpty() ? selector : juce::String ("#SYNTH=0");
    }

    // A sample or preset file needs no sub-path, because the file itself is the pad.
    if (kind != NordFormatKind::Bundle)
        return {};

    belvarion::nord::NordBundleArchive archive;

    if (! archive.openFromFile (file))
        return {};

    // This pass covers the whole archive before any program is considered, so a sample wins even
    // when it is stored after a program.
    for (const auto& e : archive.entries)
        if (isSampleOrSynthPresetKind (e.kind))
            return e.path;

    juce::String fallback;

    // Programs are searched for one with an active synth layer. If the first has none and the
    // second has layer 2 active, the result is the second one's path with "#SYNTH=2".
    for (const auto& e : archive.entries)
    {
        if (e.kind != NordFormatKind::Stage4Program && e.kind != NordFormatKind::Stage4Live)
            continue;

        // Set before the entry is unpacked, so the first program remains the fallback even if it
        // cannot be read.
        if (fallback.isEmpty())
            fallback = e.path + "#SYNTH=0";

        juce::MemoryBlock bytes;

        if (! archive.extractEntryBytes (e.zipIndex, bytes))
            continue;

        const auto program = belvarion::nord::NordStage4Program::parseFromMemory (bytes.getData(), bytes.getSize(), e.name);

        if (program.parsed)
            if (const auto selector = firstActiveSynthSelector (program); selector.isNotEmpty())
                return e.path + selector;
    }

    // Empty when the bundle holds neither a sample, a synth preset nor a program, which
    // appendNordRows takes as nothing to list.
    return fallback;
}

// Appends to both arrays together, so a row and its sub-path keep the same index. The caller
// passes arrays that already match in length.
void SamplePadEditorPanel::appendNordRows (juce::Array<TimbreEntry>& rows, juce::StringArray& subpaths, std::set<juce::String>& keys)
{
    const auto files = belvarion::nord::NordPaths::findNordFilesInDirectories (belvarion::nord::NordPaths::searchDirectories(),
                                                                               nordPadFilePatterns(), 3, 9900);

    for (const auto& file : files)
    {
        const auto path = file.getFullPathName();

        if (belvarion::nord::detectNordFormat (file) != NordFormatKind::Bundle)
        {
            // A whole-file row is keyed by its full path alone. Rows from a bundle add "::" and
            // the sub-path, so several pads in one file stay distinct.
            if (! keys.insert ("Nord Library\n" + path).second)
                continue;

            TimbreEntry row;
            row.name = belvarion::nord::nordDisplayStem (file.getFileName()).trim();
            row.files.add (file);
            row.category = "PADS";
            row.library = "Nord Sample / Synth";
            rows.add (row);
            subpaths.add ({});
            continue;
        }

        const auto library = "Nord Bundle (" + file.getFileNameWithoutExtension() + ")";
        bool added = false;

        // Each suitable entry becomes a row of its own. They share the bundle's file and differ by
        // sub-path.
        for (const auto& e : belvarion::nord::NordBundleArchive::getCachedEntries (file))
        {
            // The kind is tested first, so an entry that is not listed does not leave its key in
            // the set.
            if (! isSampleOrSynthPresetKind (e.kind) || ! keys.insert ("Nord Library\n" + path + "::" + e.path).second)
                continue;

            TimbreEntry row;
            row.name = e.name.isNotEmpty() ? e.name : displayStemOfPath (e.path);
            row.files.add (file);
            row.category = "PADS";
            row.library = library;
            rows.add (row);
            subpaths.add (e.path);
            added = true;
        }

        // The default pad is looked up only when the loop added nothing, which is how a bundle
        // holding just programs still gets one row.
        if (added)
            continue;

        const auto fallback = resolveDefaultPadSubpathForFile (file);

        if (fallback.isEmpty() || ! keys.insert ("Nord Library\n" + path + "::" + fallback).second)
            continue;

        TimbreEntry row;
        // This row stands for the bundle as a whole, so it carries the bundle's file name rather
        // than an entry's.
        row.name = file.getFileNameWithoutExtension();
        row.files.add (file);
        row.category = "PADS";
        row.library = library;
        rows.add (row);
        subpaths.add (fallback);
    }
}

//==============================================================================
void SamplePadEditorPanel::importChosenNordFile (const juce::File& file)
{
    if (engine == nullptr || ! file.existsAsFile())
        return;

    engine->selectedLayer.exchange (targetLayer < 0 ? -1 : std::min (targetLayer, numLayers - 1));
    // Copied now, because the target layer can change while the file is being read and the outcome
    // belongs to the layer the import started with.
    const auto layer = targetLayer;

    // A pad brought from the user's own library is remembered, so that later refreshes and sample look-ups search it
    // as well; then the library is walked again (the file's own library may be new), the file's default pad found in
    // what it holds and the file read. All of it runs on the engine's library pool, its stat calls and the write of
    // the folder list too: the panel says it is loading, and once it lands the list is rebuilt, following the layer's
    // new name to the row of the file and pad just imported.
    VedizurProcessor::NordImportSteps steps;
    // The steps capture nothing from the panel, since they run away from the message thread and
    // may outlast it.
    steps.placeFile = [] (const juce::File& imported)
    {
        belvarion::nord::NordPaths::rememberImportedPadLibrary (imported);
        return juce::File();
    };
    steps.chooseEntry = [] (const juce::File& chosen) { return resolveDefaultPadSubpathForFile (chosen); };

    // The file and layer are held by value and the panel weakly, so a late answer for a closed
    // panel does nothing.
    const auto landed = [safe = juce::WeakReference<SamplePadEditorPanel> (this), file, layer] (bool loaded, const juce::String& subPath)
    {
        if (auto* self = safe.get())
            self->showImportedNordFile (file, subPath, layer, loaded);
    };

    // The sub-path is passed empty because the chooseEntry step finds it later. A refused request
    // goes through the same ending as a failed load, with no sub-path.
    if (! engine->loadNordIntoLayerIndexingFirst (layer, file, {}, true, landed, std::move (steps)))
    {
        landed (false, {});
        return;
    }

    // The text uses the file's display name, as the layer does not carry the new timbre's name
    // until the load lands.
    statusText = "Carregando " + VedizurProcessor::prettyLabel (belvarion::nord::nordDisplayStem (file.getFileName()).trim())
                 + " no canal " + juce::String (layer + 1) + juce::String::fromUTF8 ("\xe2\x80\xa6");
    statusIsError = false;
    repaint();
}

// Rebuilds the view first and reports last, because refreshing and selecting a row both write
// their own status text.
void SamplePadEditorPanel::showImportedNordFile (const juce::File& file, const juce::String& subPath, int layer, bool loaded)
{
    refreshChannelBox();
    refreshPadEntries (false);
    rebuildAttachments();

    // The list now follows the layer's new name; the player expects the row of the file just imported instead.
    const auto base = belvarion::nord::nordDisplayStem (file.getFileName());

    for (int i = 0; i < padEntries.size(); ++i)
    {
        const auto& row = padEntries.getReference (i);

        // The import row is no result of an import, so it is never matched by name.
        if (isImportRow (row))
            continue;

        // The sub-path tells pads of one bundle apart: if a file has three preset rows, only the
        // one that was loaded matches. With an empty sub-path the file alone decides.
        const bool sameFile = ! row.files.isEmpty() && row.files.getFirst() == file
                              && (subPath.isEmpty() || padSubpaths[i].equalsIgnoreCase (subPath));

        // The name is the second way to match, for an import whose row points to a different file.
        // The first row to meet either test is taken.
        if (sameFile || row.name == base)
        {
            padList.selectRow (i, false, true);
            // Called explicitly so that the waveform and button are updated even when the list box
            // already had this row selected.
            selectPadRow (i);
            break;
        }
    }

    // On success the name is read from the layer, which now holds the pad. On failure the layer
    // may still hold its earlier timbre, so the file name is shown instead.
    statusText = loaded ? "Carregado " + VedizurProcessor::prettyLabel (layerTimbreName (layer)) + " no canal "
                              + juce::String (layer + 1)
                        : "Falha ao carregar " + file.getFileName();
    statusIsError = ! loaded;

    if (onLayerChanged)
        onLayerChanged();

    repaint();
}

std::function<void (SamplePadEditorPanel::NordFileContinuation)> SamplePadEditorPanel::createNordImporter()
{
    struct Dialog
    {
        std::unique_ptr<juce::FileChooser> chooser;
    };

    // The chooser must stay alive after the returned function ends, because the dialog runs
    // asynchronously. Shared ownership also lets the std::function be copied, with the copies
    // using the same dialog slot.
    auto dialog = std::make_shared<Dialog>();

    return [dialog] (NordFileContinuation done)
    {
        // Opening the dialog again replaces the chooser held in this slot.
        dialog->chooser = std::make_unique<juce::FileChooser> ("Importar Pad Nord (.nsmp, .nsmp2, .nsmp3, .nsmp4, .ns4y, .ns4b, .zip)",
                                                               belvarion::choosers::chooserStart (
                                                                   "nordPad", juce::File::getSpecialLocation (juce::File::userDocumentsDirectory)),
                                                               nordPadFilePatterns() + ";*.ns4p;*.ns4l;*.zip", true, false);
        const auto flags = juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles;

        dialog->chooser->launchAsync (flags, [done] (const juce::FileChooser& fc)
        {
            belvarion::choosers::remember ("nordPad", fc.getResult());
            // The selection is resolved asynchronously as well, so the continuation runs later,
            // and only with a file that exists.
            belvarion::nord::NordPaths::resolveChosenSelectionAsync (fc.getResult(), fc.getURLResult(),
                                                                     belvarion::nord::NordPaths::nordFolder(), ".nsmp4",
                                                                     [done] (const juce::File& file)
            {
                // A cancelled dialog changes nothing.
                if (file.existsAsFile() && done)
                    done (file);
            });
        });
    };
}

//==============================================================================
std::shared_ptr<const belvarion::nord::NsmpBank> SamplePadEditorPanel::Waveform::readNordBank (const juce::File& file, NordFormatKind kind,
                                                                                              const juce::String& entryPath)
{
    std::shared_ptr<const belvarion::nord::NsmpBank> bank;

    // Finds the sample a program plays. It captures the file by reference, so it may only be
    // called within this function.
    const auto programSample = [this, &file] (const belvarion::nord::NordStage4Program& program)
        -> std::shared_ptr<const belvarion::nord::NsmpBank>
    {
        if (! program.parsed)
            return nullptr;

        // Created on first need and kept with the card, so what has been indexed serves later
        // previews too.
        if (resolver == nullptr)
            resolver = std::make_unique<belvarion::nord::NordLibraryResolver>();

        // A bundle can carry the samples its programs refer to, so it is indexed before the hash
        // lookup.
        if (belvarion::nord::detectNordFormat (file) == NordFormatKind::Bundle)
            resolver->indexSingleFile (file);

        const auto root = belvarion::nord::NordPaths::inferLibraryRoot (file);

        // The library is scanned again only when the root differs from the last one, so moving
        // between files of one library does not walk its folders each time.
        if (root.isDirectory() && root != lastScannedRoot)
        {
            resolver->scanDirectory (root, 3);
            lastScannedRoot = root;
        }

        for (int layer = 0; layer < 3; ++layer)
        {
            // A synth preset is tried as layer 0 alone, whether or not that layer is marked
            // active. Any other program has its active layers tried from 0 to 2.
            const bool tried = layer == 0 ? (program.kind == (uint8_t) NordFormatKind::Stage4SynthPreset || program.isSynthLayerActive (0))
                                          : (program.kind != (uint8_t) NordFormatKind::Stage4SynthPreset && program.isSynthLayerActive (layer));
            const auto& s = program.synth.layers[layer];

            // A layer that plays an oscillator has no sample to draw, and one with both
            // identifiers zero gives nothing to look up.
            if (! tried || s.useOscillator || (s.sampleHash == 0 && s.sampleId == 0))
                continue;

            // The search ends at the first layer whose sample is located. A layer whose sample
            // cannot be found lets the next one be tried.
            if (const auto location = resolver->resolveSampleByHash (s.sampleHash, s.sampleId))
                return resolver->loadSampleBank (*location);
        }

        return nullptr;
    };

    const auto isSample = [] (NordFormatKind k) { return k == NordFormatKind::SampleV2 || k == NordFormatKind::SampleV3 || k == NordFormatKind::SampleV4; };
    // This test relies on the numeric order of NordFormatKind, so inserting or reordering
    // enumerators changes which kinds count as programs.
    const auto isProgram = [] (NordFormatKind k) { return (int) k >= 5 && (int) k <= 9; };

    if (isSample (kind))
    {
        // The size is checked before the file is opened. Exactly 67108864 bytes is still accepted
        // and one more leaves the bank null.
        if (nordSampleSizeAllowed (file.getSize()))
        {
            if (resolver == nullptr)
                resolver = std::make_unique<belvarion::nord::NordLibraryResolver>();

            bank = resolver->loadSampleFromFile (file);
        }
    }
    else if (isProgram (kind))
    {
        bank = programSample (belvarion::nord::NordStage4Program::parseFromFile (file));
    }
    else if (kind == NordFormatKind::Bundle && entryPath.isNotEmpty())
    {
        // The entry's own extension decides how its bytes are read, as the outer file's kind only
        // says that it is a bundle.
        const auto entryKind = belvarion::nord::detectNordFormatByExtension (entryPath);
        belvarion::nord::NordBundleArchive archive;
        juce::MemoryBlock bytes;

        // The steps run in order and stop at the first failure, so the parsers below see only
        // unpacked bytes within the size limit.
        if (archive.openFromFile (file) && archive.extractEntryByPath (entryPath, bytes)
            && nordSampleSizeAllowed ((juce::int64) bytes.getSize()))
        {
            if (isSample (entryKind))
            {
                auto loaded = std::make_shared<belvarion::nord::NsmpBank>();

                // The bank is handed over only after a successful load, so a damaged entry gives
                // null rather than a half-filled bank.
                if (loaded->loadFromMemory (bytes.getData(), bytes.getSize(), entryPath, true))
                    bank = std::move (loaded);
            }
            else if (isProgram (entryKind))
            {
                bank = programSample (belvarion::nord::NordStage4Program::parseFromMemory (bytes.getData(), bytes.getSize(), entryPath));
            }
        }
    }

    return bank;
}

// Reads from the bank without keeping a pointer to it: the name and peaks are returned as values,
// so the caller may release the bank afterwards.
SamplePadEditorPanel::Waveform::NordPreview SamplePadEditorPanel::Waveform::nordPreviewOf (const belvarion::nord::NsmpBank* bank)
{
    // Ruling out an empty sample list here is what makes the middle index below valid.
    if (bank == nullptr || ! bank->loaded || bank->samples.empty())
        return {};

    const belvarion::nord::NsmpDecodedSample* sample = nullptr;

    if (const auto* zone = bank->findZone (60, 100))
        sample = bank->getSampleForZone (*zone);

    // Reached when no zone covers the note or its zone has no sample. With five samples the index
    // is 2, and with one it is 0.
    if (sample == nullptr)
        sample = &bank->samples[bank->samples.size() / 2];

    // The peaks may come back empty for a very short sample, and the name is returned all the
    // same.
    return { bank->name, computePeaks (sample->audio, sample->numFrames, sample->numChannels) };
}
