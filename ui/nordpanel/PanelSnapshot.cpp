/*
 * Decides whether two snapshots show the same panel, by one chain of comparisons with no state and
 * no side effects. The header builds operator!= on it, so both answers change together when this
 * chain does.
 */
#include "ui/nordpanel/PanelState.h"

namespace belvarion::nord::faithful
{

// A field added to the struct has to be added here as well; otherwise two snapshots that differ in
// that field alone compare equal. The arrays compare element by element, so one changed drawbar is
// enough for a difference, while fx and split rely on the operator== of their own types. Float
// comparison is exact with no tolerance: a glide of 0.5 and one a single rounding step away count
// as different, though 0.0 and -0.0 count as equal.
bool DisplaySnapshot::operator== (const DisplaySnapshot& o) const
{
    // Written out field by field in declaration order: a float compares by value, so a NaN never matches and the
    // panel keeps repainting instead of freezing on a value it cannot show.
    return location == o.location && programName == o.programName && organText == o.organText
        && pianoName == o.pianoName && pianoMissing == o.pianoMissing && pianoStandIn == o.pianoStandIn
        && synthName == o.synthName && synthInfo == o.synthInfo && scene == o.scene
        && masterClockBpm == o.masterClockBpm && layerOn == o.layerOn && layerLevel == o.layerLevel
        && drawbars == o.drawbars && organModel == o.organModel && vibratoChorusOn == o.vibratoChorusOn
        && percussionOn == o.percussionOn && rotaryOn == o.rotaryOn && rotaryFast == o.rotaryFast
        && rotaryStopMode == o.rotaryStopMode && synthKbHold == o.synthKbHold && pianoType == o.pianoType
        && pianoTimbre == o.pianoTimbre && kbTouch == o.kbTouch && stringResonance == o.stringResonance
        && softRelease == o.softRelease && pedalNoise == o.pedalNoise && synthKnobs == o.synthKnobs && fx == o.fx
        && split == o.split && kbZone == o.kbZone && percussionThird == o.percussionThird
        && percussionFast == o.percussionFast && percussionSoft == o.percussionSoft
        && vibratoChorusMode == o.vibratoChorusMode && rotaryDrive == o.rotaryDrive && dynComp == o.dynComp
        && pianoUnison == o.pianoUnison && organOctave == o.organOctave && pianoOctave == o.pianoOctave
        && synthOctave == o.synthOctave && synthOscMode == o.synthOscMode && filterOn == o.filterOn
        && sampleBright == o.sampleBright && filterType == o.filterType && voiceMode == o.voiceMode
        && vibratoMode == o.vibratoMode && synthUnison == o.synthUnison && glide == o.glide && eqOn == o.eqOn
        && eqBass == o.eqBass && eqMid == o.eqMid && eqMidFreq == o.eqMidFreq && eqTreble == o.eqTreble
        && transpose == o.transpose && transposeOn == o.transposeOn && fxTargetSection == o.fxTargetSection;
}

} // namespace belvarion::nord::faithful
