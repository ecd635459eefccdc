// The Nord backup from the program-memory panel with a planner and a file chooser that answer as the test says:
// default names, a source file refused as target, the completed name asked about, missing sounds, cancelling during
// a large write, and the result.

#include "ui/nordeditor/programmemory/NordProgramMemoryOperations.h"
#include "nord/library/NordLibraryResolver.h"
#include "tests/ui/nordeditor/programmemory/ProgramMemoryTestSupport.h"

#include <gtest/gtest.h>

using namespace belvarion::test;
using namespace belvarion::test::programmemory;
using belvarion::nord::NordBackupPlan;
using belvarion::nord::NordBackupProgram;
using belvarion::nord::NordBackupWriter;

namespace
{
    // Builds an item whose content sits in memory. strlen stops before the closing zero, so `data`
    // holds just the visible characters, and `file` stays unset, unlike the items for large sounds
    // further down.
    NordBackupWriter::Item memoryItem (const char* path, const char* text)
    {
        NordBackupWriter::Item item;
        item.path = path;
        item.data.append (text, std::strlen (text));
        return item;
    }

    /** A planner that hands out `plan` (or fails with `error`) and records what it was given. */
    struct FakePlanner
    {
        NordBackupPlan plan;
        juce::String error;
        // Replaced at each call, so it shows the latest request only, while `calls` keeps adding
        // up.
        std::vector<NordBackupProgram> given;
        int calls = 0;

        // The lambda holds a pointer to this planner, so the planner must stay alive and in place
        // while a save can still be requested. It reads `plan` and `error` when called, so a test
        // may change either after installing and the next save sees the change.
        void install (OpsRig& rig)
        {
            rig.ops->seams.planBackup = [this] (const std::vector<NordBackupProgram>& programs, NordBackupPlan& out,
                                                juce::String& message)
            {
                ++calls;
                given = programs;
                message = error;
                // The plan is handed out even on failure; the return value alone tells the two
                // apart, and it is true only while `error` is empty.
                out = plan;
                return error.isEmpty();
            };
        }
    };
}

TEST (NordProgramMemoryBackup, DefaultNamesFollowTheDateAndTheSourceBackup)
{
    const auto documents = juce::File ("/home/user/Documents");
    // juce::Time counts months from zero, so 2 is March. One minute before midnight makes a slip
    // into the next day show up as 03-06 in the names below.
    const juce::Time march5 (2025, 2, 5, 23, 59);

    // With no source backup the proposal falls back to the documents folder and a general name.
    EXPECT_EQ (belvarion::nord::defaultBackupTarget ({}, march5, documents).getFullPathName(),
               "/home/user/Documents/Backup Nord Belvarion 2025-03-05.ns4b");
    // With a source, its own folder and its name without extension are used, and the documents
    // folder plays no part.
    EXPECT_EQ (belvarion::nord::defaultBackupTarget (juce::File ("/music/sets/Dezav.ns4b"), march5, documents).getFullPathName(),
               "/music/sets/Dezav (Belvarion) 2025-03-05.ns4b");
    // Characters no file name may hold are dropped from the proposal.
    EXPECT_EQ (belvarion::nord::defaultBackupTarget (juce::File ("/music/A:B.ns4b"), march5, documents).getFileName(),
               "AB (Belvarion) 2025-03-05.ns4b");

    // The sources are full path strings, so a match needs the same folder as well as the same file
    // name.
    EXPECT_TRUE (belvarion::nord::backupTargetIsASource (juce::File ("/music/Dezav.ns4b"), { "/music/Dezav.ns4b" }));
    EXPECT_FALSE (belvarion::nord::backupTargetIsASource (juce::File ("/music/Dezav2.ns4b"), { "/music/Dezav.ns4b" }));
    // Linux file names keep their case: another case is another file.
    EXPECT_EQ (belvarion::nord::backupTargetIsASource (juce::File ("/music/DEZAV.ns4b"), { "/music/Dezav.ns4b" }),
               ! juce::File::areFileNamesCaseSensitive());
}

TEST (NordProgramMemoryBackup, WritesTheChosenFileAndReportsTheSummary)
{
    OpsRig rig;
    rig.program ("Anthem.ns4p", 0, 0);
    rig.program ("Choir.ns4p", 1, 3);
    FakePlanner planner;
    planner.plan.writer.items.push_back (memoryItem ("meta.xml", "<backup/>"));
    // The rig holds two programs, yet the plan claims 12. The notice checked below can therefore
    // only take its numbers from the plan, not from the list given to the planner.
    planner.plan.programCount = 12;
    planner.plan.soundCount = 3;
    planner.install (rig);
    rig.ops->openProgramMemoryPanel();
    auto& panel = *rig.ops->programMemoryPanel;

    // Typed without an extension: ".ns4b" is added.
    rig.chooserAnswer = rig.places.data.getChildFile ("Documents/Culto");
    rig.places.data.getChildFile ("Documents").createDirectory();
    panel.onSaveBackup();

    // Planning, the chooser's answer and the start of the job have all happened by the time
    // onSaveBackup() returns, so they are checked without pumping messages. Only the end of the
    // job needs the message loop.
    ASSERT_EQ (planner.calls, 1);
    ASSERT_EQ (planner.given.size(), 2u);
    EXPECT_EQ (planner.given[1].name, "Choir");
    EXPECT_EQ (planner.given[1].bank, 1);
    EXPECT_EQ (planner.given[1].slot, 3);
    ASSERT_EQ (rig.proposedTargets.size(), 1u);
    // The day is written out, so this relies on the rig supplying that date to the code instead of
    // today's.
    EXPECT_EQ (rig.proposedTargets[0], rig.places.data.getChildFile ("Documents/Backup Nord Belvarion 2025-03-05.ns4b"));
    ASSERT_NE (rig.ops->backupJob, nullptr);
    // Zero or more means a job is running; once it has ended the same call gives -1.0, as checked
    // further down.
    EXPECT_GE (panel.backupProgress(), 0.0);

    // A second request while one runs does nothing.
    panel.onSaveBackup();
    // The count is still 1 because the running job turns the request away before planning starts.
    EXPECT_EQ (planner.calls, 1);

    const auto written = rig.places.data.getChildFile ("Documents/Culto.ns4b");
    // A null `backupJob` is the sign that the write has ended. The file, the notice and the box
    // are looked at only after it.
    ASSERT_TRUE (pumpUntil ([&] { return rig.ops->backupJob == nullptr; }, 10000));
    EXPECT_TRUE (written.existsAsFile());
    EXPECT_EQ (panel.backupProgress(), -1.0);
    EXPECT_TRUE (panel.notice.startsWith ("Backup salvo: Culto.ns4b"));
    // The check stops at the last separator and leaves the text after it open.
    EXPECT_TRUE (panel.notice.contains (utf8 ("12 programas, 3 pianos / samples · ")));
    EXPECT_FALSE (panel.noticeIsWarning);
    ASSERT_EQ (rig.boxes.size(), 1u);
    EXPECT_EQ (rig.boxes[0].title, "Backup salvo");
    EXPECT_EQ (rig.boxes[0].okText, "Mostrar na pasta");
    EXPECT_TRUE (rig.boxes[0].message.startsWith (written.getFullPathName() + "\n\n12 programas, "));
}

TEST (NordProgramMemoryBackup, RefusedAndQuestionedTargets)
{
    OpsRig rig;
    rig.program ("Anthem.ns4p", 0, 0);
    const auto source = nordeditor::writeBundle (rig.places.nordFile ("Dezav.ns4b"), { { "meta.xml", { 'x' } } });
    FakePlanner planner;
    planner.plan.writer.items.push_back (memoryItem ("meta.xml", "<backup/>"));
    // The two fields act separately: `sourceBackup` decides the proposed folder and name,
    // `sourceFiles` lists the paths refused as target.
    planner.plan.sourceBackup = source;
    planner.plan.sourceFiles.add (source.getFullPathName());
    planner.install (rig);
    rig.ops->openProgramMemoryPanel();
    auto& panel = *rig.ops->programMemoryPanel;
    const auto sourceBytes = nordlib::fileText (source);

    // The proposal sits beside the source backup; choosing the source itself (typed without extension) is refused.
    rig.chooserAnswer = source.withFileExtension ({});
    // The chooser answers "Dezav", which is not itself a source path. It becomes "Dezav.ns4b" and
    // only then matches, so the refusal has to test the completed name.
    panel.onSaveBackup();
    EXPECT_EQ (rig.proposedTargets.back(), rig.places.nordFile ("Dezav (Belvarion) 2025-03-05.ns4b"));
    ASSERT_EQ (rig.boxes.size(), 1u);
    EXPECT_EQ (rig.boxes[0].message, utf8 ("Esse arquivo é de onde o backup novo copia os programas. Escolha outro nome."));
    EXPECT_EQ (rig.ops->backupJob, nullptr);
    EXPECT_EQ (nordlib::fileText (source), sourceBytes);

    // A name that becomes an existing file once ".ns4b" is added is asked about; declining writes nothing.
    const auto existing = nordlib::writeTextFile (rig.places.nordFile ("Culto.ns4b"), "older backup");
    rig.chooserAnswer = rig.places.nordFile ("Culto");
    panel.onSaveBackup();
    ASSERT_EQ (rig.boxes.size(), 2u);
    EXPECT_EQ (rig.boxes[1].okText, "Substituir");
    EXPECT_TRUE (rig.boxes[1].message.contains ("Culto.ns4b"));
    EXPECT_EQ (rig.ops->backupJob, nullptr);
    // Boxes are numbered in the order they opened and the list is never emptied within a test: 0
    // was the refusal, 1 is this question. The second argument is the user's yes or no.
    rig.answerBox (1, false);
    EXPECT_EQ (rig.ops->backupJob, nullptr);
    EXPECT_EQ (nordlib::fileText (existing), "older backup");

    // Confirmed, it is replaced.
    panel.onSaveBackup();
    // The chooser still answers "Culto", so the same question opens again as box 2.
    rig.answerBox (2, true);
    ASSERT_TRUE (pumpUntil ([&] { return rig.ops->backupJob == nullptr; }, 10000));
    EXPECT_NE (nordlib::fileText (existing), "older backup");

    // A name typed with its extension was already warned about by the dialog: no second question.
    const auto boxesBefore = rig.boxes.size();
    rig.chooserAnswer = existing;
    panel.onSaveBackup();
    // The job exists straight away, with no box answered in between.
    EXPECT_NE (rig.ops->backupJob, nullptr);
    ASSERT_TRUE (pumpUntil ([&] { return rig.ops->backupJob == nullptr; }, 10000));
    EXPECT_EQ (rig.boxes.size(), boxesBefore + 1);   // only the completion box
    EXPECT_EQ (rig.boxes.back().title, "Backup salvo");

    // A dismissed chooser does nothing.
    rig.chooserAnswer = juce::File();
    // An empty juce::File stands for a chooser closed without a choice.
    panel.onSaveBackup();
    EXPECT_EQ (rig.ops->backupJob, nullptr);
}

TEST (NordProgramMemoryBackup, PlanningErrorsMissingSoundsAndCancel)
{
    OpsRig rig;
    rig.program ("Anthem.ns4p", 0, 0);
    FakePlanner planner;
    planner.error = utf8 ("A:11 tem dois programas");
    planner.install (rig);
    rig.ops->openProgramMemoryPanel();
    auto& panel = *rig.ops->programMemoryPanel;

    panel.onSaveBackup();
    ASSERT_EQ (rig.boxes.size(), 1u);
    EXPECT_EQ (rig.boxes[0].title, "Salvar backup");
    EXPECT_EQ (rig.boxes[0].message, planner.error);
    EXPECT_EQ (rig.boxes[0].okText, "Entendi");
    // A planning error ends the request before the chooser is reached, so no target was ever
    // proposed.
    EXPECT_TRUE (rig.proposedTargets.empty());

    // Missing sounds: a warning; the chooser opens only when the user goes on.
    const auto folder = freshFolder ("backup-cancel");
    const auto target = nordlib::writeTextFile (folder.getChildFile ("Keep.ns4b"), "keep");
    const auto large = folder.getChildFile ("Large.nsmp");
    {
        // A sparse file: long to write, nothing to store.
        juce::FileOutputStream out (large);
        // Seeking to one byte short of 256 MiB and writing a single byte gives a file of exactly
        // 268,435,456 bytes.
        out.setPosition (256 * 1024 * 1024 - 1);
        out.writeByte (1);
    }

    NordBackupWriter::Item item;
    item.path = "Samp Lib/User/Large.nsmp";
    // This item names a file on disk instead of carrying its bytes, so the writer has all 256 MiB
    // to get through, which leaves time to cancel.
    item.file = large;
    planner.error.clear();
    planner.plan.writer.items.push_back (item);
    planner.plan.missingSounds.add ("Piano Royal");
    // The target exists but is given with its extension, so no replace question comes between the
    // accepted warning and the job.
    rig.chooserAnswer = target;

    panel.onSaveBackup();
    ASSERT_EQ (rig.boxes.size(), 2u);
    EXPECT_TRUE (rig.boxes[1].message.contains ("Piano Royal"));
    EXPECT_EQ (rig.boxes[1].okText, "Salvar assim mesmo");
    rig.answerBox (1, false);
    EXPECT_TRUE (rig.proposedTargets.empty());

    panel.onSaveBackup();
    // The earlier refusal is not remembered: the second save raises a new warning, box 2, and
    // accepting it leads through the chooser to the job.
    rig.answerBox (2, true);
    ASSERT_NE (rig.ops->backupJob, nullptr);
    // Called by hand so that the button follows the job's state at once, without waiting for the
    // timer.
    panel.timerCallback();
    EXPECT_TRUE (panel.cancelBackupButton.isVisible());

    // Cancelling during the write: the target keeps its content and no completion box appears.
    panel.onCancelBackup();
    // The job is already gone when onCancelBackup() returns, before any message is pumped.
    EXPECT_EQ (rig.ops->backupJob, nullptr);
    EXPECT_EQ (panel.notice, "Backup cancelado: nada foi salvo");
    // Gives messages the job may have left behind time to arrive; without this the next two checks
    // could pass too early.
    pumpMessages (100);
    EXPECT_EQ (nordlib::fileText (target), "keep");
    // One planning error and two warnings make three; a completion box would be the fourth.
    EXPECT_EQ (rig.boxes.size(), 3u);
    panel.timerCallback();
    EXPECT_FALSE (panel.cancelBackupButton.isVisible());
    large.deleteFile();
}

TEST (NordProgramMemoryBackup, ClosingTheEditorEndsEveryPendingStep)
{
    const auto folder = freshFolder ("backup-closing");
    const auto large = folder.getChildFile ("Large.nsmp");
    {
        // A sparse file: long to write, nothing to store.
        juce::FileOutputStream out (large);
        out.setPosition (256 * 1024 * 1024 - 1);
        out.writeByte (1);
    }

    // `missingSounds` picks the stage at which the editor closes: true stops the save at the
    // warning with no job, false lets it run through the chooser into the write.
    struct Case { const char* label; bool missingSounds; };

    for (const auto& c : { Case { "warning box still open", true }, Case { "job still writing", false } })
    {
        OpsRig rig;
        rig.program ("Anthem.ns4p", 0, 0);
        FakePlanner planner;
        NordBackupWriter::Item item;
        item.path = "Samp Lib/User/Large.nsmp";
        item.file = large;
        planner.plan.writer.items.push_back (item);

        if (c.missingSounds)
            planner.plan.missingSounds.add ("Piano Royal");

        planner.install (rig);
        // Written anew for each case, so both start from a target that holds "keep".
        const auto target = nordlib::writeTextFile (folder.getChildFile ("Keep.ns4b"), "keep");
        rig.chooserAnswer = target;
        rig.ops->openProgramMemoryPanel();
        rig.ops->programMemoryPanel->onSaveBackup();
        ASSERT_EQ (rig.ops->backupJob != nullptr, ! c.missingSounds) << c.label;
        const auto boxes = rig.boxes.size();

        // The operations object goes first, then the late answer and the pumped messages follow,
        // so a callback still relying on it would run here.
        rig.ops.reset();
        rig.answerBox (0, true);   // a late answer to the warning finds nobody
        pumpMessages (100);

        // The warning case never reached the chooser, hence 0 proposals; the writing case passed
        // it once, hence 1.
        EXPECT_TRUE (rig.proposedTargets.size() == (c.missingSounds ? 0u : 1u)) << c.label;
        EXPECT_EQ (rig.boxes.size(), boxes) << c.label;
        EXPECT_EQ (nordlib::fileText (target), "keep") << c.label;
    }

    large.deleteFile();
}

TEST (NordProgramMemoryBackup, TheLibraryPlannerWritesProgramMemoryIntoOneFile)
{
    // No FakePlanner is installed here, so the save goes through the planner the operations object
    // comes with.
    OpsRig rig;

    // Without the engine's library nothing is planned and the user is told so.
    rig.ops->openProgramMemoryPanel();
    rig.ops->programMemoryPanel->onSaveBackup();
    ASSERT_EQ (rig.boxes.size(), 1u);
    EXPECT_EQ (rig.boxes[0].title, "Salvar backup");
    EXPECT_EQ (rig.boxes[0].okText, "Entendi");
    EXPECT_TRUE (rig.proposedTargets.empty());

    belvarion::nord::NordLibraryResolver resolver (std::make_shared<const belvarion::nord::NordSoundCatalog>());
    // Set after the panel was opened, so the resolver has to be looked up at each save. The lambda
    // refers to the local object, which must therefore outlive the saves made here.
    rig.ops->host.resolver = [&resolver] { return &resolver; };

    for (const auto& [name, bank, slot] : { std::tuple<const char*, uint16_t, uint16_t> { "Anthem.ns4p", 0, 0 },
                                            { "Choir.ns4p", 3, 17 } })
    {
        nordfiles::CbinSpec header;
        // Bank and slot are stored in the program's own header; the file name carries neither.
        header.bank = bank;
        header.index = slot;
        nordlib::writeFileBytes (rig.places.nordFolder().getChildFile (name),
                                 nordfiles::stage4Program (nordfiles::stage4ProgramBlocks(), header));
    }

    rig.places.data.getChildFile ("Documents").createDirectory();
    rig.chooserAnswer = rig.places.data.getChildFile ("Documents/Culto");
    rig.ops->programMemoryPanel->onSaveBackup();
    ASSERT_NE (rig.ops->backupJob, nullptr);
    ASSERT_TRUE (pumpUntil ([&] { return rig.ops->backupJob == nullptr; }, 10000));

    const auto written = rig.places.data.getChildFile ("Documents/Culto.ns4b");
    // The finished backup is read back as an ordinary zip, which must wait until the job has
    // ended.
    juce::ZipFile zip (written);
    juce::StringArray programs;

    for (int i = 0; i < zip.getNumEntries(); ++i)
        if (zip.getEntry (i)->filename.endsWithIgnoreCase (".ns4p"))
            programs.add (zip.getEntry (i)->filename);

    EXPECT_EQ (programs.size(), 2) << programs.joinIntoString (", ");
    // getIndexOfFileName() gives -1 when the archive has no entry of that name.
    EXPECT_NE (zip.getIndexOfFileName ("meta.xml"), -1);
    EXPECT_TRUE (rig.ops->programMemoryPanel->notice.startsWith (utf8 ("Backup salvo: Culto.ns4b · 2 programas, 0 pianos / samples · ")))
        << rig.ops->programMemoryPanel->notice;
}
