// The Nord backup from the program-memory panel: planning, the missing-sound warning, the target file, the job with
// its progress and cancel, and the result.

#include "ui/nordeditor/programmemory/NordProgramMemoryOperations.h"

namespace belvarion::nord
{

namespace
{
    juce::String backupUtf8 (const char* text) { return juce::String::fromUTF8 (text); }

    using BackupWeak = juce::WeakReference<NordProgramMemoryOperations>;

    ProgramMemoryBox warning (const juce::String& message)
    {
        ProgramMemoryBox box;
        box.title = "Salvar backup";
        box.message = message;
        box.okText = "Entendi";
        return box;
    }
}

// With a source backup "Live.ns4b" the proposal is "Live (Belvarion) " plus the day and ".ns4b",
// next to the source; with an empty File it is "Backup Nord Belvarion " plus the day, in the
// documents folder.
juce::File defaultBackupTarget (const juce::File& sourceBackup, juce::Time date, const juce::File& documents)
{
    const bool fromBackup = sourceBackup != juce::File();
    const auto base = fromBackup ? sourceBackup.getFileNameWithoutExtension() + " (Belvarion)"
                                 : juce::String ("Backup Nord Belvarion");
    const auto name = base + " " + date.formatted ("%Y-%m-%d") + ".ns4b";
    const auto folder = fromBackup ? sourceBackup.getParentDirectory() : documents;
    // Characters a file name may not hold are stripped here, from the name alone, so the folder's
    // separators stay intact.
    return folder.getChildFile (juce::File::createLegalFileName (name));
}

bool backupTargetIsASource (const juce::File& target, const juce::StringArray& sourcePaths)
{
    // Where the system ignores case, "Set.ns4b" and "set.ns4b" are one file, and an exact
    // comparison would let the backup overwrite a source it is copying from.
    const bool ignoreCase = ! juce::File::areFileNamesCaseSensitive();

    for (const auto& path : sourcePaths)
        if (ignoreCase ? path.equalsIgnoreCase (target.getFullPathName()) : path == target.getFullPathName())
            return true;

    return false;
}

//==============================================================================
void NordProgramMemoryOperations::saveProgramBackup()
{
    // A non-null backupJob means a backup is running, so a second request is dropped.
    // backupFinished and cancelBackup clear it again.
    if (backupJob != nullptr)
        return;

    // Refilled before the copy below, so the plan is made from program memory as it is now.
    if (host.refillProgramLists) host.refillProgramLists();

    std::vector<NordBackupProgram> list;

    for (const auto& item : programs())
        list.push_back ({ item.file, item.entryPath, item.displayName, item.bank, item.slot });

    // Shared, because the dialogs answer after this function has returned; their callbacks keep
    // the plan alive until the job has been started.
    auto plan = std::make_shared<NordBackupPlan>();
    juce::String error;

    if (! seams.planBackup (list, *plan, error))
    {
        // The lists were refilled above, so the panel is refreshed even though no backup follows;
        // its indices must match programs().
        refreshProgramMemoryPanel();
        seams.showBox (warning (error), nullptr);
        return;
    }

    if (plan->missingSounds.isEmpty())
    {
        chooseBackupTarget (plan);
        return;
    }

    ProgramMemoryBox box;
    box.title = "Salvar backup";
    box.message = backupUtf8 ("Alguns programas usam sons que n\xc3\xa3o est\xc3\xa3o neste computador:\n\n")
                + plan->missingSounds.joinIntoString ("\n")
                + backupUtf8 ("\n\nOs programas v\xc3\xa3o no backup assim mesmo; sem esses sons, no Nord eles tocam como aqui "
                        "(com o som que estiver no lugar).");
    box.okText = "Salvar assim mesmo";
    box.cancelText = "Cancelar";

    // This object can be gone by the time the box is answered. The weak reference then reads null
    // and the answer is dropped; a cancel also ends here, with no job started.
    seams.showBox (box, [weak = BackupWeak (this), plan] (bool ok)
    {
        if (auto* self = weak.get(); self != nullptr && ok)
            self->chooseBackupTarget (plan);
    });
}

void NordProgramMemoryOperations::chooseBackupTarget (std::shared_ptr<NordBackupPlan> plan)
{
    const auto proposed = defaultBackupTarget (plan->sourceBackup, seams.now(), seams.documentsFolder());

    // A cancelled dialog hands back an empty File, which ends the backup without a notice.
    seams.chooseBackupFile (proposed, [weak = BackupWeak (this), plan] (const juce::File& chosen)
    {
        if (auto* self = weak.get(); self != nullptr && chosen != juce::File())
            self->backupTargetChosen (plan, chosen);
    });
}

void NordProgramMemoryOperations::backupTargetChosen (std::shared_ptr<NordBackupPlan> plan, juce::File chosen)
{
    // hasFileExtension ignores case, so "set.NS4B" is kept as typed. A name such as "set.old"
    // becomes "set.ns4b", since withFileExtension replaces an existing extension.
    const bool completed = ! chosen.hasFileExtension ("ns4b");

    if (completed)
        chosen = chosen.withFileExtension ("ns4b");

    // Tested after the extension is completed, because that is the path the job will write. Typing
    // "Live" next to a source "Live.ns4b" is caught only in this order.
    if (backupTargetIsASource (chosen, plan->sourceFiles))
    {
        seams.showBox (warning (backupUtf8 ("Esse arquivo \xc3\xa9 de onde o backup novo copia os programas. Escolha outro nome.")),
                       nullptr);
        return;
    }

    // The save dialog warned only about the name as typed; a file under the completed name is asked about here.
    if (completed && chosen.exists())
    {
        ProgramMemoryBox box;
        box.title = "Salvar backup";
        box.message = backupUtf8 ("J\xc3\xa1 existe um arquivo chamado ") + chosen.getFileName()
                    + backupUtf8 (" nesta pasta.\n\nSubstituir esse arquivo pelo backup novo?");
        box.okText = "Substituir";
        box.cancelText = "Cancelar";

        // The job starts from the answer, not from here; the return below keeps it from starting
        // before the user has agreed to replace the file.
        seams.showBox (box, [weak = BackupWeak (this), plan, chosen] (bool ok)
        {
            if (auto* self = weak.get(); self != nullptr && ok)
                self->startBackupJob (plan, chosen);
        });
        return;
    }

    startBackupJob (plan, chosen);
}

void NordProgramMemoryOperations::startBackupJob (std::shared_ptr<NordBackupPlan> plan, const juce::File& target)
{
    // Copied out of the plan so that the completion can report them without holding the plan
    // itself.
    const int programCount = plan->programCount, soundCount = plan->soundCount;
    // The test in saveProgramBackup ran before the dialogs, so a job may exist by now. Resetting
    // first ends it before the new one is constructed; assignment alone would build the new job
    // while the old one still ran.
    backupJob.reset();
    backupJob = std::make_unique<NordBackupSaveJob> (plan->writer, target,
        [weak = BackupWeak (this), programCount, soundCount, target] (bool ok, juce::String message)
        {
            if (auto* self = weak.get())
                self->backupFinished (ok, message, programCount, soundCount, target);
        });
    // Started only once backupJob holds it, so backupProgress can already find the job.
    backupJob->startThread (juce::Thread::Priority::background);
    setPanelNotice ({}, false);
}

void NordProgramMemoryOperations::backupFinished (bool ok, const juce::String& message, int programCount,
                                                  int soundCount, const juce::File& target)
{
    // Released before anything is shown, so that backupProgress reports -1 and a new backup can be
    // started while the result box is open.
    backupJob.reset();

    if (! ok)
    {
        // An empty message with ok false stands for a cancel and gives a plain notice; a message
        // is an error and is shown as a warning.
        setPanelNotice (message.isNotEmpty() ? message : juce::String ("Backup cancelado"), message.isNotEmpty());
        return;
    }

    const auto summary = juce::String (programCount) + " programas, " + juce::String (soundCount)
                       + backupUtf8 (" pianos / samples \xc2\xb7 ") + juce::File::descriptionOfSizeInBytes (target.getSize());
    setPanelNotice ("Backup salvo: " + target.getFileName() + backupUtf8 (" \xc2\xb7 ") + summary, false);

    ProgramMemoryBox box;
    box.icon = juce::MessageBoxIconType::InfoIcon;
    box.title = "Backup salvo";
    box.message = target.getFullPathName() + "\n\n" + summary;
    box.okText = "Mostrar na pasta";
    box.cancelText = "OK";

    // "OK" is the cancel button here and arrives as false, so the folder is opened only on
    // request.
    seams.showBox (box, [weak = BackupWeak (this), target] (bool reveal)
    {
        if (auto* self = weak.get(); self != nullptr && reveal && self->seams.reveal)
            self->seams.reveal (target);
    });
}

void NordProgramMemoryOperations::cancelBackup()
{
    if (backupJob == nullptr)
        return;

    backupJob.reset();
    setPanelNotice ("Backup cancelado: nada foi salvo", false);
}

// -1 means that no backup is running; the panel's callback gives the same value when this object
// is gone.
double NordProgramMemoryOperations::backupProgress() const
{
    return backupJob != nullptr ? backupJob->progress.load() : -1.0;
}

} // namespace belvarion::nord
