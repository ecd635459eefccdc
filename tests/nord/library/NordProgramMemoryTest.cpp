// The program memory of banks A to H: its three files as read and as written, bank choices and locations.

#include "tests/nord/library/NordLibraryTestSupport.h"

using namespace belvarion::test;
using namespace belvarion::test::nordlib;
using belvarion::nord::NordPaths;

namespace
{
    // First line of each memory file. The tests compare whole file texts, so these must match the
    // writer's wording to the letter.
    const juce::String programsHeader ("# Belvarion: backups e programas Nord nos bancos A-H\n");
    const juce::String banksHeader ("# Belvarion: banco escolhido para cada pacote importado (o arquivo do pacote nao muda)\n");
    const juce::String removedHeader ("# Belvarion: programas tirados dos bancos A-H (o arquivo continua no disco)\n");
}

// Three states are told apart by the list file: without it every program is shown, with a header
// alone none is, and with entries the listed sources count.
TEST (NordProgramMemory, AHeaderOnlyListIsAnEmptyMemoryNotTheShowAllState)
{
    ScopedNordPlaces places;
    const auto program = writeTextFile (places.nordFolder().getChildFile ("Programs/p.ns4p"), "x");

    EXPECT_FALSE (NordPaths::programMemory().hasList);
    EXPECT_TRUE (NordPaths::programMemory().showsProgram (program, {}));

    // Emptying writes a file with just the header. Deleting the file instead would bring back the
    // state in which everything is shown.
    ASSERT_TRUE (NordPaths::emptyProgramMemory());
    EXPECT_EQ (fileText (places.nordFile ("nord_memoria_programas.txt")), programsHeader);

    const auto memory = NordPaths::programMemory();
    EXPECT_TRUE (memory.hasList);
    EXPECT_TRUE (memory.sources.isEmpty());
    EXPECT_FALSE (memory.showsProgram (program, {}));

    juce::Array<juce::File> programs, bundles;
    // The answer tells whether a list decided the result, not whether anything was found: true
    // with two empty arrays here, false below where the folders are scanned.
    EXPECT_TRUE (NordPaths::collectProgramSources (programs, bundles, 10, 10));
    EXPECT_TRUE (programs.isEmpty() && bundles.isEmpty());

    ASSERT_TRUE (NordPaths::showAllProgramsInFolders());
    EXPECT_FALSE (places.nordFile ("nord_memoria_programas.txt").exists());
    EXPECT_FALSE (NordPaths::collectProgramSources (programs, bundles, 10, 10));
    EXPECT_EQ (programs, juce::Array<juce::File> { program });
}

TEST (NordProgramMemory, ReadingKeysBanksAndSources)
{
    ScopedNordPlaces places;
    const auto nord = places.nordFolder();
    // A relative source is resolved against the Nord folder, and its key is built by
    // programMemoryKey, which lower-cases the program name. The line with an absolute path is kept
    // as written. A line without a bar and a comment that contains one are both ignored.
    writeTextFile (places.nordFile ("nord_memoria_removidos.txt"),
                   removedHeader + "Pacotes/Meu.ns4pb|Bank A/Prog.NS4P\r\n/abs/Path.ns4pb|Bank B/Keep.NS4P\nno bar here\n# x|y\n");
    // Each line is a bank letter, a source and a program name that may be empty. Lower-case "b"
    // gives 1, "I" is past H and is dropped, and "C|" names no source. Three.ns4pb appears twice
    // and the later line wins, so it ends at 4, not 0.
    writeTextFile (places.nordFile ("nord_memoria_bancos.txt"),
                   banksHeader + "b|/x/One.ns4pb|\nI|/x/Two.ns4pb|\nC|\nA|/x/Three.ns4pb|\nE|/x/Three.ns4pb|\n");
    // Blank lines, repeats and the line starting with a dollar sign are left out, and the rest
    // keep their order. The sources needn't exist on disk to be listed.
    writeTextFile (places.nordFile ("nord_memoria_programas.txt"),
                   programsHeader + "/x/One.ns4pb\nrel/Two.ns4p\n$skip\n\n/x/One.ns4pb\n");

    const auto memory = NordPaths::programMemory();
    const std::set<juce::String> removed { NordPaths::programMemoryKey (nord.getChildFile ("Pacotes/Meu.ns4pb"), "Bank A/Prog.NS4P"),
                                           "/abs/Path.ns4pb|Bank B/Keep.NS4P" };
    EXPECT_EQ (memory.removed, removed);
    EXPECT_TRUE (memory.removed.count (nord.getChildFile ("Pacotes/Meu.ns4pb").getFullPathName() + "|bank a/prog.ns4p") == 1);

    const std::map<juce::String, int> banks { { "/x/One.ns4pb|", 1 }, { "/x/Three.ns4pb|", 4 } };
    EXPECT_EQ (memory.banks, banks);
    EXPECT_TRUE (memory.hasList);
    EXPECT_EQ (memory.sources, (juce::Array<juce::File> { juce::File ("/x/One.ns4pb"), nord.getChildFile ("rel/Two.ns4p") }));

    // Keys keep the path's letter case on a case-sensitive file system; the program name is lower-cased.
    EXPECT_EQ (NordPaths::programMemoryKey (juce::File ("/Lib/Pack.NS4PB"), "Bank A\\Song.ns4p"), "/Lib/Pack.NS4PB|bank a/song.ns4p");
}

TEST (NordProgramMemory, BankChoicesAreWrittenInKeyOrderAndTheLastRemovalDeletesTheFile)
{
    ScopedNordPlaces places;
    const auto banksFile = places.nordFile ("nord_memoria_bancos.txt");

    // Banks are numbered from 0 for A to 7 for H. Zeta is set first but is written second, because
    // the lines follow the key order. Alpha's later choice of 0 replaces its 7.
    ASSERT_TRUE (NordPaths::setProgramBank (juce::File ("/z/Zeta.ns4pb"), 3));
    ASSERT_TRUE (NordPaths::setProgramBank (juce::File ("/a/Alpha.ns4pb"), 7));
    ASSERT_TRUE (NordPaths::setProgramBank (juce::File ("/a/Alpha.ns4pb"), 0));
    EXPECT_EQ (fileText (banksFile), banksHeader + "A|/a/Alpha.ns4pb|\nD|/z/Zeta.ns4pb|\n");

    // A bank outside 0 to 7 clears the choice, whether it is 8 or -1.
    ASSERT_TRUE (NordPaths::setProgramBank (juce::File ("/a/Alpha.ns4pb"), 8));
    EXPECT_EQ (fileText (banksFile), banksHeader + "D|/z/Zeta.ns4pb|\n");
    ASSERT_TRUE (NordPaths::setProgramBank (juce::File ("/z/Zeta.ns4pb"), -1));
    // With no choice left the file is deleted, not kept as a bare header. Clearing once more still
    // succeeds.
    EXPECT_FALSE (banksFile.exists());
    EXPECT_TRUE (NordPaths::setProgramBank (juce::File ("/z/Zeta.ns4pb"), -1));
}

TEST (NordProgramMemory, ProgramBankFromFolderHeaderAndChoice)
{
    ScopedNordPlaces places;
    const juce::File bundle ("/lib/Pack.ns4pb");
    const juce::File loose ("/lib/Bank E/Song.ns4p");

    // Filled by hand and not read from disk, so the order of precedence is tested alone. For a
    // bundle a stored choice comes first, then a bank folder in the program's path, then the bank
    // number passed in.
    NordPaths::ProgramMemory memory;
    EXPECT_EQ (memory.programBank (bundle, "Program/bank c/Song.ns4p", 5), 2);
    EXPECT_EQ (memory.programBank (bundle, "Program\\Bank C\\Song.ns4p", 5), 2);
    EXPECT_EQ (memory.programBank (bundle, "Program/Songs/Song.ns4p", 5), 5);
    // A number past H wraps by eight, so 13 becomes 5, while a negative one is raised to 0.
    EXPECT_EQ (memory.programBank (bundle, "Song.ns4p", 13), 5);
    EXPECT_EQ (memory.programBank (bundle, "Song.ns4p", -3), 0);
    EXPECT_EQ (memory.programBank (loose, {}, 1), 4);

    memory.banks[NordPaths::programMemoryKey (bundle, {})] = 6;
    // A stored choice has no effect on a loose program inside a bank folder: Bank E in its own
    // path still gives 4.
    memory.banks[NordPaths::programMemoryKey (loose, {})] = 1;
    EXPECT_EQ (memory.programBank (bundle, "Program/Bank C/Song.ns4p", 5), 6);
    EXPECT_EQ (memory.programBank (loose, {}, 1), 4);
}

TEST (NordProgramMemory, LocationTexts)
{
    // The slot is split into a row and a column of eight, both counted from 1: slot 13 is 1 * 8 +
    // 5, so it reads 26. A slot past 63 is held at 88, but a bank past 7 wraps, so 9 reads as B.
    struct LocationCase { int bank, slot; const char* text; };

    for (const auto& c : { LocationCase { 0, 0, "A:11" }, LocationCase { 7, 63, "H:88" }, LocationCase { 9, 70, "B:88" },
                           LocationCase { 2, 8, "C:21" }, LocationCase { 3, 255, "D:88" }, LocationCase { 1, 13, "B:26" } })
        EXPECT_EQ (NordPaths::formatStage4Location ((uint8_t) c.bank, (uint8_t) c.slot), juce::String (c.text));
}

TEST (NordProgramMemory, KeepingASourceBringsItsProgramsBack)
{
    ScopedNordPlaces places;
    const auto pack = writeTextFile (freshFolder ("keep").getChildFile ("Pack.ns4pb"), "x");
    const auto other = writeTextFile (freshFolder ("keep2").getChildFile ("Other.ns4pb"), "x");
    const auto removedFile = places.nordFile ("nord_memoria_removidos.txt");
    const auto listFile = places.nordFile ("nord_memoria_programas.txt");

    const auto packKey = NordPaths::programMemoryKey (pack, "Bank A/One.ns4p");
    const auto otherKey = NordPaths::programMemoryKey (other, "Bank B/Two.ns4p");
    ASSERT_TRUE (NordPaths::setProgramsRemoved ({ packKey, otherKey }, true));

    // Without a list nothing is listed, but the source's programs come back.
    EXPECT_TRUE (NordPaths::keepProgramSource (pack, false));
    EXPECT_FALSE (listFile.exists());
    EXPECT_EQ (fileText (removedFile), removedHeader + otherKey + "\n");

    ASSERT_TRUE (NordPaths::writeProgramMemory ({ other }));
    // With a list present and false as second argument, the source is added after those already
    // there.
    EXPECT_TRUE (NordPaths::keepProgramSource (pack, false));
    EXPECT_EQ (fileText (listFile), programsHeader + other.getFullPathName() + "\n" + pack.getFullPathName() + "\n");

    // With true the source replaces the whole list, and the other source's removal mark goes too,
    // which leaves the removed file empty and therefore deleted.
    EXPECT_TRUE (NordPaths::keepProgramSource (pack, true));
    EXPECT_EQ (fileText (listFile), programsHeader + pack.getFullPathName() + "\n");
    EXPECT_FALSE (removedFile.exists());

    // Asks whether the list names a source besides the one given. It now holds just Pack, so the
    // answer is yes for Other and no for Pack.
    EXPECT_TRUE (NordPaths::hasOtherProgramSources (other));
    EXPECT_FALSE (NordPaths::hasOtherProgramSources (pack));
}

TEST (NordProgramMemory, AFailedWriteOfTheRemovedListIsAFailedKeep)
{
    ScopedNordPlaces places;
    const auto pack = writeTextFile (freshFolder ("keepfail").getChildFile ("Pack.ns4pb"), "x");
    const auto removedFile = places.nordFile ("nord_memoria_removidos.txt");
    const auto key = NordPaths::programMemoryKey (pack, "Bank A/One.ns4p");
    // The second key keeps the removed list from becoming empty, so keeping the pack has to
    // rewrite the file, the write that is then made to fail.
    ASSERT_TRUE (NordPaths::setProgramsRemoved ({ key, "/else|x" }, true));
    const auto before = fileText (removedFile);

    belvarion::nord::CheckedFileWrite::failWritesToForTests (removedFile);
    EXPECT_FALSE (NordPaths::keepProgramSource (pack, false));
    EXPECT_EQ (fileText (removedFile), before);
    // Read back from disk: the program is still marked as removed, which agrees with the false
    // answer.
    EXPECT_EQ (NordPaths::programMemory().removed.count (key), 1u);
}

TEST (NordProgramMemory, CheckedWritesReplaceWholeOrNotAtAll)
{
    const auto folder = freshFolder ("checked");
    const auto target = folder.getChildFile ("list.txt");

    ASSERT_TRUE (belvarion::nord::CheckedFileWrite::replaceWithData (target, "old", 3));
    EXPECT_EQ (fileText (target), "old");
    // No data and a size of 0 is a valid write that leaves an empty file in place, not a deletion.
    ASSERT_TRUE (belvarion::nord::CheckedFileWrite::replaceWithData (target, nullptr, 0));
    EXPECT_TRUE (target.existsAsFile());
    EXPECT_EQ (target.getSize(), 0);

    // The accented letters show that the text is stored as UTF-8 and that it survives the failed
    // write byte for byte.
    ASSERT_TRUE (belvarion::nord::CheckedFileWrite::replaceWithText (target, juce::String::fromUTF8 ("programação")));
    belvarion::nord::CheckedFileWrite::failWritesToForTests (target);
    EXPECT_FALSE (belvarion::nord::CheckedFileWrite::replaceWithData (target, "new", 3));
    // An empty file switches the forced failure off again. The setting is static, so it would
    // otherwise outlast this test.
    belvarion::nord::CheckedFileWrite::failWritesToForTests ({});
    EXPECT_EQ (fileText (target), juce::String::fromUTF8 ("programação"));
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, "*"), 1);
    // The count above ignores hidden files, so a leftover temporary file with a leading dot is
    // looked for separately.
    EXPECT_EQ (folder.findChildFiles (juce::File::findFiles, false, ".*").size(), 0);
}
