#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <vector>

class PadProcessor;

namespace belvarion::padpanel
{

/** One entry of a Nord bundle that the tone menu offers as the pad: its path in the bundle, its menu text and its
    group (0 "Samples / Pads", 1 "Synth Presets", 2 "Programs"). */
struct PadBundleMenuEntry
{
    juce::String path, text;
    int group = 0;
};

/** Message thread. The sample, synth preset and program entries of a bundle, in the bundle's order (from the
    shared bundle summary cache); empty when the file cannot be read as a bundle. */
std::vector<PadBundleMenuEntry> padBundleMenuEntries (const juce::File& bundle);

/** Message thread. Installs a file the user chose as the pad's Nord source: off the message thread, on the pad's
    reader, a file outside the Nord folder first has its library root remembered as a Nord user folder, then the pad
    reads it. `done`
    hears whether it was installed: false, changing nothing, for a file that does not exist or does not load (at
    once when that is known without reading it); never when the pad goes first or a later choice took its place. */
void instalarPadNordEscolhido (PadProcessor& processor, const juce::File& chosen, std::function<void (bool)> done);

/** The pad panel's Nord import (its `nordPadImporter`): the native open dialog with the Nord pad patterns, the
    chosen file resolved through the Nord folders and installed with `instalarPadNordEscolhido`; a cancelled dialog
    reports false. The dialog lives in the returned function, so one import replaces the previous one and the
    dialog goes with the panel that holds it. */
std::function<void (PadProcessor&, std::function<void (bool)>)> criarImportadorPadNord();

/** The dialog's title and file patterns. */
juce::String padNordImportTitle();
juce::String padNordImportPatterns();

} // namespace belvarion::padpanel
