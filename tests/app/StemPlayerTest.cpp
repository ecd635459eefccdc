// The stem player's reader on the files a player really chooses: whole ones, a copy interrupted after its header,
// one cut halfway, WAV data under another name, eight channels, text, a missing file, and a file or folder the
// account may not read; and its look at the stems while they play, when a file is cut under a playing stem and when
// every stem reached its end.

#include "app/StemPlayer.h"
#include "tests/app/StageSounds.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <optional>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace belvarion::test;
using belvarion::stage::StemPlayer;

namespace
{
    juce::String u8 (const char* text) { return juce::String::fromUTF8 (text); }

    /** The permission bits of a file or folder, put back when this goes. */
    struct Permissions
    {
        Permissions (const juce::File& f, mode_t mode) : file (f)
        {
            struct stat info {};
            ::stat (file.getFullPathName().toRawUTF8(), &info);
            before = info.st_mode & 07777;
            ::chmod (file.getFullPathName().toRawUTF8(), mode);
        }

        ~Permissions() { ::chmod (file.getFullPathName().toRawUTF8(), before); }

        juce::File file;
        mode_t before = 0644;
    };

    /** For as long as this lives, the calling thread, and every thread it starts, meets file permissions as an
        ordinary account does: the tests run as root here, and root reads whatever the permissions say. */
    struct OrdinaryAccountFileAccess
    {
        OrdinaryAccountFileAccess() : active (::geteuid() == 0)
        {
            if (active)
                ::setfsuid (65534);
        }

        ~OrdinaryAccountFileAccess()
        {
            if (active)
                ::setfsuid (0);
        }

        const bool active;
    };

    /** A player's reading of the files, its reader thread started with an ordinary account's file access (the
        test's private folder lets that account through meanwhile). */
    std::optional<StemPlayer::Outcome> readStems (const juce::Array<juce::File>& files)
    {
        const Permissions throughRoot (qaRoot(), 0711);
        BelvarionPlaybackEngine engine (false);
        StemPlayer player (engine);
        std::optional<StemPlayer::Outcome> outcome;

        {
            OrdinaryAccountFileAccess ordinary;
            player.replaceStems (files, [&outcome] (const StemPlayer::Outcome& o) { outcome = o; });
        }

        pumpUntil ([&] { return outcome.has_value(); }, 5000);
        return outcome;
    }
}

TEST (StemPlayer, PlaysOnlyWhatTheChosenFilesHoldAndSaysWhyTheOthersCannotPlay)
{
    const auto folder = freshFolder ("stem-reader");
    const auto good = [&folder] (const char* name, double seconds = 1.0, int channels = 2)
    {
        return writeSineWav (folder.getChildFile (name), 48000.0, 220.0, 0.2f, seconds, channels);
    };

    struct Case
    {
        const char* label;
        std::function<juce::File()> make;
        bool plays;
        const char* said;   // the remark of a stem that plays, else the reason it does not
    };

    const Case cases[] = {
        { "a whole WAV", [&] { return good ("guia.wav"); }, true, "" },
        // An interrupted copy: the header promises 20 s (3.8 MB), the file holds a few bytes after it.
        { "a copy cut after its header", [&]
          {
              const auto f = good ("interrompido.wav", 20.0);
              cutFileTo (f, wavSampleBytesStart (f) + 16);
              return f;
          }, false, "cortado: o áudio não está no arquivo" },
        { "a copy cut past its middle", [&]
          {
              const auto f = good ("metade.wav", 4.0);
              cutFileTo (f, f.getSize() * 5 / 8);
              return f;
          }, true, "toca só 0:02 de 0:04 (arquivo cortado)" },
        { "WAV data named .mp3", [&] { return good ("guia.mp3"); }, true, "" },
        { "eight channels", [&] { return good ("multipista.wav", 1.0, 8); }, true, "tem 8 canais: tocam o 1 e o 2" },
        { "text", [&]
          {
              const auto f = folder.getChildFile ("nota.wav");
              f.replaceWithText ("isto nao e audio");
              return f;
          }, false, "danificado ou não é áudio" },
        { "a file that is not there", [&] { return folder.getChildFile ("sumiu.wav"); }, false, "arquivo não encontrado" },
    };

    for (const auto& c : cases)
    {
        const auto file = c.make();
        const auto outcome = readStems ({ file });
        ASSERT_TRUE (outcome.has_value()) << c.label;

        if (c.plays)
        {
            ASSERT_EQ (outcome->playing.size(), 1) << c.label << ": " << outcome->unreadableReasons.joinIntoString (", ");
            EXPECT_EQ (outcome->playingRemarks[0], u8 (c.said)) << c.label;
        }
        else
        {
            ASSERT_EQ (outcome->unreadable.size(), 1) << c.label;
            EXPECT_EQ (outcome->unreadableReasons[0], u8 (c.said)) << c.label;
        }
    }

    // What the account may not read is said as such, for the file itself and for a folder on its way.
    const auto closedFolder = folder.getChildFile ("fechada");
    const auto inClosedFolder = writeSineWav (closedFolder.getChildFile ("baixo.wav"), 48000.0, 220.0, 0.2f, 1.0);
    const auto closedFile = good ("trancado.wav");

    {
        const Permissions folderClosed (closedFolder, 0), fileClosed (closedFile, 0);
        const auto outcome = readStems ({ inClosedFolder, closedFile });
        ASSERT_TRUE (outcome.has_value());
        ASSERT_EQ (outcome->unreadable.size(), 2);
        EXPECT_EQ (outcome->unreadableReasons[0], u8 ("sem permissão de leitura")) << "a folder on the way";
        EXPECT_EQ (outcome->unreadableReasons[1], u8 ("sem permissão de leitura")) << "the file itself";
    }
}

TEST (StemPlayer, AStemWhoseFileIsCutWhilePlayingStopsAndStemsAtTheirEndStopThePlayback)
{
    const auto folder = freshFolder ("stem-check");
    const auto longStem = writeSineWav (folder.getChildFile ("longo.wav"), 48000.0, 220.0, 0.2f, 10.0);
    const auto shortStem = writeSineWav (folder.getChildFile ("curto.wav"), 48000.0, 220.0, 0.2f, 0.05);

    BelvarionPlaybackEngine engine (false);
    engine.prepareToPlay (512, 48000.0);
    StemPlayer player (engine);
    std::optional<StemPlayer::Outcome> outcome;
    player.replaceStems ({ longStem, shortStem }, [&outcome] (const StemPlayer::Outcome& o) { outcome = o; });
    ASSERT_TRUE (pumpUntil ([&] { return outcome.has_value(); }, 5000));
    engine.startPlayback();
    EXPECT_EQ (player.stemsSounding(), 2);

    // The short one plays to its end; the long one still sounds.
    juce::AudioBuffer<float> out (2, 512);

    for (int i = 0; i < 20; ++i)
        engine.getNextAudioBlock (out.getArrayOfWritePointers(), 2, 512);

    EXPECT_EQ (player.stemsSounding(), 1);
    auto check = player.checkStems();
    EXPECT_TRUE (check.cut.isEmpty());
    EXPECT_FALSE (check.ended);

    // The long one's file is cut on the disk: its stem goes, and with it the last sound.
    cutFileTo (longStem, 60);
    check = player.checkStems();
    ASSERT_EQ (check.cut.size(), 1);
    EXPECT_EQ (check.cut[0], longStem);
    EXPECT_TRUE (check.ended);
    EXPECT_FALSE (engine.isLoaded (0));
    EXPECT_FALSE (engine.isRunning());
    EXPECT_EQ (player.stemsSounding(), 0);

    // Stopped: nothing more to look at.
    check = player.checkStems();
    EXPECT_TRUE (check.cut.isEmpty());
    EXPECT_FALSE (check.ended);
}
