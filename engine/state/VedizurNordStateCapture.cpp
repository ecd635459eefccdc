// The Nord half of the saved state: a layer's Nord file with its piano settings and split, and the Nord program
// session with its scenes, sections and the layers that play them. Files are saved by reference, relative to the
// Nord folder when they lie inside it, so a library that moves with its folder still restores.

#include "engine/state/VedizurProcessor.h"

#include "nord/engines/NordLayerInstance.h"
#include "nord/library/NordPaths.h"

namespace
{
    /** A Nord file's path as saved: relative to the Nord folder when the file lies inside it, else in full. */
    juce::String savedNordPathText (const juce::String& path)
    {
        if (! juce::File::isAbsolutePath (path))
            return path;

        const juce::File file (path);
        const auto folder = belvarion::nord::NordPaths::nordFolder();
        return folder != juce::File() && file.isAChildOf (folder) ? file.getRelativePathFrom (folder) : file.getFullPathName();
    }

    void nordCaptureFlag (juce::XmlElement& x, const juce::Identifier& name, bool on)
    {
        x.setAttribute (name, on ? 1 : 0);
    }

    /** Marks `element` as a Nord layer of the file at `path` (and `subpath` within it); false where there is none. */
    bool nordCaptureFile (juce::XmlElement& element, const juce::String& path, const juce::String& subpath)
    {
        if (path.isEmpty())
            return false;

        nordCaptureFlag (element, "nordEngine", true);
        element.setAttribute ("nordPath", savedNordPathText (path));

        if (subpath.isNotEmpty())
            element.setAttribute ("nordSubpath", subpath);

        return true;
    }

    /** The seven section layers' attribute prefixes, in the order written. */
    constexpr const char* nordSectionPrefixes[7] = { "org0", "org1", "pno0", "pno1", "syn0", "syn1", "syn2" };
}

void VedizurProcessor::saveNordLayerToXml (int layer, juce::XmlElement& element) const
{
    if (layer < 0 || layer >= numLayers)
        return;

    const auto l = (size_t) layer;
    juce::String path, subpath;

    {
        const juce::ScopedLock names (namesLock);
        path = nordPath[l];
        subpath = nordSubpath[l];
    }

    if (! nordCaptureFile (element, path, subpath))
        return;

    // The instance changes only on the message thread, which is this one.
    const auto* instance = layerNordInstance[l].load (std::memory_order_acquire);

    if (instance == nullptr)
        return;

    const auto piano = instance->getPianoOverrides();
    element.setAttribute ("nordVoicing", piano.voicing);
    element.setAttribute ("nordTouch", piano.touch);
    element.setAttribute ("nordDynComp", piano.dynComp);
    element.setAttribute ("nordUnison", piano.unison);
    nordCaptureFlag (element, "nordStringRes", piano.stringRes);
    element.setAttribute ("nordStringResLevel", (double) piano.stringResLevel);
    nordCaptureFlag (element, "nordSoftRel", piano.softRelease);
    nordCaptureFlag (element, "nordPedalNoise", piano.pedalNoise);

    const auto split = instance->getActiveSplit();

    if (! split.config.on)
        return;

    nordCaptureFlag (element, "nordSplitOn", true);
    nordCaptureFlag (element, "nordSplitLoOn", split.config.lowOn);
    nordCaptureFlag (element, "nordSplitMidOn", split.config.midOn);
    nordCaptureFlag (element, "nordSplitHiOn", split.config.highOn);
    element.setAttribute ("nordSplitLoPos", split.config.lowPosition);
    element.setAttribute ("nordSplitMidPos", split.config.midPosition);
    element.setAttribute ("nordSplitHiPos", split.config.highPosition);
    element.setAttribute ("nordSplitLoWid", split.config.lowWidth);
    element.setAttribute ("nordSplitMidWid", split.config.midWidth);
    element.setAttribute ("nordSplitHiWid", split.config.highWidth);
    element.setAttribute ("nordKbZone", split.kbZone);
}

void VedizurProcessor::saveLoadingNordLayerToXml (int layer, juce::XmlElement& element) const
{
    if (layer < 0 || layer >= numLayers)
        return;

    juce::String path, subpath;

    {
        const juce::ScopedLock names (namesLock);
        path = nordLoadingPath[(size_t) layer];
        subpath = nordLoadingSubpath[(size_t) layer];
    }

    nordCaptureFile (element, path, subpath);
}

void VedizurProcessor::addNordSessionElement (juce::XmlElement& root) const
{
    const auto& s = nordSession;

    if (! s.active || s.ownedLayerMask == 0)
    {
        // A saved session whose layers could not be rebuilt is written back as it was read, for as long as those
        // layers wait with their saved content, and so is one waiting for the restore's Nord files to land: a save in
        // between must not lose the program.
        if (pendingNordSession != nullptr && (nordSessionWaitsForItsLayers || nordSessionReading || savedNordSessionStillWaits()))
            root.addChildElement (new juce::XmlElement (*pendingNordSession));

        return;
    }

    const auto& p = s.program;
    auto* x = root.createNewChildElement ("NORD_SESSION");
    x->setAttribute ("baseLayer", s.baseLayer);
    x->setAttribute ("primarySubGain", (double) s.primarySubGain);
    x->setAttribute ("name", p.name);
    x->setAttribute ("activeScene", p.activeScene);
    nordCaptureFlag (*x, "progTranspOn", p.transposeOn);
    x->setAttribute ("progTranspSemi", p.transpose);

    if (s.containerPath.isNotEmpty())
        x->setAttribute ("containerPath", savedNordPathText (s.containerPath));

    if (s.baseSubpath.isNotEmpty())
        x->setAttribute ("baseSubpath", s.baseSubpath);

    nordCaptureFlag (*x, "orgSecS1", p.organ.sectionOn[0]);
    nordCaptureFlag (*x, "orgSecS2", p.organ.sectionOn[1]);
    nordCaptureFlag (*x, "pnoSecS1", p.piano.sectionOn[0]);
    nordCaptureFlag (*x, "pnoSecS2", p.piano.sectionOn[1]);
    nordCaptureFlag (*x, "synSecS1", p.synth.sectionOn[0]);
    nordCaptureFlag (*x, "synSecS2", p.synth.sectionOn[1]);

    for (int k = 0; k < 7; ++k)
    {
        const juce::String prefix (nordSectionPrefixes[k]);
        const int mapped = s.sectionLayers[(size_t) k];
        x->setAttribute (prefix + "Ch", mapped >= 0 && mapped < numLayers ? mapped : -1);

        auto writeCommon = [&] (const bool (&on)[2], int level)
        {
            nordCaptureFlag (*x, (prefix + "S1"), on[0]);
            nordCaptureFlag (*x, (prefix + "S2"), on[1]);
            x->setAttribute (prefix + "Lvl", juce::jlimit (0, 127, level));
        };

        if (k < 2)
        {
            const auto& o = p.organ.layers[k];
            writeCommon (o.on, o.level);
        }
        else if (k < 4)
        {
            const auto& pn = p.piano.layers[k - 2];
            writeCommon (pn.on, pn.level);
            x->setAttribute (prefix + "Hash", (int) (int32_t) pn.pianoHash);
        }
        else
        {
            const auto& sy = p.synth.layers[k - 4];
            writeCommon (sy.on, sy.level);
            nordCaptureFlag (*x, (prefix + "Osc"), sy.useOscillator);
            x->setAttribute (prefix + "OscBank", sy.oscBank);
            x->setAttribute (prefix + "Hash", (int) (int32_t) sy.sampleHash);
        }
    }
}

bool VedizurProcessor::savedNordSessionStillWaits() const
{
    if (pendingNordSession == nullptr)
        return false;

    // The layers the saved session names: its anchor and every mapped section layer.
    juce::Array<int> named;
    named.add (pendingNordSession->getIntAttribute ("baseLayer", 0));

    for (const auto* prefix : nordSectionPrefixes)
        named.add (pendingNordSession->getIntAttribute (juce::String (prefix) + "Ch", -1));

    for (const int l : named)
        if (l >= 0 && l < numLayers && restorePending[(size_t) l].load())
            return true;

    return false;
}
