/*
 * Brings a Nord file into the pad, from the open dialog to the request handed to the processor,
 * and lists the entries of a bundle for a menu. The function made by criarImportadorPadNord opens
 * the dialog, has the choice resolved to a file and passes it to instalarPadNordEscolhido. The
 * outcome travels back through the done callback, which may be empty and may be called after these
 * functions have returned.
 */
#include "ui/padpanel/PadNordImport.h"

#include "nord/formats/NordFormat.h"
#include "nord/library/NordBundleArchive.h"
#include "nord/library/NordPaths.h"
#include "pads/PadProcessor.h"
#include "ui/look/ChooserFolders.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace belvarion::padpanel
{

using belvarion::nord::NordFormatKind;

std::vector<PadBundleMenuEntry> padBundleMenuEntries (const juce::File& bundle)
{
    std::vector<PadBundleMenuEntry> result;

    for (const auto& e : belvarion::nord::NordBundleArchive::getCachedEntries (bundle))
    {
        int group;

        // Sorts the entry's kind into its menu group. The continue in the default case belongs to
        // the loop, so other kinds are left out before the unset group could be used.
        switch (e.kind)
        {
            case NordFormatKind::SampleV2:
            case NordFormatKind::SampleV3:
            case NordFormatKind::SampleV4:
                group = 0;
                break;
            case NordFormatKind::Stage4SynthPreset:
                group = 1;
                break;
            case NordFormatKind::Stage4Program:
            case NordFormatKind::Stage4Live:
                group = 2;
                break;
            default:
                continue;
        }

        result.push_back ({ e.path, e.name.isNotEmpty() ? e.name : e.path, group });
    }

    return result;
}

void instalarPadNordEscolhido (PadProcessor& processor, const juce::File& chosen, std::function<void (bool)> done)
{
    // Holds done by reference, so it is only for answers given before this function returns. The
    // callback for the reader below takes its own copy.
    const auto tell = [&done] (bool installed)
    {
        if (done)
            done (installed);
    };

    // An empty File, as a cancelled dialog yields, does not exist either and so reports false
    // here.
    if (! chosen.existsAsFile())
    {
        tell (false);
        return;
    }

    // A pad brought from the user's own library: its other sounds are searched there from now on. Its library root
    // is found and the folder list written on the pad's reader, before the file is read, as the other Nord imports
    // do on the library pool: those stat calls and that write may wait on a slow disk, which would hold the window
    // and PANIC.
    if (! processor.requestNordPadFile (chosen, {}, [done] (bool installed, const juce::String&)
                                        {
                                            if (done)
                                                done (installed);
                                        },
                                        nullptr, belvarion::nord::NordPaths::rememberImportedPadLibrary))
        tell (false);
}

juce::String padNordImportTitle()
{
    return "Importar Pad Nord (.nsmp, .nsmp3, .nsmp4, .ns4y, .ns4b, .zip)";
}

juce::String padNordImportPatterns()
{
    // The pieces join into one list, so each piece but the last must end with ";". Many extensions
    // stand in both cases because a native dialog may match case.
    return "*.nsmp;*.nsmp2;*.nsmp3;*.nsmp4;*.ns4y;*.NSMP;*.NSMP2;*.NSMP3;*.NSMP4;*.NS4Y;*.ns4b;*.ns4pb;*.ns4pbundle;"
           "*.ns4yb;*.ns4ybundle;*.ns4nb;*.ns4nbundle;*.ns4ob;*.ns4obundle;*.ns4s;*.ns3b;*.ns2b;*.ne7b;*.ne7pbundle;"
           "*.ne7sbundle;*.ne7rbundle;*.ne6b;*.ne5b;*.np6b;*.np6pbundle;*.np5b;*.nw2b;*.nw2pbundle;*.no3b;*.no3pbundle;"
           "*.ng2b;*.ng2pbundle;*.NS4B;*.NS4PB;*.NS4PBUNDLE;*.NS4YB;*.NS4YBUNDLE;*.NS4NB;*.NS4NBUNDLE;*.NS4OB;"
           "*.NS4OBUNDLE;*.NS4S;*.NS3B;*.NS2B;*.NE7B;*.NE7PBUNDLE;*.NE7SBUNDLE;*.NE7RBUNDLE;*.NE6B;*.NE5B;*.NP6B;"
           "*.NP6PBUNDLE;*.NP5B;*.NW2B;*.NW2PBUNDLE;*.NO3B;*.NO3PBUNDLE;*.NG2B;*.NG2PBUNDLE;*.ns4p;*.ns4l;*.zip";
}

std::function<void (PadProcessor&, std::function<void (bool)>)> criarImportadorPadNord()
{
    struct Dialog
    {
        std::unique_ptr<juce::FileChooser> chooser;
    };

    // A std::function must be copyable and a FileChooser is not, so the chooser sits behind a
    // shared pointer and copies of the importer share one dialog.
    auto dialog = std::make_shared<Dialog>();

    return [dialog] (PadProcessor& processor, std::function<void (bool)> done)
    {
        // The chooser is stored rather than local because launchAsync returns at once and the
        // chooser must outlive the dialog. Storing a new one destroys the one before.
        dialog->chooser = std::make_unique<juce::FileChooser> (padNordImportTitle(),
                                                               belvarion::choosers::chooserStart (
                                                                   "nordPad", juce::File::getSpecialLocation (juce::File::userDocumentsDirectory)),
                                                               padNordImportPatterns(), true, false);
        const auto flags = juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles;

        // The processor is captured by reference here and again in the resolver's callback, so it
        // must outlive both the dialog and the resolving.
        dialog->chooser->launchAsync (flags, [&processor, done] (const juce::FileChooser& fc)
        {
            belvarion::choosers::remember ("nordPad", fc.getResult());
            belvarion::nord::NordPaths::resolveChosenSelectionAsync (fc.getResult(), fc.getURLResult(),
                                                                     belvarion::nord::NordPaths::nordFolder(), ".nsmp4",
                                                                     [&processor, done] (const juce::File& file)
            {
                instalarPadNordEscolhido (processor, file, done);
            });
        });
    };
}

} // namespace belvarion::padpanel
