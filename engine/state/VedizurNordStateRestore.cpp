// Bringing the Nord half of a saved state back: a layer's Nord file with its piano settings and split (read on the
// library pool, the settings following the engine in), and the Nord program session, whose section layers are the
// layers the restore has just brought back (the session waits for their files to land) or, where those are empty,
// are built again from the program (its container read, and its banks decoded, on the library pool first:
// engine/state/VedizurNordSessionRead.cpp). A session none of whose layers can be built (its files are missing) is
// kept as it was saved, so that the next save does not lose it.

#include "engine/content/ProgrammaticChange.h"
#include "engine/state/VedizurProcessor.h"

#include "nord/engines/NordLayerInstance.h"
#include "nord/library/NordBundleArchive.h"
#include "nord/library/NordPaths.h"

#include <cmath>
#include <cstring>

namespace
{
    using belvarion::nord::NordPaths;

    int nordRestoredInt (const juce::XmlElement& x, const juce::String& name, int fallback, int low, int high)
    {
        return juce::jlimit (low, high, x.getIntAttribute (name, fallback));
    }

    bool nordRestoredFlag (const juce::XmlElement& x, const juce::String& name, bool fallback)
    {
        return x.hasAttribute (name) ? x.getBoolAttribute (name) : fallback;
    }

    /** The program of a saved session's container: a bundle's entry (by path, else its first program or live set)
        or a program file, read no larger than a Stage 4 file can be. Unparsed when nothing can be read. */
    belvarion::nord::NordStage4Program nordProgramFromContainer (const juce::File& file, juce::String& subpath)
    {
        using namespace belvarion::nord;
        NordStage4Program none;

        if (! file.existsAsFile())
            return none;

        juce::MemoryBlock bytes;
        juce::String name;

        if (detectNordFormat (file) == NordFormatKind::Bundle)
        {
            NordBundleArchive archive;

            if (! archive.openFromFile (file))
                return none;

            const auto wanted = subpath.replaceCharacter ('\\', '/');
            const NordBundleEntryInfo* entry = nullptr;

            for (const auto& e : archive.entries)
            {
                const bool match = wanted.isNotEmpty() ? e.path.equalsIgnoreCase (wanted)
                                                       : (e.kind == NordFormatKind::Stage4Program || e.kind == NordFormatKind::Stage4Live);

                if (match)
                {
                    entry = &e;
                    break;
                }
            }

            if (entry == nullptr || entry->size > kMaxStage4FileBytes || ! archive.extractEntryBytes (entry->zipIndex, bytes))
                return none;

            name = entry->path;

            if (subpath.isEmpty())
                subpath = entry->path;
        }
        else
        {
            if (! readWholeFileCapped (file, kMaxStage4FileBytes, bytes))
                return none;

            name = file.getFileName();
        }

        return NordStage4Program::parseFromMemory (bytes.getData(), bytes.getSize(), name);
    }

    constexpr const char* nordRestorePrefixes[7] = { "org0", "org1", "pno0", "pno1", "syn0", "syn1", "syn2" };
}

bool VedizurProcessor::restoreNordLayerFromXml (int layer, const juce::XmlElement& e, juce::String& failure)
{
    failure = {};

    if (layer < 0 || layer >= numLayers)
        return false;

    const auto path = e.getStringAttribute ("nordPath");

    if (path.isEmpty())
        return false;

    // The file is taken only where saved paths may lead; the Nord folders the program searches stay as the player
    // set them (a path from another player's session never adds one).
    const auto saved = NordPaths::resolveSavedNordFile (path);

    if (! saved.isUsable())
    {
        failure = saved.reason;

        if (saved.isRefused())
            juce::Logger::writeToLog ("ESTADO: canal " + juce::String (layer + 1) + " caminho recusado = " + path + " ("
                                      + saved.reason + ")");

        return false;
    }

    if (! saved.file.existsAsFile())
    {
        failure = belvarion::engine::loadfailure::missingFile();
        return false;
    }

    // The file is read on the library pool: until its engine lands the layer is empty and keeps its saved Nord file
    // for every save, and its piano settings and split follow the engine in.
    emptyLayerKeepingRestore (layer);
    keepSavedContentPending (layer, e);

    NordLoadFollowUp followUp;
    followUp.restoring = true;
    followUp.restoredLabel = e.getStringAttribute ("timbre");
    followUp.restoredPath = path;

    {
        const juce::ScopedLock names (namesLock);
        followUp.savedAttributes = pendingContentAttributes[(size_t) layer];
    }

    if (startNordJob (layer, saved.file, e.getStringAttribute ("nordSubpath"), false, std::move (followUp)))
        return true;

    failure = hasUntoldLoadFailure (layer) ? untoldLoadFailureReason (layer) : belvarion::engine::loadfailure::notStarted();
    return false;
}

void VedizurProcessor::applySavedNordLayerSettings (int layer, const juce::XmlElement& e)
{
    if (layer < 0 || layer >= numLayers)
        return;

    auto* instance = layerNordInstance[(size_t) layer].load (std::memory_order_acquire);

    if (instance == nullptr)
        return;

    static const char* const pianoNames[] = { "nordVoicing", "nordTouch", "nordDynComp", "nordUnison", "nordStringRes",
                                              "nordStringResLevel", "nordSoftRel", "nordPedalNoise" };
    bool anyPiano = false;

    for (const auto* name : pianoNames)
        anyPiano = anyPiano || e.hasAttribute (name);

    if (anyPiano)
    {
        // The overrides go to the instance as fields with its dirty flag raised: the rendering thread applies them.
        auto o = instance->getPianoOverrides();
        o.voicing = nordRestoredInt (e, "nordVoicing", o.voicing, 0, 5);
        o.touch = nordRestoredInt (e, "nordTouch", o.touch, 0, 2);
        o.dynComp = nordRestoredInt (e, "nordDynComp", o.dynComp, 0, 3);
        o.unison = nordRestoredInt (e, "nordUnison", o.unison, 0, 3);
        o.stringRes = nordRestoredFlag (e, "nordStringRes", o.stringRes);

        if (e.hasAttribute ("nordStringResLevel"))
            if (const double v = e.getDoubleAttribute ("nordStringResLevel"); std::isfinite (v))
                o.stringResLevel = (float) juce::jlimit (0.0, 1.5, v);

        o.softRelease = nordRestoredFlag (e, "nordSoftRel", o.softRelease);
        o.pedalNoise = nordRestoredFlag (e, "nordPedalNoise", o.pedalNoise);
        instance->setPianoOverrides (o);
    }

    if (e.getBoolAttribute ("nordSplitOn", false))
    {
        belvarion::nord::NordSplitConfig split;
        split.on = true;
        split.lowOn = e.getBoolAttribute ("nordSplitLoOn", false);
        split.midOn = e.getBoolAttribute ("nordSplitMidOn", false);
        split.highOn = e.getBoolAttribute ("nordSplitHiOn", false);
        split.lowPosition = e.getIntAttribute ("nordSplitLoPos", 2);
        split.midPosition = e.getIntAttribute ("nordSplitMidPos", 4);
        split.highPosition = e.getIntAttribute ("nordSplitHiPos", 6);
        split.lowWidth = e.getIntAttribute ("nordSplitLoWid", 0);
        split.midWidth = e.getIntAttribute ("nordSplitMidWid", 0);
        split.highWidth = e.getIntAttribute ("nordSplitHiWid", 0);
        instance->configureSplitRouting (split, e.getIntAttribute ("nordKbZone", 5));
    }
}

bool VedizurProcessor::restoredNordLoadUnderWay() const
{
    for (int m = 0; m < numLayers; ++m)
        if (nordJobRestoring[(size_t) m] && isNordLoading (m))
            return true;

    return false;
}

void VedizurProcessor::restoreNordSessionOnceItsLayersLand()
{
    if (! nordSessionWaitsForItsLayers || pendingNordSession == nullptr || restoredNordLoadUnderWay())
        return;

    // The session comes back after the layers, as a restore that read their files at once brings it: its section
    // layers are theirs, and its sounds are found in the library index their loads filled.
    nordSessionWaitsForItsLayers = false;
    const auto session = std::move (pendingNordSession);
    restoreNordSessionFromXml (*session);
}

VedizurProcessor::ActiveNordProgramSession VedizurProcessor::readSavedNordSession (const juce::XmlElement& x, bool readContainer)
{
    ActiveNordProgramSession s;
    s.active = true;
    s.baseLayer = nordRestoredInt (x, "baseLayer", 0, 0, numLayers - 1);

    if (const double gainValue = x.getDoubleAttribute ("primarySubGain", 1.0); std::isfinite (gainValue))
        s.primarySubGain = (float) juce::jlimit (0.0, 1.5, gainValue);

    s.baseSubpath = x.getStringAttribute ("baseSubpath");

    if (const auto container = x.getStringAttribute ("containerPath"); container.isNotEmpty() && readContainer)
    {
        // A container outside the libraries, or not a file, is not read, and the session does not name it again: its
        // sections come back from the saved values and the library as for a container that is gone.
        if (const auto saved = NordPaths::resolveSavedNordFile (container); ! saved.isRefused())
        {
            s.programFile = saved.file;
            s.containerPath = s.programFile.getFullPathName();
            s.program = nordProgramFromContainer (s.programFile, s.baseSubpath);
            s.loadedFromProgram = s.program.parsed;
        }
        else
        {
            juce::Logger::writeToLog ("ESTADO: programa Nord recusado = " + container + " (" + saved.reason + ")");
        }
    }

    auto& p = s.program;

    if (! p.parsed)
    {
        // The container is gone or unreadable: a program of the saved name carries the saved section values.
        p = {};
        p.parsed = true;
        p.kind = (uint8_t) belvarion::nord::NordFormatKind::Stage4Program;
        std::memcpy (p.typeTag, "ns4p", 5);
        p.name = x.getStringAttribute ("name", "Nord Stage 4");
    }
    else if (x.hasAttribute ("name"))
    {
        p.name = x.getStringAttribute ("name");
    }

    if (x.hasAttribute ("activeScene"))
        p.activeScene = x.getIntAttribute ("activeScene") > 0 ? 1 : 0;

    p.transposeOn = nordRestoredFlag (x, "progTranspOn", p.transposeOn);
    p.transpose = nordRestoredInt (x, "progTranspSemi", p.transpose, -6, 6);

    p.organ.sectionOn[0] = nordRestoredFlag (x, "orgSecS1", p.organ.sectionOn[0]);
    p.organ.sectionOn[1] = nordRestoredFlag (x, "orgSecS2", p.organ.sectionOn[1]);
    p.piano.sectionOn[0] = nordRestoredFlag (x, "pnoSecS1", p.piano.sectionOn[0]);
    p.piano.sectionOn[1] = nordRestoredFlag (x, "pnoSecS2", p.piano.sectionOn[1]);
    p.synth.sectionOn[0] = nordRestoredFlag (x, "synSecS1", p.synth.sectionOn[0]);
    p.synth.sectionOn[1] = nordRestoredFlag (x, "synSecS2", p.synth.sectionOn[1]);

    for (int k = 0; k < 7; ++k)
    {
        const juce::String prefix (nordRestorePrefixes[k]);
        const int channel = x.getIntAttribute (prefix + "Ch", -1);
        s.sectionLayers[(size_t) k] = channel >= 0 && channel < numLayers ? channel : -1;

        auto readCommon = [&] (bool (&on)[2], int32_t& level)
        {
            on[0] = nordRestoredFlag (x, prefix + "S1", on[0]);
            on[1] = nordRestoredFlag (x, prefix + "S2", on[1]);
            level = nordRestoredInt (x, prefix + "Lvl", level, 0, 127);
        };

        auto readHash = [&] (uint32_t& hash)
        {
            if (x.hasAttribute (prefix + "Hash"))
                hash = (uint32_t) x.getIntAttribute (prefix + "Hash");
        };

        if (k < 2)
        {
            readCommon (p.organ.layers[k].on, p.organ.layers[k].level);
        }
        else if (k < 4)
        {
            auto& piano = p.piano.layers[k - 2];
            readCommon (piano.on, piano.level);
            readHash (piano.pianoHash);
        }
        else
        {
            auto& synth = p.synth.layers[k - 4];
            readCommon (synth.on, synth.level);
            readHash (synth.sampleHash);
            synth.useOscillator = nordRestoredFlag (x, prefix + "Osc", synth.useOscillator);
            synth.oscBank = nordRestoredInt (x, prefix + "OscBank", synth.oscBank, 0, 5);
        }
    }

    p.applyGlobalFxForActiveScene();
    return s;
}

void VedizurProcessor::installRestoredNordSession (const juce::XmlElement& x, ActiveNordProgramSession s)
{
    const float savedProgramLevel = s.primarySubGain;
    nordSession = std::move (s);
    ++nordSessionEpoch;
    nordSoloMask.store (0);

    // The section layers in their fixed order. A layer the restore already filled (its own Nord element brought
    // the section layer back) is taken as it is; an empty one is built from the program, keeping the user's
    // fader and switches of that layer.
    static constexpr int kinds[7] = { 0, 0, 1, 1, 2, 2, 2 };
    static constexpr int indices[7] = { 0, 1, 0, 1, 0, 1, 2 };

    for (int k = 0; k < 7; ++k)
    {
        const int m = nordSession.sectionLayers[(size_t) k];

        if (m < 0)
            continue;

        const auto l = (size_t) m;
        bool holdsInstrument;

        {
            const juce::ScopedLock plugins (pluginLock);
            holdsInstrument = layers[l].instrument != nullptr;
        }

        // A layer a Nord file is still loading into is filled once it lands.
        if ((layersWithContent.load() & (1u << m)) != 0 || nordActive[l].load() || holdsInstrument || isNordLoading (m))
            continue;

        auto& L = layers[l];
        const float vol = L.vol != nullptr ? L.vol->get() : 1.0f;
        const bool on = L.on != nullptr ? L.on->get() : true;
        const bool mute = L.mute != nullptr && L.mute->get();
        const bool solo = L.solo != nullptr && L.solo->get();

        const auto keepTheUsersSwitches = [this, m, vol, on, mute, solo]
        {
            const belvarion::engine::ProgrammaticChange change (programmaticChangeDepth);
            auto& R = layers[(size_t) m];

            if (R.vol != nullptr) *R.vol = vol;
            if (R.on != nullptr) *R.on = on;
            if (R.mute != nullptr) *R.mute = mute;
            if (R.solo != nullptr) *R.solo = solo;
        };

        // A bank the session's read left out (a sound the library chooses for a section that names none) is read
        // on the library pool; its section lands as one built here would, or gives its layer back.
        const auto whenLanded = [this, m, k, savedProgramLevel, keepTheUsersSwitches] (bool landed)
        {
            if (landed)
            {
                keepTheUsersSwitches();

                if (m == nordSession.baseLayer)
                    nordSession.primarySubGain = savedProgramLevel;
            }
            else if (nordSession.sectionLayers[(size_t) k] == m)
            {
                giveBackNordSectionLayer (m, k);
            }

            publishNordSessionAtomics();
        };

        if (materializeNordSessionSubLayer (m, kinds[k], indices[k], whenLanded))
            keepTheUsersSwitches();
        else
        {
            nordSession.sectionLayers[(size_t) k] = -1;
        }
    }

    // Building a section layer on the anchor moves that layer's section level into the program level; the saved
    // program level stands, so that a session saved and restored saves the same again.
    nordSession.primarySubGain = savedProgramLevel;

    uint32_t owned = 0;

    for (const int m : nordSession.sectionLayers)
        if (m >= 0)
            owned |= 1u << m;

    if (owned == 0)
    {
        // Nothing could be built (the program's files are missing): no session plays, but the saved one is kept
        // and written back unchanged while its layers wait with their saved content.
        nordSession = {};
        ++nordSessionEpoch;
        pendingNordSession = std::make_unique<juce::XmlElement> (x);
        publishNordSessionAtomics();
        return;
    }

    if ((owned & (1u << nordSession.baseLayer)) == 0)
        for (int m = 0; m < numLayers; ++m)
            if ((owned & (1u << m)) != 0)
            {
                nordSession.baseLayer = m;
                break;
            }

    nordSession.ownedLayerMask = owned;
    publishNordSessionAtomics();
    sendChangeMessage();
}
