/*
 * Turns a file and a sub-path into the source a pad plays. loadCustomNordPad decides by content
 * whether it has a sample or a program: a sample goes to installSamplePad, a program through layer
 * choice, parameter adaptation and, for a sample oscillator, a search for its sample. A bundle
 * without a named entry is searched in three passes, and the first usable entry wins. Both
 * installers overwrite the whole result, so nothing of an earlier pad remains in it.
 */
#include "nord/library/NordCustomPad.h"

#include "nord/formats/NordFormat.h"
#include "nord/formats/NsmpPadSource.h"
#include "nord/library/NordBundleArchive.h"
#include "nord/library/NordLibraryResolver.h"
#include "nord/library/NordPaths.h"
#include "nord/synth/NordSynthPad.h"

#include <algorithm>
#include <cmath>

namespace belvarion::nord
{

namespace
{
    const juce::String synthMarker ("#SYNTH=");

    bool isPadSampleKind (NordFormatKind k) noexcept
    {
        return k == NordFormatKind::SampleV2 || k == NordFormatKind::SampleV3 || k == NordFormatKind::SampleV4;
    }

    bool isPadProgramKind (NordFormatKind k) noexcept
    {
        return k == NordFormatKind::Stage4Program || k == NordFormatKind::Stage4Live;
    }

    // A bank may load without error and still hold no samples, so both are tested before it
    // becomes a pad.
    bool isPlayableBank (const std::shared_ptr<const NsmpBank>& bank) noexcept
    {
        return bank != nullptr && bank->loaded && ! bank->samples.empty();
    }

    // Needs a non-null bank. The name is copied out before the bank is moved into its render
    // source; after the move the pointer is empty.
    bool installSamplePad (std::shared_ptr<const NsmpBank> bank, const juce::String& entry, pads::CustomNordPad& result)
    {
        result = {};
        result.name = bank->name;
        result.subPath = entry;
        result.bank = std::make_shared<const NsmpPadRenderSource> (std::move (bank));
        return true;
    }

    std::shared_ptr<const NsmpBank> bankFromMemory (const juce::MemoryBlock& bytes, const juce::String& name, juce::String* error)
    {
        auto bank = std::make_shared<NsmpBank>();

        if (! bank->loadFromMemory (bytes.getData(), bytes.getSize(), name, true, error))
            return nullptr;

        return bank;
    }

    /** The sample a sample oscillator names, looked up in the places its program most likely came with. */
    std::shared_ptr<const NsmpBank> resolveLayerSample (const NordSynthLayerState& layer, const juce::File& file)
    {
        // The resolver is local, so each call indexes the folders anew and no lookup depends on an
        // earlier pad.
        NordLibraryResolver resolver;
        resolver.indexSingleFile (file);

        for (const auto& folder : NordPaths::searchDirectories())
            resolver.scanDirectory (folder, 3);

        const auto root = NordPaths::inferLibraryRoot (file);

        if (root.isDirectory())
            resolver.scanDirectory (root, 3);

        const auto own = file.getParentDirectory();

        // When the file's folder is itself the library root, it has just been scanned, and deeper.
        if (own != root)
            resolver.scanDirectory (own, 2);

        const auto location = resolver.resolveSampleByHash (layer.sampleHash, layer.sampleId);

        if (! location.has_value())
            return nullptr;

        auto bank = resolver.loadSampleBank (*location);
        return isPlayableBank (bank) ? bank : nullptr;
    }

    bool applyProgram (const NordStage4Program& program, const juce::File& file, const juce::String& subPath,
                       pads::CustomNordPad& result)
    {
        return applyParsedNordSynthProgramAsPad (program, file, subPath, result);
    }
}

// Text without "#" is returned whole; "#SYNTH=1" alone gives an empty path, which means that no
// entry was named.
juce::String nordPadEntryPath (const juce::String& subPath)
{
    return subPath.upToFirstOccurrenceOf ("#", false, false).trim();
}

int chooseNordPadSynthLayer (const NordStage4Program& program, const juce::String& subPath)
{
    const auto at = subPath.indexOfIgnoreCase (synthMarker);

    // An explicit number wins even if that layer is inactive. "#SYNTH=7" gives layer 2, and a
    // marker with no digits after it gives layer 0.
    if (at >= 0)
        return std::clamp (subPath.substring (at + synthMarker.length()).getIntValue(), 0, 2);

    // Real scores start at 100, so the first active layer always replaces this start value; with
    // none active, layer 0 remains.
    int best = 0, bestScore = -1;

    for (int layer = 0; layer < 3; ++layer)
    {
        if (! program.isSynthLayerActive (layer))
            continue;

        const auto& s = program.synth.layers[layer];
        // Voice mode weighs most but does not decide alone: a layer with `voiceMode` 0 and no
        // bonus has 140, while another mode with all three has 100 + 25 + 15 + 10 = 150 and wins.
        int score = s.voiceMode == 0 ? 140 : 100;

        // A layer confined to one part of a split keyboard is a worse pad than one that plays everywhere.
        if (! (program.split.on && s.kbZone < 2))
            score += 25;

        if (s.level > 0)
            score += 15;

        if (s.ampEnvDecay >= 90)
            score += 10;

        // Strictly greater, so that a tie stays with the lower layer.
        if (score > bestScore)
        {
            best = layer;
            bestScore = score;
        }
    }

    return best;
}

NordSynthParams adaptNordSynthParamsForPad (NordSynthParams p)
{
    // The pad is a held four-note chord: a mono layer would keep one note, a decaying one would fade out of its loop.
    p.voiceMode = 0;
    // Keeps only the sign of the shift: 3 becomes 1, -2 becomes -1 and 0 stays 0.
    p.octaveShift = (p.octaveShift > 0) - (p.octaveShift < 0);
    p.ampDecayHold = true;
    p.ampSustain = 1.0f;
    // The limits work in one direction only: shorter attacks and higher levels than these pass
    // unchanged.
    p.ampAttack = std::min (p.ampAttack, 0.45f);
    p.filterEnvAttack = std::min (p.filterEnvAttack, 1.2f);
    p.level = std::max (p.level, 0.55f);
    return p;
}

bool applyParsedNordSynthProgramAsPad (const NordStage4Program& program, const juce::File& file,
                                       const juce::String& subPath, pads::CustomNordPad& result)
{
    const auto layerIndex = chooseNordPadSynthLayer (program, subPath);
    const auto& layer = program.synth.layers[layerIndex];
    auto params = adaptNordSynthParamsForPad (layer.toDspParams (120));

    std::shared_ptr<const NsmpBank> bank;

    if (params.oscBank == sampleBank)
    {
        bank = resolveLayerSample (layer, file);

        // From here `bank` stays null, which also keeps `result.bank` unset below.
        if (bank == nullptr)
        {
            params.oscBank = analogBank;
            params.oscCategory = 0;
            params.oscWave = 3;
        }
    }

    // An unnamed program takes its name from the entry, or from the file when no entry is given.
    // With "Synth\Warm.ns4y" the part passed on is "Warm.ns4y".
    auto name = program.name.trim();

    if (name.isEmpty())
    {
        const auto entry = nordPadEntryPath (subPath);
        const auto fileName = entry.isNotEmpty() ? entry.replaceCharacter ('\\', '/').fromLastOccurrenceOf ("/", false, false)
                                                 : file.getFileName();
        name = nordDisplayStem (fileName).trim();
    }

    result = {};
    result.synth = std::make_shared<const NordSynthPadRenderSource> (params, bank, name);

    // The synth source and this one share the same decoded bank, so `bank` must not be moved away
    // above.
    if (bank != nullptr)
        result.bank = std::make_shared<const NsmpPadRenderSource> (bank);

    result.name = name;
    // Kept whole, including a "#SYNTH=" part, so that an explicit layer choice stays with the pad.
    result.subPath = subPath;
    return true;
}

bool loadCustomNordPad (const juce::File& file, const juce::String& rawSubPath, pads::CustomNordPad& result,
                        juce::String* error)
{
    if (! file.exists())
    {
        if (error != nullptr)
            *error = "File not found: " + file.getFullPathName();

        return false;
    }

    const auto subPath = rawSubPath.trim();
    const auto kind = detectNordFormat (file);
    const auto entry = nordPadEntryPath (subPath);

    // Everything except a bundle with a named entry is handled here. For a single file an entry
    // path selects nothing, but "#SYNTH=" still counts.
    if (kind != NordFormatKind::Bundle || entry.isEmpty())
    {
        {
            // Sample loading is tried first whatever the detected kind. It gets no error pointer,
            // because failing here is normal for a program or bundle and must not leave a message.
            auto bank = std::make_shared<NsmpBank>();

            if (bank->loadFromFile (file, true, nullptr) && isPlayableBank (bank))
                return installSamplePad (std::move (bank), {}, result);
        }

        if (kind != NordFormatKind::Bundle)
        {
            const auto program = NordStage4Program::parseFromFile (file, error);
            return program.parsed && applyProgram (program, file, subPath, result);
        }

        NordBundleArchive archive;

        if (! archive.openFromFile (file, error))
            return false;

        // Leaves `program` unparsed when the entry cannot be extracted, so callers go by the
        // return value.
        const auto parseEntry = [&] (const NordBundleEntryInfo& e, NordStage4Program& program)
        {
            juce::MemoryBlock bytes;

            if (! archive.extractEntryBytes (e.zipIndex, bytes))
                return false;

            program = NordStage4Program::parseFromMemory (bytes.getData(), bytes.getSize(), e.path, error);
            return program.parsed;
        };

        // First pass: synth presets, in archive order. One that does not parse is passed over.
        for (const auto& e : archive.entries)
        {
            NordStage4Program program;

            if (e.kind == NordFormatKind::Stage4SynthPreset && parseEntry (e, program))
                return applyProgram (program, file, e.path, result);
        }

        // Second pass: samples. A failing entry may put its message into `error` although a later
        // one succeeds, so only the return value tells success.
        for (const auto& e : archive.entries)
        {
            if (! isPadSampleKind (e.kind))
                continue;

            juce::MemoryBlock bytes;

            if (! archive.extractEntryBytes (e.zipIndex, bytes))
                continue;

            if (auto bank = bankFromMemory (bytes, e.path, error); isPlayableBank (bank))
                return installSamplePad (std::move (bank), e.path, result);
        }

        // Third pass: whole programs. The first one without an active synth layer is remembered
        // and used only if no later program has an active one.
        NordStage4Program silentFallback;
        juce::String silentFallbackPath;

        for (const auto& e : archive.entries)
        {
            NordStage4Program program;

            if (! isPadProgramKind (e.kind) || ! parseEntry (e, program))
                continue;

            if (program.isSynthLayerActive (0) || program.isSynthLayerActive (1) || program.isSynthLayerActive (2))
                return applyProgram (program, file, e.path, result);

            if (! silentFallback.parsed)
            {
                silentFallback = program;
                silentFallbackPath = e.path;
            }
        }

        return silentFallback.parsed && applyProgram (silentFallback, file, silentFallbackPath, result);
    }

    NordBundleArchive archive;
    juce::MemoryBlock bytes;

    // The order matters: extraction needs the opened archive. A message already set by opening is
    // kept, and the general one fills in only when there is none.
    if (! archive.openFromFile (file, error) || ! archive.extractEntryByPath (entry, bytes))
    {
        if (error != nullptr && error->isEmpty())
            *error = "Bundle entry not found: " + entry;

        return false;
    }

    // The kind is detected from the entry's bytes, with its extension passed along, rather than
    // taken from the archive's listing.
    const auto entryKind = detectNordFormatFromBytes (bytes.getData(), bytes.getSize(), nordPathExtension (entry));

    if (isPadSampleKind (entryKind))
    {
        if (auto bank = bankFromMemory (bytes, entry, error); isPlayableBank (bank))
            return installSamplePad (std::move (bank), entry, result);

        // An entry recognised as a sample is not tried as a program when its bank is unusable.
        return false;
    }

    const auto program = NordStage4Program::parseFromMemory (bytes.getData(), bytes.getSize(), entry, error);
    return program.parsed && applyProgram (program, file, subPath, result);
}

} // namespace belvarion::nord
