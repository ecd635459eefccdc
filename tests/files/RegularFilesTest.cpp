// Reading only regular files, through opens that cannot wait: what a path names is found without opening it, a
// FIFO handed where a file belongs is refused at once by every read, copy, comparison and audio reader (the watch
// would have to let a waiting open go), and a file held for a library that opens by name stays the file that was
// checked when its path is swapped for a FIFO.

#include "files/BoundedXml.h"
#include "files/RegularFiles.h"
#include "tests/support/HostileFiles.h"
#include "tests/support/TestEnvironment.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <gtest/gtest.h>

using namespace belvarion::files;
using namespace belvarion::test;

namespace
{
    // Given to both FifoRescue watches below, so that an open stuck on a FIFO shows up as a failed
    // hadToRescue() check instead of hanging the run.
    constexpr int graceMs = 5000;

    // Member order matters: each file is made inside folder, and linkToFifo needs fifo to exist
    // already, so the members have to be initialised in the order they are declared.
    struct Kinds
    {
        juce::File folder { freshFolder ("kinds") };
        juce::File regular { folder.getChildFile ("Piano.sf2") };
        juce::File fifo { makeFifo (folder.getChildFile ("Fila.sf2")) };
        juce::File socket { makeSocketFile (folder.getChildFile ("Tomada.sf2")) };
        juce::File linkToFifo { makeLink (folder.getChildFile ("Atalho.sf2"), fifo) };
        // The target nada.sf2 is never created, so following this link finds nothing.
        juce::File dangling { makeLink (folder.getChildFile ("Quebrado.sf2"), folder.getChildFile ("nada.sf2")) };

        // Ten bytes: the tests below count on that length, on "piano" starting at offset 5 and on
        // the limits 9 and 10.
        Kinds() { regular.replaceWithText ("RIFF-piano"); }
    };
}

TEST (RegularFiles, TheKindOfAPathIsFoundWithoutOpeningIt)
{
    Kinds k;
    ASSERT_NE (k.fifo, juce::File());
    ASSERT_NE (k.socket, juce::File());
    const FifoTripwire tripwire ({ k.fifo });

    // A link counts as what it leads to: linkToFifo is a fifo and the dangling link is missing. An
    // empty juce::File is missing too, not an error.
    const std::pair<juce::File, FileKind> rows[] = {
        { k.regular, FileKind::regular },
        { k.folder, FileKind::folder },
        { k.fifo, FileKind::fifo },
        { k.linkToFifo, FileKind::fifo },
        { k.socket, FileKind::socket },
        { juce::File ("/dev/null"), FileKind::device },
        { k.folder.getChildFile ("Sumido.sf2"), FileKind::missing },
        { k.dangling, FileKind::missing },
        { juce::File(), FileKind::missing },
    };

    for (const auto& [file, kind] : rows)
        EXPECT_EQ (kindOf (file), kind) << file.getFullPathName();

    EXPECT_TRUE (tripwire.opened().isEmpty());
}

TEST (RegularFiles, OnlyARegularFileOpensAndAFifoIsRefusedAtOnce)
{
    Kinds k;

    for (const auto& notAFile : { k.fifo, k.linkToFifo, k.socket, k.folder, juce::File ("/dev/null"), k.dangling })
    {
        SCOPED_TRACE (notAFile.getFullPathName());
        // A new watch for each path, always on the one FIFO, since both k.fifo and k.linkToFifo
        // lead to it.
        FifoRescue rescue (k.fifo, graceMs);
        EXPECT_EQ (openRegularFile (notAFile), nullptr);
        juce::MemoryBlock bytes;
        EXPECT_FALSE (readRegularFile (notAFile, 1024, bytes));
        EXPECT_FALSE (readRegularFile (notAFile, 1024, bytes, FinalLink::refuse));
        EXPECT_FALSE (belvarion::bounded::loadBoundedFileData (notAFile, bytes, 1024)) << "the settings, scenes and maps read";
        // The result is dereferenced unchecked: a refusal comes back as an archive without
        // entries, not as a null pointer.
        EXPECT_EQ (openRegularZip (notAFile)->getNumEntries(), 0);
        EXPECT_FALSE (sameRegularContent (notAFile, k.regular));
        const auto copy = k.folder.getChildFile ("Copia.sf2");
        // Written again on each turn, so a copy that emptied or removed its destination before
        // checking the source would be noticed.
        ASSERT_TRUE (copy.replaceWithText ("antes"));
        EXPECT_FALSE (copyRegularFile (notAFile, copy));
        EXPECT_EQ (copy.loadFileAsString(), "antes") << "a refused copy leaves the destination as it was";
        juce::AudioFormatManager formats;
        // With no format registered, a null reader would prove nothing about the refusal.
        formats.registerBasicFormats();
        EXPECT_EQ (readerForRegularFile (formats, notAFile), nullptr);
        rescue.finished();
        EXPECT_FALSE (rescue.hadToRescue()) << "an open waited for the FIFO's writer";
    }

    // The same calls on a regular file, so that code refusing everything cannot pass.
    auto in = openRegularFile (k.regular);
    ASSERT_NE (in, nullptr);
    EXPECT_EQ (in->getTotalLength(), 10);
    ASSERT_TRUE (in->setPosition (5));
    EXPECT_EQ (in->readEntireStreamAsString(), juce::String ("piano"));
    EXPECT_TRUE (in->isExhausted());

    const auto copy = k.folder.getChildFile ("Copia.sf2");
    // The destination still holds "antes" from the loop, so this copy also has to replace earlier
    // content.
    ASSERT_TRUE (copyRegularFile (k.regular, copy));
    EXPECT_EQ (copy.loadFileAsString(), juce::String ("RIFF-piano"));
    EXPECT_TRUE (sameRegularContent (copy, k.regular));
    ASSERT_TRUE (copy.replaceWithText ("RIFF-pianO"));
    EXPECT_FALSE (sameRegularContent (copy, k.regular)) << "same length, one byte apart";
}

TEST (RegularFiles, AWholeReadIsBoundedAndTakesTheWholeFile)
{
    Kinds k;
    juce::MemoryBlock bytes;
    // The limit is inclusive: ten bytes against 9 are refused whole, leaving the block empty
    // rather than cut at nine, while a limit of 10 takes them all.
    EXPECT_FALSE (readRegularFile (k.regular, 9, bytes));
    EXPECT_EQ (bytes.getSize(), 0u);
    ASSERT_TRUE (readRegularFile (k.regular, 10, bytes));
    EXPECT_EQ (bytes.toString(), juce::String ("RIFF-piano"));
}

TEST (RegularFiles, AHeldFileStaysTheFileCheckedWhenItsPathBecomesAFifo)
{
    Kinds k;
    // Must be taken before the path is swapped: deleting the file removes only its name, and what
    // is held open keeps the content.
    const HeldRegularFile held (k.regular);
    ASSERT_TRUE (held.isOpen());

    // Swapped under the library's feet: the name it was given still leads to the checked file.
    ASSERT_TRUE (k.regular.deleteFile());
    ASSERT_NE (makeFifo (k.regular), juce::File());
    // The watch is on the swapped path: had nameForLibrary() led back there, the read below would
    // wait on this FIFO.
    FifoRescue rescue (k.regular, graceMs);
    EXPECT_EQ (juce::File (held.nameForLibrary()).loadFileAsString(), juce::String ("RIFF-piano"));
    rescue.finished();
    EXPECT_FALSE (rescue.hadToRescue());

    const HeldRegularFile fifo (k.fifo);
    EXPECT_FALSE (fifo.isOpen());
    EXPECT_TRUE (fifo.nameForLibrary().isEmpty());
}
