// SoundFonts on a layer: importing a file into the managed SoundFonts folder and loading it, and the menu of the
// loaded SoundFont's presets.

#include "ui/console/VedizurEditor.h"

#include "engine/state/VedizurProcessor.h"
#include "nord/library/NordPaths.h"

void VedizurEditor::importSoundFontIntoLayer (int layer)
{
    if (! juce::isPositiveAndBelow (layer, 14))
        return;

    soundFontChooser = std::make_unique<juce::FileChooser> ("Importar SoundFont (.sf2)",
                                                            juce::File::getSpecialLocation (juce::File::userDocumentsDirectory),
                                                            "*.sf2;*.SF2");
    soundFontChooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
        [safe = juce::Component::SafePointer<VedizurEditor> (this), layer] (const juce::FileChooser& chooser)
        {
            if (safe == nullptr)
                return;

            const auto folder = VedizurProcessor::soundFontsFolder();
            belvarion::nord::NordPaths::resolveChosenSelectionAsync (chooser.getResult(), chooser.getURLResult(), folder, ".sf2",
                [safe, layer, folder] (const juce::File& resolved)
                {
                    if (safe != nullptr)
                        safe->importResolvedSoundFont (layer, resolved, folder);
                });
        });
}

void VedizurEditor::importResolvedSoundFont (int layer, const juce::File& chosen, const juce::File& folder)
{
    if (! juce::isPositiveAndBelow (layer, 14))
        return;

    if (! chosen.existsAsFile())
    {
        refreshFromProcessor();
        return;
    }

    auto target = chosen;

    if (! chosen.isAChildOf (folder))
    {
        target = folder.getChildFile (chosen.getFileName());

        // Copied through a temporary file beside the target: a failed copy leaves an existing file of that name whole.
        bool copied = folder.createDirectory().wasOk();

        if (copied)
        {
            juce::TemporaryFile temporary (target, juce::TemporaryFile::useHiddenFile);
            copied = chosen.copyFileTo (temporary.getFile()) && temporary.overwriteTargetFileWithTemporary();
        }

        if (! copied)
        {
            juce::Logger::writeToLog ("SF2: falha ao copiar para " + target.getFullPathName());
            refreshFromProcessor();
            return;
        }
    }

    // The new file gets its catalogue entry before the load, so it is listed even when the player refuses it.
    populateCombos();

    if (! engine.loadSoundFontIntoLayer (layer, target, 0, true))
        refreshFromProcessor();
}

void VedizurEditor::showSoundFontPresetMenu (int layer)
{
    const auto names = engine.getLayerSoundFontPresetNames (layer);

    if (names.isEmpty())
        return;

    const int current = juce::isPositiveAndBelow (layer, 14) ? engine.sfPreset[(size_t) layer].load() : 0;
    juce::PopupMenu menu;

    for (int i = 0; i < names.size(); ++i)
        menu.addItem (i + 1, names[i], true, i == current);

    auto options = juce::PopupMenu::Options().withStandardItemHeight (28);

    if (juce::isPositiveAndBelow (layer, 14))
        options = options.withTargetComponent (&strips[(size_t) layer].openButton);

    menu.showMenuAsync (options, [safe = juce::Component::SafePointer<VedizurEditor> (this), layer] (int result)
    {
        if (safe != nullptr)
            safe->applySoundFontPresetChoice (layer, result);
    });
}

void VedizurEditor::applySoundFontPresetChoice (int layer, int result)
{
    if (result <= 0)
        return;

    if (juce::isPositiveAndBelow (layer, 14))
    {
        const int preset = result - 1;
        engine.sfPreset[(size_t) layer].store (preset);
        const auto names = engine.getLayerSoundFontPresetNames (layer);

        {
            const juce::ScopedLock lock (engine.namesLock);

            if (engine.soundFont[(size_t) layer].load() && preset < names.size())
                engine.layers[(size_t) layer].timbre = names[preset];
        }

        engine.sendChangeMessage();
    }

    refreshFromProcessor();
}
