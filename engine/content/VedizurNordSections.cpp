// One piano or synth section layer of a Stage 4 program built on one layer: its sound found in the library (or,
// for a live session, chosen there), its engine created and configured completely, then installed, and the
// layer's own controls set from the section layer.

#include "engine/content/NordSectionLoading.h"
#include "nord/engines/NordLayerInstance.h"
#include "nord/library/NordLibraryResolver.h"

namespace belvarion::engine::nordsection
{

namespace
{
    // True as soon as one of the three morph sources has a non-zero amount. The piano and synth
    // loaders use it to decide who applies the level: the engine or the layer.
    bool nordSectionAnyMorph (const belvarion::nord::NordMorphTriple& t) noexcept
    {
        return t.wheel != 0 || t.aftertouch != 0 || t.pedal != 0;
    }

    // Until the engine is prepared with a positive sample rate, a section is built for 48000 Hz,
    // so it can be created before audio runs.
    double nordSectionLoadRate (const VedizurProcessor& engine) noexcept
    {
        return engine.enginePrepared.load() && engine.engineSampleRate > 0.0 ? engine.engineSampleRate : 48000.0;
    }

    // A block size below 256 is raised to it: 64 gives 256, while 512 stays 512.
    int nordSectionLoadBlock (const VedizurProcessor& engine) noexcept
    {
        return std::max (256, engine.engineMaximumBlock);
    }

    // Appends the section's selector to the program's subpath: an empty base with "#PIANO=" and 1
    // gives "#PIANO=1".
    juce::String nordSectionSelectorSubpath (const juce::String& baseSubpath, const char* selector, int index)
    {
        return baseSubpath + selector + juce::String (index);
    }

    // Gives the layer the note range of its keyboard zone. Without a split the full range 0 to 127
    // is still written, so a narrower zone set earlier doesn't stay behind.
    void nordSectionSetZone (VedizurProcessor& engine, int target, const belvarion::nord::NordSplitConfig& split, bool useSplit,
                         int kbZone)
    {
        int low = 0, high = 127;

        if (useSplit)
        {
            const auto bounds = belvarion::nord::computeNordZoneNoteBounds (split, kbZone);
            low = juce::jlimit (0, 127, (int) belvarion::nord::nordZoneLowNote (bounds));
            // The lower limit is the low note just computed, so the range can't be inverted: a low
            // of 60 with a high of 59 becomes 60 to 60.
            high = juce::jlimit (low, 127, (int) belvarion::nord::nordZoneHighNote (bounds));
        }

        engine.setLayerNoteZone (target, low, high);
    }

    /** The bank a section plays: the one handed in for its place, else from memory, else read here unless the
        load defers reads (then null, with the place kept in `unread`) or its reading half already failed to decode
        it (then null: a failed decode, as the read here would give). */
    template <typename Bank>
    std::shared_ptr<const Bank> nordSectionBank (SectionLoad& load, const belvarion::nord::NordLibraryResolver::SoundLocation& location,
                                                 const std::shared_ptr<const Bank>& handed,
                                                 std::shared_ptr<const Bank> (belvarion::nord::NordLibraryResolver::*inMemory) (const belvarion::nord::NordLibraryResolver::SoundLocation&) const,
                                                 std::shared_ptr<const Bank> (belvarion::nord::NordLibraryResolver::*read) (const belvarion::nord::NordLibraryResolver::SoundLocation&),
                                                 bool (belvarion::engine::FailedNordBanks::*failedBefore) (const belvarion::nord::NordLibraryResolver::SoundLocation&) const,
                                                 belvarion::nord::NordLibraryResolver& resolver)
    {
        // The handed bank is returned even when it is null. That null leaves `unread` unset, so it
        // counts as a failed sound and not as one still to be read.
        if (load.handed != nullptr && belvarion::nord::NordLibraryResolver::sameBank (load.handed->location, location))
            return handed;

        // After a failed decode only memory is asked, and the file isn't decoded a second time.
        if (load.failedOnPool != nullptr && (load.failedOnPool->*failedBefore) (location))
            return (resolver.*inMemory) (location);

        if (! load.deferBankReads)
            return (resolver.*read) (location);

        if (auto bank = (resolver.*inMemory) (location))
            return bank;

        // Set only here, which is what lets a caller tell a bank still to be read from one that
        // failed: both return null.
        load.unread = location;
        return nullptr;
    }

    /** The materialisation's sample choice: the first entry with the highest score, or none for an empty library. */
    std::optional<belvarion::nord::NordLibraryResolver::SoundLocation> nordSectionChooseSample (belvarion::nord::NordLibraryResolver& resolver)
    {
        std::optional<belvarion::nord::NordLibraryResolver::SoundLocation> best;
        int bestScore = 0;

        for (const auto& entry : resolver.getAvailableSamples())
        {
            const int score = sampleChoiceScore ((entry.entryName + " " + entry.displayName).toLowerCase());

            // The test for an empty `best` lets the first entry in even with a negative score. A
            // library holding only a drum sound at -80 therefore still yields a choice. The strict
            // comparison keeps the earlier entry on a tie.
            if (! best.has_value() || score > bestScore)
            {
                best = entry;
                bestScore = score;
            }
        }

        return best;
    }
}

belvarion::nord::NordPianoParams defaultPianoParams()
{
    belvarion::nord::NordPianoParams p;
    p.kbTouch = 1;
    p.stringResonance = true;
    p.stringResonanceAmount = 0.45f;
    p.pedalNoise = true;
    p.sustainPedal = true;
    p.octaveShift = 0;
    p.gain = 1.0f;
    return p;
}

// The category given to the layer when the piano is installed, taken from the bank itself and not
// from the program's own category field.
juce::String pianoCategory (const belvarion::nord::NpnoBank& bank)
{
    return bank.isElectricOrClav() || bank.typeCode == 16 ? juce::String ("EP & TECLAS") : juce::String ("PIANOS");
}

// Scores a name by the words it contains. The text must already be lower case, because the search
// is case sensitive. Each group counts once however many of its words match: "warm pad strings"
// gives 45 + 40 + 24 = 109, and "bass pad" gives 40 - 80 = -40.
int sampleChoiceScore (const juce::String& text)
{
    const auto any = [&text] (std::initializer_list<const char*> words)
    {
        for (const auto* w : words)
            if (text.contains (w))
                return true;

        return false;
    };

    int score = 0;
    score += text.contains ("worship") ? 60 : 0;
    score += text.contains ("warm") ? 45 : 0;
    score += text.contains ("pad") ? 40 : 0;
    score += any ({ "ambient", "atmos", "shimmer" }) ? 32 : 0;
    score += any ({ "string", "choir", "soft" }) ? 24 : 0;
    score -= any ({ "drum", "perc", "sfx", "bass", "brass", "clav" }) ? 80 : 0;
    return score;
}

// Resolves the piano, obtains its bank, configures a new engine and installs it on `target`. False
// means nothing was reported as installed; `load.needsLibraryIndex` or `load.unread` then tells
// whether the load is waiting for the library walk or for a bank read. A sound chosen on the way
// is written into `load.program`, so a repeated load finds it by its hash.
bool loadPianoSection (VedizurProcessor& engine, SectionLoad& load, int target, int index, bool partOfProgram)
{
    if (target < 0 || target >= VedizurProcessor::numLayers || engine.nordResolver == nullptr)
        return false;

    // Any index above 0 means the second piano layer, and anything else the first, which keeps the
    // array access in range.
    const int i = index > 0 ? 1 : 0;
    auto& program = load.program;
    auto& piano = program.piano.layers[i];
    auto& resolver = *engine.nordResolver;
    // A section that waited for the library's walk found nothing before it: it goes on with the choice.
    const bool walkedFirst = load.handed != nullptr && load.handed->libraryWalkedFirst && piano.pianoHash == 0;
    auto location = walkedFirst ? std::nullopt : resolver.resolvePianoByHash (piano.pianoHash, piano.category);

    if (! location.has_value() && load.chooseMissingSounds)
    {
        // A piano named by the program but missing from the library is not replaced by another one.
        if (piano.pianoHash != 0)
            return false;

        // The choice needs the whole library: walked on the library pool, never here, as it takes seconds on a slow
        // disk.
        if (! engine.nordLibraryIndexed)
        {
            load.needsLibraryIndex = true;
            return false;
        }

        // The second piano layer asks for category 2 whatever its own field says; the first uses
        // the category stored in the program.
        auto list = resolver.getAvailablePianos (i == 1 ? 2 : piano.category);

        if (list.empty())
            list = resolver.getAvailablePianos (-1);

        if (list.empty())
            return false;

        // The two piano layers should get different sounds where the library allows it. With A and
        // B in the list and A on the other layer, B is taken. With A alone, no entry qualifies and
        // the front of the list is used for both.
        const uint32_t other = program.piano.layers[1 - i].pianoHash;
        const auto* chosen = &list.front();

        for (const auto& entry : list)
        {
            if (entry.nameHash != 0 && entry.nameHash != other)
            {
                chosen = &entry;
                break;
            }
        }

        piano.pianoHash = chosen->nameHash;

        // A negative bank number leaves the program's category as it was.
        if (chosen->pianoBank >= 0)
            piano.category = chosen->pianoBank;

        // The choice goes through the same lookup as a piano named by the program, so both reach
        // the bank by one route.
        location = resolver.resolvePianoByHash (piano.pianoHash, piano.category);
    }

    if (! location.has_value())
        return false;

    using Resolver = belvarion::nord::NordLibraryResolver;
    // The handed bank is fetched through a null check because this argument is evaluated on each
    // load, also when nothing was handed in.
    const auto bank = nordSectionBank<belvarion::nord::NpnoBank> (load, *location, load.handed != nullptr ? load.handed->piano : nullptr,
                                                                  &Resolver::findLoadedPianoBank, &Resolver::loadPianoBank,
                                                                  &belvarion::engine::FailedNordBanks::holdsPiano, resolver);

    // A bank without zones or strokes has nothing to play and is refused before an engine is built
    // for it.
    if (bank == nullptr || ! bank->loaded || bank->zones.empty() || bank->strokes.empty())
        return false;

    auto params = piano.toDspParams();
    // The octave shift is divided between the layer, which takes up to two octaves, and the
    // engine, which takes the rest. A shift of 3 becomes 2 on the layer and 1 in the engine; a
    // shift of -1 stays wholly on the layer.
    const int hostOctave = juce::jlimit (-2, 2, (int) piano.octaveShift);
    params.octaveShift = juce::jlimit (-4, 4, (int) piano.octaveShift - hostOctave);
    // The level must be applied once only. With a level morph the engine keeps its gain and the
    // layer is set to full, 127; without one the layer carries the level and the engine's gain
    // becomes 1.
    const bool morphed = nordSectionAnyMorph (piano.levelMorph);
    const int hostLevel = morphed ? 127 : piano.level;

    if (! morphed)
        params.gain = 1.0f;

    const auto displayName = program.name + " - " + bank->name;
    auto nordPath = load.path;
    auto nordSubpath = nordSectionSelectorSubpath (load.baseSubpath, "#PIANO=", i);

    // Without a program path the layer refers to the sound file itself. The selector is dropped
    // then, since it picks a section inside a program.
    if (nordPath.isEmpty() && location->file.existsAsFile())
    {
        nordPath = location->file.getFullPathName();
        nordSubpath = {};
    }

    auto instance = belvarion::nord::NordLayerInstance::createPiano (bank, params, nordSectionLoadRate (engine), nordSectionLoadBlock (engine),
                                                                     nordPath, displayName);

    if (instance == nullptr)
        return false;

    const bool useSplit = partOfProgram && program.split.on;

    // Split routing applies only to a section loaded as part of a program whose split is on. The
    // same flag later decides the layer's note zone, so the two agree.
    if (useSplit)
        instance->configureSplitRouting (program.split, piano.kbZone);

    instance->configureMorphs (piano.levelMorph, {}, {}, {});
    instance->setLevelViaEffects (morphed);
    instance->raiseDirty();

    // The engine is moved away here, so all its configuration has to come before this call and
    // `instance` must not be used after it.
    const bool committed = engine.commitNordLayerInstance (target, std::move (instance), nordPath, nordSubpath, displayName,
                                                           "Nord Stage 4 Piano", pianoCategory (*bank), load.resetParameters);

    // Without `resetParameters` the new engine is installed, but the layer's effects, level,
    // octave and note zone are not set from the section.
    if (committed && load.resetParameters)
    {
        engine.applyNordFxAndLevelToLayer (target, piano.fx, hostLevel, hostOctave, load.transpose, load.tempo);
        nordSectionSetZone (engine, target, program.split, useSplit, piano.kbZone);
    }

    return committed;
}

// Works like the piano loader, with one more way out: when `chooseMissingSounds` is set, a synth
// without a usable sample falls back to an oscillator. Besides the choice of sample, that fallback
// is also written into `load.program`.
bool loadSynthSection (VedizurProcessor& engine, SectionLoad& load, int target, int index, bool partOfProgram)
{
    if (target < 0 || target >= VedizurProcessor::numLayers || engine.nordResolver == nullptr)
        return false;

    const int i = juce::jlimit (0, 2, index);
    auto& program = load.program;
    auto& synth = program.synth.layers[i];
    auto& resolver = *engine.nordResolver;
    std::optional<belvarion::nord::NordLibraryResolver::SoundLocation> location;
    std::shared_ptr<const belvarion::nord::NsmpBank> bank;
    bool fallbackPad = false;

    if (! synth.useOscillator)
    {
        bool choosing = false;

        // A named sample is looked up as it is. So is an unnamed one when the load may not choose,
        // and the lookup then simply decides whether there is a sound.
        if (synth.sampleHash != 0 || synth.sampleId != 0 || ! load.chooseMissingSounds)
        {
            location = resolver.resolveSampleByHash (synth.sampleHash, synth.sampleId);
        }
        else if (! engine.nordLibraryIndexed)
        {
            // As for a piano: the choice waits for the library's walk on the pool.
            load.needsLibraryIndex = true;
            return false;
        }
        else
        {
            choosing = true;

            // An empty library gives no choice. `location` stays empty while `choosing` is true,
            // which leads to the pad settings below.
            if (const auto chosen = nordSectionChooseSample (resolver))
            {
                synth.sampleHash = chosen->nameHash;
                synth.sampleId = chosen->sampleId;
                synth.oscBank = belvarion::nord::sampleBank;
                location = resolver.resolveSampleByHash (synth.sampleHash, synth.sampleId);
            }
        }

        if (location.has_value())
        {
            using Resolver = belvarion::nord::NordLibraryResolver;
            bank = nordSectionBank<belvarion::nord::NsmpBank> (load, *location, load.handed != nullptr ? load.handed->sample : nullptr,
                                                               &Resolver::findLoadedSampleBank, &Resolver::loadSampleBank,
                                                               &belvarion::engine::FailedNordBanks::holdsSample, resolver);

            // This exit must come before the fallback below. A sample that is merely waiting to be
            // read would otherwise be taken for a missing one, and the program would be rewritten
            // to the oscillator.
            if (load.unread.has_value())
            {
                // The chosen hash is already in the program, so the next attempt takes the branch
                // for named samples and `choosing` starts false. This flag keeps the knowledge
                // that the sound was a choice.
                load.unreadWasChosen = choosing;
                return false;
            }

            // The sample the library chose before it was read is still the choice when the read brings nothing.
            choosing = choosing || (load.handed != nullptr && load.handed->chosen
                                    && belvarion::nord::NordLibraryResolver::sameBank (load.handed->location, *location));
        }

        if (bank == nullptr && ! load.chooseMissingSounds)
            return false;

        if (bank == nullptr)
        {
            // A live session's synth never stays silent for want of a sample: it plays the analog oscillator, and
            // a sound that was being chosen becomes the warm pad. Both are written into the session's program.
            synth.useOscillator = true;
            synth.oscBank = belvarion::nord::analogBank;

            // A sample the program named itself changes only the source when it is missing; its
            // envelope, filter and unison stay. Only a sound that was being chosen gets the pad's
            // settings.
            if (choosing)
            {
                fallbackPad = true;
                synth.unison = 2;
                synth.oscType = 0;
                synth.oscWave = 3;
                synth.ampEnvAttack = 52;
                synth.ampEnvDecay = 127;
                synth.ampEnvRelease = 78;
                synth.filterOn = true;
                synth.filterType = 1;
                synth.filterCutoff = 68;
            }
        }
    }

    // Computed after the fallback, so that the engine's parameters include the oscillator and pad
    // values written above.
    auto params = synth.toDspParams (load.tempo);
    // Divided as for a piano, with a wider rest for the engine: a shift of 5 becomes 2 on the
    // layer and 3 in the engine.
    const int hostOctave = juce::jlimit (-2, 2, (int) synth.octaveShift);
    params.octaveShift = juce::jlimit (-6, 6, (int) synth.octaveShift - hostOctave);
    const bool morphed = nordSectionAnyMorph (synth.levelMorph);
    const int hostLevel = morphed ? 127 : synth.level;

    if (! morphed)
        params.level = 1.0f;

    const auto soundName = bank != nullptr ? bank->name
                         : fallbackPad ? juce::String ("Warm Vavazoz Pad") : juce::String ("Stage 4 Synth");
    const bool synthPreset = program.kind == (uint8_t) belvarion::nord::NordFormatKind::Stage4SynthPreset;
    // A synth preset that may not choose sounds shows its own name alone; otherwise the sound's
    // name follows the program's.
    const auto displayName = synthPreset && ! load.chooseMissingSounds ? program.name : program.name + " - " + soundName;
    auto nordPath = load.path;
    auto nordSubpath = nordSectionSelectorSubpath (load.baseSubpath, "#SYNTH=", i);

    if (nordPath.isEmpty() && location.has_value() && location->file.existsAsFile())
    {
        nordPath = location->file.getFullPathName();
        nordSubpath = {};
    }

    // `bank` is null here when the layer plays an oscillator, whether the program asked for it or
    // the fallback set it.
    auto instance = belvarion::nord::NordLayerInstance::createSynth (bank, params, nordSectionLoadRate (engine), nordSectionLoadBlock (engine),
                                                                     nordPath, displayName);

    if (instance == nullptr)
        return false;

    const bool useSplit = partOfProgram && program.split.on;

    if (useSplit)
        instance->configureSplitRouting (program.split, synth.kbZone);

    instance->configureMorphs (synth.levelMorph, synth.filterCutoffMorph, synth.oscControlMorph, synth.panMorph);
    instance->setLevelViaEffects (morphed);
    instance->raiseDirty();
    instance->configureSynthExtraMorphs (synth, load.tempo);

    // Not installed yet, so this thread may still hand the new engine the pedal position.
    if (synth.levelMorph.pedal != 0 || synth.filterCutoffMorph.pedal != 0)
        instance->setControlPedal (engine.nordSessionControlPedal.load());

    const bool committed = engine.commitNordLayerInstance (target, std::move (instance), nordPath, nordSubpath, displayName,
                                                           "Nord Stage 4 Synth", "PADS", load.resetParameters);

    if (! committed)
        return false;

    // Stored only after the install succeeded, so a failed load leaves the layer's hold state
    // alone. It needs both the section's switch and the layer's own, and it is set even when the
    // parameters are not reset.
    engine.nordKbHold[(size_t) target].store (program.synth.kbHold && synth.kbHold);

    if (load.resetParameters)
    {
        engine.applyNordSynthFilterToHostParameters (target, synth);
        engine.applyNordFxAndLevelToLayer (target, synth.fx, hostLevel, hostOctave, load.transpose, load.tempo);
        nordSectionSetZone (engine, target, program.split, useSplit, synth.kbZone);
    }

    return true;
}

} // namespace belvarion::engine::nordsection
