// What the Nord editor does with program memory: the panel's requests (taking out, undo, restore, audition), emptying
// memory, and STORE AS. The backup flow is in NordProgramMemoryBackup.cpp.

#include "ui/nordeditor/programmemory/NordProgramMemoryOperations.h"

#include "nord/library/NordPaths.h"
#include "ui/look/ChooserFolders.h"

namespace belvarion::nord
{

namespace
{
    juce::String opsUtf8 (const char* text) { return juce::String::fromUTF8 (text); }

    using Weak = juce::WeakReference<NordProgramMemoryOperations>;
}

// Fills the seams with the real dialogs, clock, folders and planner. The other methods go through
// the seams for these, so a replaced seam changes what they use without a change to the flow
// itself.
NordProgramMemoryOperations::NordProgramMemoryOperations (Host h) : host (std::move (h))
{
    seams.showBox = [this] (const ProgramMemoryBox& box, std::function<void (bool)> done)
    {
        auto options = juce::MessageBoxOptions().withIconType (box.icon).withTitle (box.title)
                           .withMessage (box.message).withButton (box.okText)
                           .withAssociatedComponent (host.overlay);

        if (box.cancelText.isNotEmpty())
            options = options.withButton (box.cancelText);

        // JUCE reports 1 for the first of two buttons and 0 for the second, but 0 for a lone
        // button. A box without cancelText therefore counts any close as ok. The callback and the
        // flag are captured by value because the box may be gone when the answer comes.
        juce::AlertWindow::showAsync (options, [done = std::move (done), twoButtons = box.cancelText.isNotEmpty()] (int result)
        {
            if (done)
                done (twoButtons ? result == 1 : true);
        });
    };

    seams.chooseBackupFile = [this] (const juce::File& proposed, std::function<void (const juce::File&)> done)
    {
        // Kept in a member because launchAsync returns at once; a local FileChooser would be
        // destroyed with its dialog still open.
        backupChooser = std::make_unique<juce::FileChooser> ("Salvar backup Nord",
                                                             belvarion::choosers::chooserStart ("nordBackup", proposed.getParentDirectory(),
                                                                                                proposed.getFileName()),
                                                             "*.ns4b");
        backupChooser->launchAsync (juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                                        | juce::FileBrowserComponent::warnAboutOverwriting,
                                    [done = std::move (done)] (const juce::FileChooser& chooser)
                                    {
                                        // On a cancel getResult() is an empty File. It is still
                                        // passed to done, and chooseBackupTarget is what drops it.
                                        belvarion::choosers::remember ("nordBackup", chooser.getResult());

                                        if (done)
                                            done (chooser.getResult());
                                    });
    };

    seams.now = [] { return juce::Time::getCurrentTime(); };
    seams.documentsFolder = [] { return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory); };
    seams.reveal = [] (const juce::File& file) { file.revealToUser(); };
    seams.planBackup = [this] (const std::vector<NordBackupProgram>& list, NordBackupPlan& plan, juce::String& error)
    {
        juce::Array<juce::File> files, bundles;
        NordPaths::collectProgramSources (files, bundles, NordStage4ProgramLists::maxProgramFiles,
                                          NordStage4ProgramLists::maxProgramBundles);
        // Asked for at the time of planning, since the library may not be ready when this object
        // is made. A missing resolver becomes an error text that saveProgramBackup shows.
        auto* resolver = host.resolver ? host.resolver() : nullptr;

        if (resolver == nullptr)
        {
            error = opsUtf8 ("A biblioteca Nord ainda n\xc3\xa3o est\xc3\xa1 pronta.");
            return false;
        }

        return buildNordBackupPlan (list, bundles, *resolver, plan, error);
    };
}

NordProgramMemoryOperations::~NordProgramMemoryOperations()
{
    // The job's destructor stops its thread; a completion it posted finds no job and calls nobody.
    backupJob.reset();
    programMemoryPanel.reset();
}

// Gives a valid reference even when the host has no list; the static empty vector outlives the
// call. The reference is to the host's own list, so take it after refillProgramLists, and do not
// carry indices across a refill.
const std::vector<Stage4ProgramItem>& NordProgramMemoryOperations::programs() const
{
    static const std::vector<Stage4ProgramItem> none;
    return host.stage4Programs != nullptr ? *host.stage4Programs : none;
}

//==============================================================================
void NordProgramMemoryOperations::memoryChanged()
{
    // The refill comes first because the refresh reads programs(). Callers bring removalUndoStack
    // up to date before calling this, since the refresh also reads whether an undo is left.
    if (host.refillProgramLists) host.refillProgramLists();
    refreshProgramMemoryPanel();
    if (host.layoutOverlay) host.layoutOverlay();
    if (host.onProgramsChanged) host.onProgramsChanged();
}

// Without a panel the notice is dropped, so callers such as the backup job need not know whether
// it is open.
void NordProgramMemoryOperations::setPanelNotice (const juce::String& text, bool warning)
{
    if (programMemoryPanel == nullptr)
        return;

    programMemoryPanel->notice = text;
    programMemoryPanel->noticeIsWarning = warning;
    programMemoryPanel->repaint();
}

void NordProgramMemoryOperations::writeFailed()
{
    // Program memory on disk is as it was; say so rather than let the screen suggest otherwise.
    const auto text = opsUtf8 ("N\xc3\xa3o foi poss\xc3\xadvel gravar a mem\xc3\xb3ria de programas; nada mudou");

    // A closed panel exists hidden until it is deleted, so existence alone is not enough; a notice
    // on it would not be seen, and the canvas gets the text instead.
    if (programMemoryPanel != nullptr && programMemoryPanel->isVisible())
        setPanelNotice (text, true);
    else if (host.showCanvasNotice)
        host.showCanvasNotice (text);
}

void NordProgramMemoryOperations::openProgramMemoryPanel()
{
    // A panel that was closed but not yet deleted is used again, with the callbacks it already
    // has.
    if (programMemoryPanel == nullptr)
    {
        programMemoryPanel = std::make_unique<NordProgramMemoryPanel>();
        auto& panel = *programMemoryPanel;
        const Weak weak (this);

        // The callbacks hold weak references, so one that runs after this object is gone does
        // nothing.
        panel.onClose = [weak] { if (auto* self = weak.get()) self->closeProgramMemoryPanel(); };
        panel.onRemovePrograms = [weak] (const std::vector<int>& list) { if (auto* self = weak.get()) self->removePrograms (list); };
        panel.onUndo = [weak] { if (auto* self = weak.get()) self->undoRemoval(); };
        panel.onRestoreRemoved = [weak] { if (auto* self = weak.get()) self->restoreRemoved(); };
        panel.onListen = [weak] (int index) { if (auto* self = weak.get()) self->listen (index); };
        panel.onSaveBackup = [weak] { if (auto* self = weak.get()) self->saveProgramBackup(); };
        panel.onCancelBackup = [weak] { if (auto* self = weak.get()) self->cancelBackup(); };
        panel.backupProgress = [weak] { auto* self = weak.get(); return self != nullptr ? self->backupProgress() : -1.0; };

        if (host.overlay != nullptr)
            host.overlay->addAndMakeVisible (panel);
        else
            panel.setVisible (true);
    }

    // Done on each opening, also for a panel that already exists, so the list shown is current and
    // its indices agree with programs().
    if (host.refillProgramLists) host.refillProgramLists();
    refreshProgramMemoryPanel();

    auto& panel = *programMemoryPanel;
    panel.setVisible (true);

    // Set on each opening, as the overlay may have changed size since the last one.
    if (host.overlay != nullptr)
        panel.setBounds (host.overlay->getLocalBounds());

    panel.toFront (true);

    // JUCE expects a component to be on screen before it takes the keyboard focus.
    if (panel.isShowing())
        panel.grabKeyboardFocus();
}

void NordProgramMemoryOperations::refreshProgramMemoryPanel()
{
    if (programMemoryPanel == nullptr)
        return;

    const auto nordFolder = NordPaths::nordFolder();
    std::vector<NordProgramMemoryPanel::Program> list;

    // One entry per item, in the same order and with none left out. The panel's callbacks send
    // back positions in this list, and keysOf and listen use them directly as indices into
    // programs(); skipping or sorting here would make them act on the wrong program.
    for (const auto& item : programs())
    {
        NordProgramMemoryPanel::Program p;
        p.name = item.displayName;
        // A loose file under the Nord folder gets the stored-here label. Anything else gets its
        // file name, so programs from one backup share an origin, and the conflict chooser groups
        // by that text.
        p.origin = item.entryPath.isEmpty() && item.file.isAChildOf (nordFolder) ? storedHereOrigin()
                                                                                  : item.file.getFileName();
        p.bank = item.bank;
        p.slot = item.slot;
        list.push_back (std::move (p));
    }

    const auto memory = NordPaths::programMemory();
    const int live = host.liveStage4Programs != nullptr ? (int) host.liveStage4Programs->size() : 0;
    // An undo is offered as long as removalUndoStack has an entry, so the stack must be changed
    // before this runs.
    programMemoryPanel->setPrograms (std::move (list), (int) memory.removed.size(), ! removalUndoStack.empty(), live);
}

void NordProgramMemoryOperations::closeProgramMemoryPanel()
{
    if (programMemoryPanel == nullptr)
        return;

    // Never destroyed inside its own callback: hidden now, deleted on a later turn of the message loop.
    programMemoryPanel->setVisible (false);

    juce::MessageManager::callAsync ([weak = Weak (this)]
    {
        auto* self = weak.get();

        // The panel may have been opened again before this turn came, for instance by STORE AS. It
        // is visible then and must stay.
        if (self == nullptr || self->programMemoryPanel == nullptr || self->programMemoryPanel->isVisible())
            return;

        // Moved out first, so programMemoryPanel is already null while the panel is being
        // destroyed.
        auto gone = std::move (self->programMemoryPanel);
        gone.reset();

        // The focus may have been in the deleted panel; handing it to the overlay keeps the
        // keyboard working there.
        if (self->host.overlay != nullptr && self->host.overlay->isShowing())
            self->host.overlay->grabKeyboardFocus();
    });
}

//==============================================================================
juce::StringArray NordProgramMemoryOperations::keysOf (const std::vector<int>& programIndices) const
{
    // Indices hold only until the next refill, while a key is built from file and entry path and
    // can still be used later, on disk and in the undo stack. Indices out of range are skipped, so
    // the result can be shorter than the input or empty.
    juce::StringArray keys;
    const auto& list = programs();

    for (int i : programIndices)
        if (i >= 0 && i < (int) list.size())
            keys.add (NordPaths::programMemoryKey (list[(size_t) i].file, list[(size_t) i].entryPath));

    return keys;
}

void NordProgramMemoryOperations::removePrograms (const std::vector<int>& programIndices)
{
    const auto keys = keysOf (programIndices);

    // Stops here when no index was valid, so no empty step lands on the undo stack.
    if (keys.isEmpty())
        return;

    // The write comes before the stack and the panel are touched; after a failure both still match
    // what is on disk.
    if (! NordPaths::setProgramsRemoved (keys, true))
    {
        writeFailed();
        return;
    }

    // One call makes one undo step: taking out three programs pushes a single entry with three
    // keys, and one undo brings all three back. Pushed before memoryChanged, which tells the panel
    // that an undo exists.
    removalUndoStack.push_back (keys);
    memoryChanged();

    const int count = keys.size();
    setPanelNotice (juce::String (count) + opsUtf8 (count == 1 ? " programa saiu da mem\xc3\xb3ria" : " programas sa\xc3\xadram da mem\xc3\xb3ria")
                        + opsUtf8 (" \xc2\xb7 nenhum arquivo foi apagado"),
                    false);
}

void NordProgramMemoryOperations::undoRemoval()
{
    if (removalUndoStack.empty())
        return;

    // The entry stays on the stack until its keys are back in memory, so a failed write can be undone again.
    if (! NordPaths::setProgramsRemoved (removalUndoStack.back(), false))
    {
        writeFailed();
        return;
    }

    // Popped before memoryChanged, so that after the last step the panel no longer offers an undo.
    removalUndoStack.pop_back();
    memoryChanged();
}

void NordProgramMemoryOperations::restoreRemoved()
{
    // Writing an empty removed list brings back all removed programs at once, including those
    // taken out before this object existed.
    if (! NordPaths::writeRemovedPrograms ({}))
    {
        writeFailed();
        return;
    }

    // The steps on the stack would bring back programs that are already there, so they are
    // dropped, and before the refresh reads the stack.
    removalUndoStack.clear();
    memoryChanged();
}

void NordProgramMemoryOperations::listen (int programIndex)
{
    const auto& list = programs();

    if (programIndex < 0 || programIndex >= (int) list.size())
        return;

    // Copied rather than referenced, because the host's list can be refilled while the program is
    // still loading.
    const auto item = list[(size_t) programIndex];

    // The program is read off the window's thread: the panel answers once it has landed, or failed.
    const auto answer = [weak = Weak (this), name = item.displayName] (bool loaded)
    {
        auto* self = weak.get();

        if (self == nullptr)
            return;

        if (loaded)
            self->setPanelNotice ("Tocando " + name + ": toque no teclado para ouvir", false);
        else
            self->setPanelNotice (opsUtf8 ("N\xc3\xa3o foi poss\xc3\xadvel carregar ") + name, true);
    };

    // When the host has no loader or refuses the item by returning false, the failure is answered
    // here. On true the answer comes later, through the callback.
    if (! host.loadStage4Item || ! host.loadStage4Item (item, answer))
        answer (false);
}

void NordProgramMemoryOperations::confirmEmptyProgramMemory()
{
    ProgramMemoryBox box;
    box.title = opsUtf8 ("Esvaziar mem\xc3\xb3ria Nord");
    box.message = opsUtf8 ("Os bancos A\xe2\x80\x93H ficam vazios: os programas dos backups saem da lista.\n\n"
                        "Nenhum arquivo \xc3\xa9 apagado. Pianos, samples e as ondas do synth continuam, e o programa "
                        "tocando agora e as cenas salvas n\xc3\xa3o mudam.\n\n"
                        "Para trazer um backup de volta, \xc3\xa9 s\xc3\xb3 import\xc3\xa1-lo de novo.");
    box.okText = "Esvaziar";
    box.cancelText = "Cancelar";

    // Nothing is written until the box is confirmed, and the lists are refreshed only after the
    // write has succeeded.
    seams.showBox (box, [weak = Weak (this)] (bool ok)
    {
        auto* self = weak.get();

        if (self == nullptr || ! ok)
            return;

        if (! NordPaths::emptyProgramMemory())
        {
            self->writeFailed();
            return;
        }

        self->memoryChanged();
    });
}

//==============================================================================
void NordProgramMemoryOperations::openStoreAs()
{
    // Without an active session there is no program to store, so the panel is not opened and the
    // notice goes to the canvas.
    if (host.sessionActive == nullptr || ! host.sessionActive())
    {
        if (host.showCanvasNotice) host.showCanvasNotice ("STORE AS: nenhum programa Nord ativo");
        return;
    }

    // Must come before the lines below: it creates the panel that beginPick is called on, and
    // refills the lists that the current index refers to.
    openProgramMemoryPanel();

    const int current = host.findCurrentStage4ProgramIndex ? host.findCurrentStage4ProgramIndex (false) : -1;
    const auto& list = programs();
    // The pick starts in the bank of the current program. When that is not in the list, the
    // session's stored bank is used, capped at 7, the last of the banks A to H; a stored 9 opens
    // bank 7.
    const int bank = current >= 0 && current < (int) list.size()
                         ? list[(size_t) current].bank
                         : juce::jmin (host.sessionStoredBank ? host.sessionStoredBank() : 0, 7);
    const auto name = host.storeAsName ? host.storeAsName() : juce::String();

    programMemoryPanel->beginPick (name, bank, [weak = Weak (this)] (int b, int s)
    {
        if (auto* self = weak.get())
            self->storeActiveProgramAt (b, s);
    });

    if (programMemoryPanel->isShowing())
        programMemoryPanel->grabKeyboardFocus();
}

// Called with the position picked in the panel. It notes who holds the position, stores the
// program, and only then takes the former holders out of memory, so a failed store leaves them
// where they were.
void NordProgramMemoryOperations::storeActiveProgramAt (int bank, int slot)
{
    // Time has passed between opening the panel and the pick, so the holders are looked up in a
    // fresh list.
    if (host.refillProgramLists) host.refillProgramLists();

    const int current = host.findCurrentStage4ProgramIndex ? host.findCurrentStage4ProgramIndex (false) : -1;
    const auto& list = programs();
    juce::StringArray displaced;

    // The current program is left out, so storing it where it already sits does not make it
    // displace itself. Keys are kept instead of indices because they still hold after the lists
    // are refilled.
    for (int i = 0; i < (int) list.size(); ++i)
        if (i != current && list[(size_t) i].bank == bank && list[(size_t) i].slot == slot)
            displaced.add (NordPaths::programMemoryKey (list[(size_t) i].file, list[(size_t) i].entryPath));

    juce::String message;
    // An empty File means that nothing was stored; the message filled in by the host is shown in
    // either case.
    const auto stored = host.storeProgram ? host.storeProgram (message, bank, slot) : juce::File();
    bool displacedKept = true;

    if (stored != juce::File())
    {
        // The store may have written to the very file that held this position. Its key would then
        // be in the list, and the program just stored would be taken out of memory.
        displaced.removeString (NordPaths::programMemoryKey (stored, {}));

        if (! displaced.isEmpty())
            displacedKept = NordPaths::setProgramsRemoved (displaced, true);
    }

    // Runs after a failed store as well, so the screen shows what is there now.
    memoryChanged();
    if (host.refreshStateFromEngine) host.refreshStateFromEngine();

    // Goes through the panel's own close callback, which hides it and puts off the deletion. That
    // matters because this method is itself called from the panel's pick.
    if (programMemoryPanel != nullptr && programMemoryPanel->onClose)
        programMemoryPanel->onClose();

    // Shown on the canvas, as the panel has just been closed. displacedKept turns false only when
    // the write for the displaced programs failed; the program itself is stored then, so the text
    // is added to the host's message rather than replacing it.
    if (host.showCanvasNotice)
        host.showCanvasNotice (displacedKept ? message
                                             : message + opsUtf8 (" \xc2\xb7 n\xc3\xa3o foi poss\xc3\xadvel tirar da mem\xc3\xb3ria o que estava l\xc3\xa1"));

    if (host.onEngineChanged) host.onEngineChanged();
}

void NordProgramMemoryOperations::programStored (const juce::File& file)
{
    // A stored file that is already listed needs just a repaint; a new one needs the full refresh.
    // The entryPath test leaves out programs inside a bundle, whose file is the bundle and not the
    // program.
    for (const auto& item : programs())
        if (item.file == file && item.entryPath.isEmpty())
        {
            if (host.overlay != nullptr) host.overlay->repaint();
            return;
        }

    memoryChanged();
}

} // namespace belvarion::nord
