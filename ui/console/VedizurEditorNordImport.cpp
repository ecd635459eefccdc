// Bringing a Nord file from anywhere on the computer into a layer: the file dialog, Stage 4 OS update files (their
// synth waves), the bank question for bundles whose programs share one bank, the replace-or-add question for
// backups, and the registration of the file's library before it loads.

#include "ui/console/VedizurEditor.h"

#include "engine/state/VedizurProcessor.h"
#include "files/RegularFiles.h"
#include "ui/look/ChooserFolders.h"
#include "ui/nordeditor/NordProgramList.h"
#include "nord/library/NordBundleArchive.h"
#include "nord/library/NordLibraryResolver.h"
#include "nord/library/NordPaths.h"
#include "nord/synth/NordFirmwareWaves.h"
#include "ui/picker/PickerNordCatalogue.h"

#include <set>

namespace
{
    using belvarion::nord::NordPaths;

    juce::String importUtf8 (const char* text) { return juce::String::fromUTF8 (text); }

    bool isBundle (const juce::File& file) { return belvarion::nord::isNordBundleExtension (file.getFileExtension()); }

    /** Copies a file into a folder under its own name through a temporary file, so that a failed copy leaves an
        existing file of that name whole. */
    bool copyIntoFolder (const juce::File& file, const juce::File& folder)
    {
        if (! folder.createDirectory().wasOk())
            return false;

        juce::TemporaryFile temporary (folder.getChildFile (file.getFileName()), juce::TemporaryFile::useHiddenFile);
        return belvarion::files::copyRegularFile (file, temporary.getFile()) && temporary.overwriteTargetFileWithTemporary();
    }
}

//==============================================================================
void VedizurEditor::importNordIntoLayer (int layer)
{
    if (! juce::isPositiveAndBelow (layer, 14))
        return;

    auto chosen = [safe = juce::Component::SafePointer<VedizurEditor> (this), layer] (const juce::File& file, const juce::URL& url)
    {
        if (safe == nullptr)
            return;

        const auto folder = NordPaths::nordFolder();
        NordPaths::resolveChosenSelectionAsync (file, url, folder, ".npno", [safe, layer, folder] (const juce::File& resolved)
        {
            if (safe != nullptr)
                safe->importResolvedNordFile (layer, resolved, folder);
        });
    };

    if (askNordFile)
    {
        askNordFile (std::move (chosen));
        return;
    }

    nordImportChooser = std::make_unique<juce::FileChooser> (
        "Importar arquivo Nord (.npno, .nsmp, .nsmp3, .nsmp4, .ns4p, .ns4y, .ns4n, .ns4o, .ns4b, .ns4pbundle, .zip)",
        belvarion::choosers::chooserStart ("nordFile", juce::File::getSpecialLocation (juce::File::userDocumentsDirectory)),
        belvarion::picker::nordCatalogueWildcards() + ";*.zip");

    nordImportChooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                                    [chosen] (const juce::FileChooser& chooser)
                                    {
                                        belvarion::choosers::remember ("nordFile", chooser.getResult());
                                        chosen (chooser.getResult(), chooser.getURLResult());
                                    });
}

void VedizurEditor::importResolvedNordFile (int layer, const juce::File& chosen, const juce::File& nordFolder)
{
    if (! chosen.existsAsFile())
    {
        refreshFromProcessor();
        return;
    }

    if (chosen.getFileName().containsIgnoreCase ("Nord Stage 4 OS"))
    {
        importNordOsUpdate (chosen, nordFolder);
        return;
    }

    askBundleBankThenImport (layer, chosen);
}

//==============================================================================
void VedizurEditor::importNordOsUpdate (const juce::File& file, const juce::File& nordFolder)
{
    // An update file is up to 96 MiB of compressed firmware: it is read and copied off the message thread. The
    // thread holds only the console's liveness token; its answer comes back as a posted message.
    auto finish = [safe = juce::Component::SafePointer<VedizurEditor> (this),
                   weak = std::weak_ptr<std::atomic<bool>> (aliveToken)] (int count)
    {
        const auto token = weak.lock();

        if (safe == nullptr || token == nullptr || ! token->load())
            return;

        const auto title = juce::String ("Ondas do Stage 4");
        const auto message = count > 0
            ? juce::String (count) + importUtf8 (" ondas do synth lidas da atualiza\xc3\xa7\xc3\xa3o do Nord. Os osciladores Wave e os "
                                                 "Super Organ, Saw Bright e Square Bright passam a tocar as ondas do instrumento.")
            : importUtf8 ("N\xc3\xa3o encontrei as ondas do synth neste arquivo. Use o \"Update Nord Stage 4 OS\" (.zip) "
                          "baixado do site da Nord.");

        if (safe->showNordImportMessage)
            safe->showNordImportMessage (count <= 0, title, message);
        else
            juce::AlertWindow::showMessageBoxAsync (count > 0 ? juce::MessageBoxIconType::InfoIcon : juce::MessageBoxIconType::WarningIcon,
                                                    title, message, {}, safe.getComponent());

        safe->refreshFromProcessor();
    };

    juce::Thread::launch ([file, nordFolder, finish, weak = std::weak_ptr<std::atomic<bool>> (aliveToken)]
    {
        auto stillWanted = [weak]
        {
            const auto token = weak.lock();
            return token != nullptr && token->load();
        };

        auto waves = belvarion::nord::NordFirmwareWaves::fromUpdateFile (file, [stillWanted] { return ! stillWanted(); });
        const int count = waves != nullptr ? (int) waves->waves.size() : 0;

        if (count > 0 && stillWanted())
        {
            belvarion::nord::NordFirmwareWaves::publish (std::move (waves));

            // The copy lets the next start find the waves again; a failed copy costs only that and is not reported.
            if (! file.isAChildOf (nordFolder))
                copyIntoFolder (file, nordFolder);
        }

        juce::MessageManager::callAsync ([finish, count] { finish (count); });
    });
}

//==============================================================================
void VedizurEditor::askBundleBankThenImport (int layer, const juce::File& file)
{
    const int bundleBank = isBundle (file) ? belvarion::nord::NordStage4ProgramLists::singleBankOfBundle (file) : -1;

    if (! juce::isPositiveAndBelow (bundleBank, 8))
    {
        confirmReplaceOrAddThenImport (layer, file);
        return;
    }

    std::set<int> positions;

    for (const auto& entry : belvarion::nord::NordBundleArchive::getCachedEntries (file))
        if (entry.kind == belvarion::nord::NordFormatKind::Stage4Program)
            positions.insert (juce::jlimit (0, 63, (int) entry.headerHigh));

    int counts[8] = {}, clashes[8] = {};
    std::vector<belvarion::nord::Stage4ProgramItem> programs, live;
    belvarion::nord::NordStage4ProgramLists::collectStage4Programs (programs, live);

    for (const auto& program : programs)
    {
        if (program.file == file || ! juce::isPositiveAndBelow (program.bank, 8))
            continue;

        ++counts[program.bank];

        if (positions.count (program.slot) > 0)
            ++clashes[program.bank];
    }

    const int assigned = NordPaths::programMemory().bankFor (file, bundleBank);
    const auto dot = importUtf8 ("  \xc2\xb7  ");

    juce::PopupMenu menu;
    menu.addSectionHeader ("Importar para qual banco? (" + juce::String ((int) positions.size()) + " programas)");

    for (int bank = 0; bank < 8; ++bank)
    {
        auto text = "Banco " + juce::String::charToString ((juce::juce_wchar) ('A' + bank));

        if (bank == bundleBank)
            text << "  (o do pacote)";

        text << dot << (counts[bank] > 0 ? juce::String (counts[bank]) + " programas" : juce::String ("vazio"));

        if (clashes[bank] > 0)
            text << ", " << clashes[bank] << importUtf8 (" nas mesmas posi\xc3\xa7\xc3\xb5" "es");

        menu.addItem (bank + 1, text, true, bank == assigned);
    }

    auto answer = [safe = juce::Component::SafePointer<VedizurEditor> (this), layer, file, bundleBank] (int result)
    {
        if (safe != nullptr)
            safe->applyBundleBankChoice (layer, file, bundleBank, result);
    };

    if (askBundleBank)
    {
        askBundleBank (menu, std::move (answer));
        return;
    }

    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this).withMinimumWidth (380), std::move (answer));
}

void VedizurEditor::applyBundleBankChoice (int layer, const juce::File& file, int bundleBank, int result)
{
    if (result < 1 || result > 8)
        return; // a dismissed menu ends the import with nothing changed

    // The bundle's own bank is no override: storing it would pin the bundle even after its programs move.
    NordPaths::setProgramBank (file, result - 1 == bundleBank ? -1 : result - 1);
    confirmReplaceOrAddThenImport (layer, file);
}

//==============================================================================
void VedizurEditor::confirmReplaceOrAddThenImport (int layer, const juce::File& file)
{
    bool holdsPrograms = false;

    if (isBundle (file))
        for (const auto& entry : belvarion::nord::NordBundleArchive::getCachedEntries (file))
            holdsPrograms = holdsPrograms || entry.kind == belvarion::nord::NordFormatKind::Stage4Program
                                          || entry.kind == belvarion::nord::NordFormatKind::Stage4Live;

    if (! holdsPrograms || ! NordPaths::hasOtherProgramSources (file))
    {
        NordPaths::keepProgramSource (file, false);
        finishNordImport (layer, file);
        return;
    }

    const auto title = juce::String ("Importar backup");
    const auto message = importUtf8 ("Este backup tem programas, e j\xc3\xa1 h\xc3\xa1 outros na mem\xc3\xb3ria (bancos A\xe2\x80\x93H).\n\n"
                                     "Substituir: s\xc3\xb3 este backup fica nos bancos, como ao carregar um backup no Nord.\n"
                                     "Somar: os programas dele entram junto com os que j\xc3\xa1 est\xc3\xa3o.\n\n"
                                     "Nenhum arquivo \xc3\xa9 apagado.");

    // The source choice is stored whatever the answer (a dismissed box adds); the load only while the console lives.
    auto answer = [safe = juce::Component::SafePointer<VedizurEditor> (this), layer, file] (bool replace)
    {
        NordPaths::keepProgramSource (file, replace);

        if (safe != nullptr)
            safe->finishNordImport (layer, file);
    };

    if (askBackupQuestion)
    {
        askBackupQuestion (title, message, std::move (answer));
        return;
    }

    juce::AlertWindow::showOkCancelBox (juce::MessageBoxIconType::QuestionIcon, title, message, "Substituir", "Somar", this,
                                        juce::ModalCallbackFunction::create ([answer] (int result) { answer (result != 0); }));
}

void VedizurEditor::finishNordImport (int layer, const juce::File& file)
{
    // The file's library root is found (stat calls on what may be a slow disk) and remembered among the player's
    // folders, the library walked again with that root and the file's own folder, and the file read, all on the
    // engine's library pool: the window answers and the channel says that it loads meanwhile. Once the load hands
    // back, landed or refused, the catalogue lists the file's sounds by the names the walk found, so they stay in the
    // combos even when the loader refuses the file.
    VedizurProcessor::NordImportSteps steps;
    steps.placeFile = [] (const juce::File& imported)
    {
        const auto root = NordPaths::inferLibraryRoot (imported);

        if (! imported.isAChildOf (NordPaths::nordFolder()))
            NordPaths::addUserFolder (root);

        const auto parent = imported.getParentDirectory();
        return parent != root ? parent : juce::File();
    };

    const auto rebuild = [safe = juce::Component::SafePointer<VedizurEditor> (this)]
    {
        if (safe != nullptr)
        {
            safe->populateCombos();
            safe->refreshFromProcessor();
        }
    };

    const auto landed = [rebuild] (bool, const juce::String&) { rebuild(); };

    // An import overtaken by a newer load of its channel has walked the library all the same: the catalogue lists what
    // it found, and the strips show what their channels play or load now, never the overtaken file.
    steps.whenOvertaken = rebuild;

    if (! engine.loadNordIntoLayerIndexingFirst (layer, file, {}, true, landed, std::move (steps)))
        landed (false, {});
}
