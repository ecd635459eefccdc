/*
 * Turns what is installed into a short, ordered list of sounds per instrument, and judges with the
 * same ranking whether a layer plays a piano. A look fills an InstalledSounds: `installedSounds`
 * does it on the calling thread, `lookAtInstalledSounds` on a pool with a time limit. `planPatch`
 * then ranks and cuts the lists, and `offer` reduces them to what the dialog shows. Neither needs
 * the engine, so a plan can be built again from a kept look through `installedSoundsWith`.
 */
#include "app/StagePatchPlan.h"
#include "app/QaMilliseconds.h"
#include "engine/content/SoundFontLayerPlayer.h"
#include "ui/picker/PickerCatalogue.h"

#include <algorithm>
#include <mutex>

namespace belvarion::stage
{

namespace
{
    // Banks from this number up are refused outright, before program or name is considered.
    constexpr int bankOfDrums = 128;
    /** A preset found by its name only ranks after every General MIDI one. */
    constexpr int rankByName = 10;
    /** A variation bank ranks after the main bank. */
    constexpr int rankOfVariation = 20;

    /** The General MIDI programs that serve each instrument, best first. */
    const std::vector<int>& generalMidiPrograms (PatchInstrument instrument)
    {
        // A program's place in its list is its rank. Each list must stay at ten entries or fewer,
        // because an eleventh would get rank 10 and tie with `rankByName`.
        static const std::vector<int> piano { 0, 1, 2, 3, 4, 5 };
        static const std::vector<int> pad { 89, 88, 91, 94, 90, 92, 95, 93 };
        static const std::vector<int> strings { 48, 49, 44, 50, 51, 40, 41, 42 };
        static const std::vector<int> organ { 16, 19, 17, 18, 20 };

        switch (instrument)
        {
            case PatchInstrument::piano:   return piano;
            case PatchInstrument::pad:     return pad;
            case PatchInstrument::strings: return strings;
            case PatchInstrument::organ:   break;
        }

        // The organ leaves the switch by `break` and shares this return, so a value outside the
        // enum also yields a valid reference.
        return organ;
    }

    // Matches a piece of the lowered name, in English or Portuguese. The accented word goes
    // through `fromUTF8` because a plain char literal given to juce::String is expected to be
    // ASCII.
    bool nameSays (PatchInstrument instrument, const juce::String& name)
    {
        const auto n = name.toLowerCase();

        switch (instrument)
        {
            case PatchInstrument::piano:   return n.contains ("piano");
            case PatchInstrument::pad:     return n.contains ("pad");
            case PatchInstrument::strings: return n.contains ("string") || n.contains ("cordas");
            case PatchInstrument::organ:   return n.contains ("organ") || n.contains (juce::String::fromUTF8 ("órgão")) || n.contains ("orgao");
        }

        return false;
    }

    // Stores the position in `entries`, not the files, so the source has meaning only against a
    // catalogue in the same order.
    PatchSource timbreSource (const juce::Array<VedizurProcessor::TimbreEntry>& entries, int index)
    {
        PatchSource s;
        s.kind = PatchSource::Kind::timbre;
        s.entry = index;
        s.name = VedizurProcessor::prettyLabel (entries.getReference (index).name);
        return s;
    }

    // An unnamed preset gets a number counted from one: index 0 in "Stage.sf2" shows as "Preset 1
    // (Stage)".
    juce::String presetDisplayName (const InstalledSoundFont& font, const solmeasf2::PresetHeader& preset)
    {
        const auto name = preset.name.isNotEmpty() ? preset.name : "Preset " + juce::String (preset.index + 1);
        return name + " (" + font.file.getFileNameWithoutExtension() + ")";
    }

    // Keeps the catalogue's own order and compares the category exactly, case included. An entry
    // without files is passed over, since it would take up a candidate place with nothing to load.
    void addTimbres (std::vector<PatchSource>& to, const juce::Array<VedizurProcessor::TimbreEntry>& entries, const char* category)
    {
        for (int i = 0; i < entries.size(); ++i)
            if (entries.getReference (i).category == category && ! entries.getReference (i).files.isEmpty())
                to.push_back (timbreSource (entries, i));
    }

    /** Every installed SoundFont preset that serves the instrument, best rank first (files in their order). */
    void addSoundFontPresets (std::vector<PatchSource>& to, const std::vector<InstalledSoundFont>& fonts, PatchInstrument instrument)
    {
        // The rank travels beside its source because PatchSource has no field for it; it is
        // dropped once the order is settled.
        std::vector<std::pair<int, PatchSource>> ranked;

        for (const auto& font : fonts)
            for (const auto& preset : font.presets)
                if (const int rank = soundFontPresetRank (instrument, preset); rank >= 0)
                {
                    PatchSource s;
                    s.kind = PatchSource::Kind::soundFont;
                    s.file = font.file;
                    s.preset = preset.index;
                    s.name = presetDisplayName (font, preset);
                    ranked.emplace_back (rank, s);
                }

        // The sort has to be stable: presets of equal rank then stay in file order, and in preset
        // order within a file. Only the ranks are compared, as PatchSource has no ordering of its
        // own.
        std::stable_sort (ranked.begin(), ranked.end(), [] (const auto& a, const auto& b) { return a.first < b.first; });

        for (auto& r : ranked)
            to.push_back (std::move (r.second));
    }

    // Uses the family PatchSource starts with and takes the name from it, so changing that default
    // changes both together.
    PatchSource builtInOrgan()
    {
        PatchSource organ;
        organ.kind = PatchSource::Kind::organ;
        organ.name = VedizurProcessor::solmeaOrganName ((int) organ.organFamily);
        return organ;
    }
}

// The program is tried before the name. For strings, bank 0 program 49 gives 1, a bank 0 preset
// known only by its name gives 10, bank 8 program 49 gives 21 and a bank 8 name match gives 30. A
// name match in the main bank therefore beats a program match in a variation bank.
int soundFontPresetRank (PatchInstrument instrument, const solmeasf2::PresetHeader& preset)
{
    // Stands ahead of the name test, so a drum kit with "piano" in its name is not taken for a
    // piano.
    if (preset.bank >= bankOfDrums)
        return -1;

    const int variation = preset.bank == 0 ? 0 : rankOfVariation;
    const auto& programs = generalMidiPrograms (instrument);

    if (const auto it = std::find (programs.begin(), programs.end(), preset.program); it != programs.end())
        return variation + (int) (it - programs.begin());

    return nameSays (instrument, preset.name) ? variation + rankByName : -1;
}

// The offer's arrays are filled by the same index as `candidates`, which is the PatchInstrument
// value, so the two must keep one order and size.
PatchOffer PatchPlan::offer() const
{
    PatchOffer o;
    o.catalogueLoading = catalogueLoading;
    o.soundFontFiles = soundFontFiles;
    o.soundFontFilesLookedAt = soundFontFilesLookedAt;

    for (size_t i = 0; i < candidates.size(); ++i)
    {
        o.available[i] = ! candidates[i].empty();
        // `front()` on an empty list is undefined, hence the empty name for an instrument without
        // candidates.
        o.soundName[i] = candidates[i].empty() ? juce::String() : candidates[i].front().name;
    }

    return o;
}

// The order of the appends below is the order of preference between kinds of source; ranks are
// compared only among SoundFont presets.
PatchPlan planPatch (const InstalledSounds& installed)
{
    // A named empty array lets both arms of the conditional be const lvalues, so the reference
    // binds without copying the catalogue. A temporary here would force a copy.
    static const juce::Array<VedizurProcessor::TimbreEntry> none;
    const auto& catalogue = installed.catalogueReady ? installed.entries : none;

    PatchPlan plan;
    plan.catalogueLoading = ! installed.catalogueReady;
    plan.soundFontFiles = installed.soundFontFiles;
    plan.soundFontFilesLookedAt = installed.soundFontFilesLookedAt;

    auto& piano = plan.candidates[(size_t) PatchInstrument::piano];

    for (const auto& file : installed.nordPianos)
    {
        PatchSource s;
        s.kind = PatchSource::Kind::nordPiano;
        s.file = file;
        s.name = file.getFileNameWithoutExtension();
        piano.push_back (s);
    }

    addTimbres (piano, catalogue, "PIANOS");
    addSoundFontPresets (piano, installed.soundFonts, PatchInstrument::piano);

    auto& pad = plan.candidates[(size_t) PatchInstrument::pad];
    addTimbres (pad, catalogue, "PADS");
    addTimbres (pad, catalogue, "AMBIENCIAS");
    addSoundFontPresets (pad, installed.soundFonts, PatchInstrument::pad);

    auto& strings = plan.candidates[(size_t) PatchInstrument::strings];
    addTimbres (strings, catalogue, "STRINGS");
    addSoundFontPresets (strings, installed.soundFonts, PatchInstrument::strings);

    auto& organ = plan.candidates[(size_t) PatchInstrument::organ];
    // Added unconditionally, so the organ's list is not empty even when nothing is installed.
    organ.push_back (builtInOrgan());
    addSoundFontPresets (organ, installed.soundFonts, PatchInstrument::organ);

    // The cut comes after all sources were appended, so earlier kinds can crowd out later ones: 5
    // `nordPianos` files and 6 "PIANOS" timbres leave 5 and 3, and no SoundFont piano.
    for (auto& list : plan.candidates)
        if (list.size() > PatchPlan::maximumCandidates)
            list.resize (PatchPlan::maximumCandidates);

    return plan;
}

namespace
{
    /** What the engine's catalogue holds. */
    InstalledSounds catalogueSounds (const VedizurProcessor& engine)
    {
        InstalledSounds installed;
        installed.entries = engine.entries;
        installed.catalogueReady = engine.entriesReady;
        return installed;
    }

    // The QA variable is consulted only while BELVARION_SELFTEST is set; otherwise the full
    // `soundFontLookMs` applies.
    int soundFontLookMsNow()
    {
        return juce::SystemStats::getEnvironmentVariable ("BELVARION_SELFTEST", {}).isEmpty()
                   ? soundFontLookMs
                   : belvarion::qa::millisecondsWithin (juce::SystemStats::getEnvironmentVariable ("BELVARION_QA_SOUNDFONT_LOOK_MS", {}),
                                                        0, soundFontLookMs);
    }
}

// Fields are carried over one by one. A new InstalledSounds field that a look fills must be added
// here too, or it falls back to its default.
InstalledSounds installedSoundsWith (const VedizurProcessor& engine, const InstalledSounds& soundFontsLookedAt)
{
    auto installed = catalogueSounds (engine);
    installed.nordPianos = soundFontsLookedAt.nordPianos;
    installed.soundFonts = soundFontsLookedAt.soundFonts;
    installed.soundFontFiles = soundFontsLookedAt.soundFontFiles;
    installed.soundFontFilesLookedAt = soundFontsLookedAt.soundFontFilesLookedAt;
    return installed;
}

// Blocks its caller. The time limit covers only the SoundFont headers, as its clock starts inside
// `lookAtSoundFonts`, after the piano ranking.
InstalledSounds installedSounds (const VedizurProcessor& engine)
{
    auto installed = catalogueSounds (engine);
    installed.nordPianos = engine.rankNordPianosForQuery ({}, (int) PatchPlan::maximumCandidates);
    lookAtSoundFonts (installed, belvarion::picker::listSoundFontFiles (VedizurTimbreLibrary::soundFontsFolder()), soundFontLookMsNow());
    return installed;
}

// Three routes lead to `handOver`: the job's end, a job that could not be queued, and the timer.
// Each one goes through the message loop, so `done` does not run before this call returns.
void lookAtInstalledSounds (const VedizurProcessor& engine, VedizurLibraryPool& pool, std::function<void (InstalledSounds)> done)
{
    // What the look has found so far; the first of its end and its time running out hands it over, once.
    struct Look
    {
        // Guards `found` and `handedOver`, which the job and the message thread share. `done` is
        // set before the job is queued and afterwards used only on the message thread.
        std::mutex lock;
        InstalledSounds found;
        bool handedOver = false;
        std::function<void (InstalledSounds)> done;
    };

    // Shared by the job and the pending callbacks, so it outlives this call until the last of them
    // has gone.
    auto look = std::make_shared<Look>();
    // The engine is read here, on the calling thread; the job captures no reference to it.
    look->found = catalogueSounds (engine);
    look->done = std::move (done);
    const auto files = belvarion::picker::listSoundFontFiles (VedizurTimbreLibrary::soundFontsFolder());
    // Set before the job starts, so the total is right even if time runs out before a single file
    // was read.
    look->found.soundFontFiles = files.size();
    const int lookMs = soundFontLookMsNow();

    const auto handOver = [look]
    {
        InstalledSounds found;

        {
            const std::lock_guard<std::mutex> l (look->lock);

            // Testing and setting the flag in one step under the lock lets the first caller
            // through and turns later ones away.
            if (std::exchange (look->handedOver, true))
                return;

            found = look->found;
        }

        // Called with the lock released, so a long callback does not hold up the job, which may be
        // waiting to store a result.
        if (look->done)
            look->done (std::move (found));
    };

    const bool queued = pool.addJob ([look, files, lookMs, handOver]
    {
        // This clock starts when the job begins to run, while the timer below counts from the
        // call. A job that waited 300 of 1000 ms in the queue is overtaken by the timer after 700
        // ms of work.
        const auto started = juce::Time::getMillisecondCounterHiRes();
        const auto inTime = [started, lookMs] { return juce::Time::getMillisecondCounterHiRes() - started < (double) lookMs; };

        // The Nord pianos first, ranked by their headers, within the same time.
        auto pianos = VedizurProcessor::rankInstalledNordPianos ({}, (int) PatchPlan::maximumCandidates, inTime);

        {
            const std::lock_guard<std::mutex> l (look->lock);

            // The result has already gone out, so there is no point in storing more or reading
            // further files.
            if (look->handedOver)
                return;

            look->found.nordPianos = std::move (pianos);
        }

        for (const auto& file : files)
        {
            if (juce::Time::getMillisecondCounterHiRes() - started >= (double) lookMs)
                break;

            // The read happens before the lock is taken. Otherwise a slow file would make
            // `handOver` wait on the message thread, which the pool is there to avoid.
            auto presets = solmeasf2::readPresetHeaders (file);
            const std::lock_guard<std::mutex> l (look->lock);

            if (look->handedOver)
                return;

            // A file without presets still counts as looked at; it is only left out of
            // `soundFonts`.
            ++look->found.soundFontFilesLookedAt;

            if (! presets.empty())
                look->found.soundFonts.push_back ({ file, std::move (presets) });
        }

        juce::MessageManager::callAsync (handOver);
    });

    // With no job to do the work, what was found is the catalogue and the file total, with zero
    // files looked at.
    if (! queued)
        juce::MessageManager::callAsync (handOver);

    // Set up in each case; if the job finished earlier, this call finds `handedOver` raised and
    // does nothing.
    juce::Timer::callAfterDelay (lookMs, handOver);
}

void lookAtSoundFonts (InstalledSounds& installed, const juce::Array<juce::File>& files, int lookMs)
{
    // Added before the loop so that an early return still leaves the full total, and the gap to
    // `soundFontFilesLookedAt` shows what was missed.
    installed.soundFontFiles += files.size();
    const auto started = juce::Time::getMillisecondCounterHiRes();

    for (const auto& file : files)
    {
        // Checked between files only, so a read already begun is finished and may run past
        // `lookMs`. With `lookMs` at 0 no file is read.
        if (juce::Time::getMillisecondCounterHiRes() - started >= (double) lookMs)
            return;

        ++installed.soundFontFilesLookedAt;

        if (auto presets = solmeasf2::readPresetHeaders (file); ! presets.empty())
            installed.soundFonts.push_back ({ file, std::move (presets) });
    }
}

std::vector<PatchSource> emergencyPianoCandidates (const PatchPlan& plan)
{
    // `auto` takes a copy, so the plan's own list stays as it was. The organ goes in after the cut
    // to `maximumCandidates`, giving up to nine candidates and at least one.
    auto candidates = plan.candidatesFor (PatchInstrument::piano);
    candidates.push_back (builtInOrgan());
    return candidates;
}

bool layerPlaysPiano (VedizurProcessor& engine, int layer)
{
    if (! juce::isPositiveAndBelow (layer, VedizurProcessor::numLayers))
        return false;

    const auto& l = engine.layers[(size_t) layer];

    // A missing `on` counts as off, whereas a missing `mute` counts as not muted.
    if (l.on == nullptr || ! *l.on || (l.mute != nullptr && *l.mute) || ! engine.layerGivesSound (layer))
        return false;

    juce::String category, soundFontPath;

    {
        // Both strings are copied in one hold of the lock, so they are read together and the
        // checks below run without it.
        const juce::ScopedLock names (engine.namesLock);
        category = engine.category[(size_t) layer];
        soundFontPath = engine.sfPath[(size_t) layer];
    }

    if (engine.soundFont[(size_t) layer].load())
    {
        // The player's own presets: the file is not read again (on a slow disk that would hold the window).
        const auto* player = dynamic_cast<const belvarion::engine::SoundFontLayerPlayer*> (engine.soundFontPlayers[(size_t) layer].get());

        if (soundFontPath.isEmpty() || player == nullptr)
            return false;

        const auto& presets = player->instance().getPresets();
        const int preset = engine.sfPreset[(size_t) layer].load();

        // The preset number is loaded separately from the player's list, so it is checked against
        // that list before use; a negative number fails as well.
        if (! juce::isPositiveAndBelow (preset, presets.size()))
            return false;

        const auto& p = presets.getReference (preset);
        // The braces fill PresetHeader by position: name, bank, program, index. Using the
        // planner's own ranking means a preset it would offer as a piano is recognised as one
        // here.
        return soundFontPresetRank (PatchInstrument::piano, { p.name, p.bank, p.program, preset }) >= 0;
    }

    // The category alone does not decide: a layer with its `solmeaOrgan` flag set is no piano,
    // even if its category reads "PIANOS".
    return category == "PIANOS" && ! engine.solmeaOrgan[(size_t) layer].load();
}

} // namespace belvarion::stage
