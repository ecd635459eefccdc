// SoundFonts on a layer: importing a file into the managed SoundFonts folder (compared and copied off the window's
// thread) and loading it, and the menu of the loaded SoundFont's presets (which says it is loading while the
// SoundFont is built again at a new rate).

#include "ui/console/VedizurEditor.h"

#include "engine/state/VedizurProcessor.h"
#include "files/RegularFiles.h"
#include "nord/library/NordPaths.h"
#include "ui/console/ConsoleTexts.h"
#include "ui/look/ChooserFolders.h"

void VedizurEditor::importSoundFontIntoLayer (int layer)
{
    if (! juce::isPositiveAndBelow (layer, 14))
        return;

    soundFontChooser = std::make_unique<juce::FileChooser> ("Importar SoundFont (.sf2)",
                                                            belvarion::choosers::chooserStart (
                                                                "soundFont", juce::File::getSpecialLocation (juce::File::userDocumentsDirectory)),
                                                            "*.sf2;*.SF2");
    soundFontChooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
        [safe = juce::Component::SafePointer<VedizurEditor> (this), layer] (const juce::FileChooser& chooser)
        {
            if (safe == nullptr)
                return;

            belvarion::choosers::remember ("soundFont", chooser.getResult());
            const auto folder = VedizurProcessor::soundFontsFolder();
            belvarion::nord::NordPaths::resolveChosenSelectionAsync (chooser.getResult(), chooser.getURLResult(), folder, ".sf2",
                [safe, layer, folder] (const juce::File& resolved)
                {
                    if (safe != nullptr)
                        safe->importResolvedSoundFont (layer, resolved, folder);
                });
        });
}

namespace
{
    /** Where an imported SoundFont goes, and whether it got there. */
    struct SoundFontPlacement
    {
        juce::File target;
        juce::String keptAs;
        bool copied = true;
    };

    /** Any thread (reads and writes whole files). A SoundFont of the chosen file's name may already play on layers
        and in scenes: it is never replaced. The first of "Name.sf2", "Name (2).sf2", ... that holds the same bytes is
        taken as it is; otherwise the file is copied under the first of those names that is free. A file inside the
        folder stays where it is. */
    SoundFontPlacement placeImportedSoundFont (const juce::File& chosen, const juce::File& folder)
    {
        SoundFontPlacement placed;
        placed.target = chosen;

        if (chosen.isAChildOf (folder))
            return placed;

        const auto stem = chosen.getFileNameWithoutExtension();
        const auto extension = chosen.getFileExtension();
        bool alreadyThere = false;

        for (int n = 1; n <= 1000; ++n)
        {
            placed.target = folder.getChildFile (n == 1 ? chosen.getFileName() : stem + " (" + juce::String (n) + ")" + extension);

            if (! placed.target.exists())
                break;

            if (placed.target.existsAsFile() && placed.target.getSize() == chosen.getSize()
                && belvarion::files::sameRegularContent (placed.target, chosen))
            {
                alreadyThere = true;
                break;
            }
        }

        if (alreadyThere)
            return placed;

        if (placed.target != folder.getChildFile (chosen.getFileName()))
            placed.keptAs = placed.target.getFileName();

        // Copied through a temporary file beside the target: a failed copy leaves no half file under its name.
        placed.copied = ! placed.target.exists() && folder.createDirectory().wasOk();

        if (placed.copied)
        {
            juce::TemporaryFile temporary (placed.target, juce::TemporaryFile::useHiddenFile);
            placed.copied = belvarion::files::copyRegularFile (chosen, temporary.getFile()) && temporary.overwriteTargetFileWithTemporary();
        }

        return placed;
    }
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

    // A SoundFont is hundreds of megabytes: compared and copied on the engine's library pool, so that the window and
    // PANIC answer meanwhile. The answer comes when it is done, as it came before. A sound the player chose for the
    // layer while the file was copied is the newer choice: the copy then only joins the folder.
    auto placed = std::make_shared<SoundFontPlacement>();
    const int generation = engine.loadGeneration[(size_t) layer].load();
    const auto place = [placed, chosen, folder] { *placed = placeImportedSoundFont (chosen, folder); };
    const auto finish = [safe = juce::Component::SafePointer<VedizurEditor> (this), layer, chosen, placed, generation]
    {
        if (safe != nullptr)
            safe->finishSoundFontImport (layer, chosen, placed->target, placed->keptAs, placed->copied,
                                         safe->engine.loadGeneration[(size_t) layer].load() == generation);
    };

    if (! engine.startLibraryFileJob (place, finish))
    {
        place();
        finish();
    }
}

void VedizurEditor::finishSoundFontImport (int layer, const juce::File& chosen, const juce::File& target,
                                           const juce::String& keptAs, bool copied, bool load)
{
    if (! juce::isPositiveAndBelow (layer, 14))
        return;

    if (! copied)
    {
        juce::Logger::writeToLog ("SF2: falha ao copiar para " + target.getFullPathName());
        showSoundFontImportNotice (true, juce::String::fromUTF8 ("Não foi possível importar o SoundFont"),
                                   juce::String::fromUTF8 ("Não consegui copiar \"") + chosen.getFileName()
                                       + juce::String::fromUTF8 ("\" para a pasta de SoundFonts. Confira o espaço livre "
                                                                 "no disco e tente de novo."));
        refreshFromProcessor();
        return;
    }

    if (keptAs.isNotEmpty())
    {
        juce::Logger::writeToLog ("SF2: " + chosen.getFileName() + " ja existia com outro conteudo; importado como " + keptAs);
        showSoundFontImportNotice (false, juce::String::fromUTF8 ("SoundFont importado com outro nome"),
                                   juce::String::fromUTF8 ("Já existe um SoundFont \"") + chosen.getFileName()
                                       + juce::String::fromUTF8 ("\" diferente deste. O novo foi guardado como \"") + keptAs
                                       + juce::String::fromUTF8 ("\"; o que já estava na pasta continua igual, com os canais "
                                                                 "e cenas que o usam."));
    }

    // The new file gets its catalogue entry before the load, so it is listed even when the player refuses it.
    populateCombos();

    if (! load || ! engine.loadSoundFontIntoLayer (layer, target, 0, true))
        refreshFromProcessor();
}

void VedizurEditor::showSoundFontImportNotice (bool warning, const juce::String& title, const juce::String& message)
{
    if (showSoundFontImportMessage)
    {
        showSoundFontImportMessage (warning, title, message);
        return;
    }

    // A box needs a display to lay itself out on; without one the log line is all there is.
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr)
        juce::AlertWindow::showMessageBoxAsync (warning ? juce::MessageBoxIconType::WarningIcon : juce::MessageBoxIconType::InfoIcon,
                                                title, message, {}, this);
}

juce::PopupMenu VedizurEditor::soundFontPresetMenu (int layer) const
{
    juce::PopupMenu menu;
    const auto names = engine.getLayerSoundFontPresetNames (layer);

    // Built again at a new rate, the SoundFont has no presets to offer until it lands.
    if (names.isEmpty() && engine.isSoundFontRebuilding (layer))
        menu.addItem (1, belvarion::console::loadingChannelText (engine.layerLoadingName (layer)), false, false);

    const int current = juce::isPositiveAndBelow (layer, 14) ? engine.sfPreset[(size_t) layer].load() : 0;

    for (int i = 0; i < names.size(); ++i)
        menu.addItem (i + 1, names[i], true, i == current);

    return menu;
}

void VedizurEditor::showSoundFontPresetMenu (int layer)
{
    auto menu = soundFontPresetMenu (layer);

    if (menu.getNumItems() == 0)
        return;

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
