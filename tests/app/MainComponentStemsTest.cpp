// The stems of the performance panel's "PLAYBACK" in the main component on the fake device: chosen, heard, partly
// unreadable, replaced, stopped and cancelled, with no allocation in the device callback while they play; and what
// it says of them: only what plays, how a cut or many-channel file plays, the file that did not fit, a file cut
// while it plays, stems that reached their end, and the lit "PLAYBACK" while any sounds.

#include "tests/app/StageToolsRig.h"
#include "tests/support/AllocationTrap.h"

using namespace belvarion::test;
using namespace belvarion::test::app;
using belvarion::stage::PlaybackAction;

TEST (MainComponentStageServices, ChosenStemsPlayAtTheOutputAndAnUnreadableOneIsReported)
{
    StemRig s;
    const double rate = s.rig.world.openDevice()->getCurrentSampleRate();
    const auto a = writeSineWav (s.folder.getChildFile ("baixo.wav"), rate, 220.0, 0.1f, 4.0);
    const auto broken = s.folder.getChildFile ("quebrado.wav");
    broken.replaceWithText ("isto nao e audio");
    const auto b = writeSineWav (s.folder.getChildFile ("teclas.wav"), 48000.0 == rate ? 44100.0 : 48000.0, 220.0, 0.2f, 4.0, 1);

    s.choose ({ a, broken, b });
    EXPECT_EQ (s.maximumAsked, BelvarionPlaybackEngine::numStems);
    EXPECT_EQ (s.actionsAsked, 0) << "nothing was playing";

    auto& engine = s.mc.getOutputPath().playbackEngine;
    EXPECT_TRUE (engine.isRunning());
    EXPECT_EQ (engine.stemFile (0), a);
    EXPECT_EQ (engine.stemFile (1), b) << "the readable files take the stems in the order chosen";
    EXPECT_FALSE (engine.isLoaded (2));
    EXPECT_EQ (s.mc.getStageToast().getText(),
               juce::String::fromUTF8 ("PLAYBACK: 2 stems tocando · não li: quebrado.wav (danificado ou não é áudio)"));
    EXPECT_EQ (s.rig.log.count ("PLAYBACK: nao foi possivel ler "), 1);
    EXPECT_EQ (s.rig.log.count ("PLAYBACK: iniciado"), 1);

    // Both stems in phase: 0.1 + 0.2 at the output (the second one resampled to the device rate).
    outputLevel (s.rig, 40);
    EXPECT_NEAR (outputLevel (s.rig, 80), 0.3f, 0.03f);

    {
        AllocationTrap trap;
        s.rig.world.runBlocks (100);
        EXPECT_EQ (trap.count(), 0) << "the device callback allocates nothing while stems play";
    }
}

TEST (MainComponentStageServices, ASecondChoiceReplacesTheStemsAndStopAndCancelWork)
{
    StemRig s;
    const double rate = s.rig.world.openDevice()->getCurrentSampleRate();
    juce::Array<juce::File> five;

    for (int i = 0; i < 5; ++i)
        five.add (writeSineWav (s.folder.getChildFile ("parte" + juce::String (i + 1) + ".wav"), rate, 220.0, 0.05f, 4.0));

    s.choose (five);
    auto& engine = s.mc.getOutputPath().playbackEngine;

    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (engine.stemFile (i), five[i]);

    EXPECT_EQ (s.mc.getStageToast().getText(), juce::String::fromUTF8 ("PLAYBACK: 4 stems tocando · ficou de fora: parte5.wav (só 4 cabem)"));
    EXPECT_EQ (s.rig.log.count ("PLAYBACK: alem de 4 stems, ficou de fora "), 1);
    outputLevel (s.rig, 40);
    EXPECT_NEAR (outputLevel (s.rig, 80), 0.2f, 0.03f);

    // While they play, "PLAYBACK" asks first; cancelling leaves them.
    s.nextAction = PlaybackAction::cancel;
    s.mc.showPlaybackFileChooser();
    EXPECT_EQ (s.actionsAsked, 1);
    EXPECT_TRUE (engine.isRunning());

    // A new choice takes their place: one stem, the other three emptied.
    const auto solo = writeSineWav (s.folder.getChildFile ("voz.wav"), rate, 220.0, 0.25f, 4.0);
    s.nextAction = PlaybackAction::replace;
    s.choose ({ solo });
    EXPECT_EQ (engine.stemFile (0), solo);

    for (int i = 1; i < 4; ++i)
        EXPECT_FALSE (engine.isLoaded (i)) << i;

    outputLevel (s.rig, 40);
    EXPECT_NEAR (outputLevel (s.rig, 80), 0.25f, 0.03f);

    // Nothing readable in a new choice: the running stem goes on.
    const auto text = s.folder.getChildFile ("nota.wav");
    text.replaceWithText ("texto");
    s.choose ({ text });
    EXPECT_EQ (engine.stemFile (0), solo);
    EXPECT_TRUE (engine.isRunning());
    EXPECT_EQ (s.mc.getStageToast().getText(),
               juce::String::fromUTF8 ("PLAYBACK: não consegui ler nota.wav (danificado ou não é áudio) — nada mudou"));

    // A file gone before it was read, and one that holds no audio, each with its own reason.
    const auto gone = s.folder.getChildFile ("sumiu.wav");
    const auto silent = writeSineWav (s.folder.getChildFile ("vazio.wav"), rate, 220.0, 0.1f, 0.0);
    s.choose ({ gone, silent });
    EXPECT_EQ (engine.stemFile (0), solo);
    EXPECT_EQ (s.mc.getStageToast().getText(),
               juce::String::fromUTF8 ("PLAYBACK: não consegui ler sumiu.wav (arquivo não encontrado), vazio.wav (sem áudio) — nada mudou"));

    // A cancelled file choice: nothing changes, and the player is told.
    s.nextChoice = {};
    s.mc.showPlaybackFileChooser();
    EXPECT_EQ (s.rig.log.count ("PLAYBACK: escolha cancelada"), 1);
    EXPECT_EQ (s.mc.getStageToast().getText(), juce::String::fromUTF8 ("PLAYBACK: nenhum arquivo escolhido — nada mudou"));
    EXPECT_TRUE (engine.isRunning());

    // Stop.
    s.nextAction = PlaybackAction::stop;
    s.pressPlayback();
    EXPECT_FALSE (engine.isRunning());
    EXPECT_EQ (s.mc.getStageToast().getText(), "PLAYBACK PARADO");
    EXPECT_EQ (s.rig.log.count ("PLAYBACK: parado"), 1);
    outputLevel (s.rig, 8);   // what the output guard still holds back
    EXPECT_LT (outputLevel (s.rig, 40), 0.001f);

    // Stopped: "PLAYBACK" goes straight to the file choice.
    const int asked = s.actionsAsked;
    s.choose ({ solo });
    EXPECT_EQ (s.actionsAsked, asked);
    EXPECT_TRUE (engine.isRunning());

    // The window closes while a choice is still being read: its result is dropped.
    s.mc.getStageServices().stems.replaceStems ({ solo, five[0] }, [] (const belvarion::stage::StemPlayer::Outcome&)
    {
        ADD_FAILURE() << "a choice outlived the window";
    });
    s.rig.stop();
    pumpMessages (300);
}


TEST (MainComponentStageServices, PlaybackSaysOnlyWhatPlaysAndShowsItUntilTheStemsStop)
{
    StemRig s;
    s.mc.showPerformancePanel();
    auto& panel = *s.mc.getPerformanceSessionPanel();
    auto& playbackButton = *panel.botao ("PLAYBACK");
    const double rate = s.rig.world.openDevice()->getCurrentSampleRate();

    // An interrupted copy (its header promises 20 s) and WAV data named ".mp3": only the second plays, and is heard.
    const auto interrupted = writeSineWav (s.folder.getChildFile ("interrompido.wav"), rate, 220.0, 0.3f, 20.0);
    cutFileTo (interrupted, wavSampleBytesStart (interrupted) + 16);
    const auto renamed = writeSineWav (s.folder.getChildFile ("guia.mp3"), rate, 220.0, 0.2f, 8.0);
    s.choose ({ interrupted, renamed });
    EXPECT_EQ (s.mc.getStageToast().getText(),
               juce::String::fromUTF8 ("PLAYBACK: 1 stem tocando · não li: interrompido.wav (cortado: o áudio não está no arquivo)"));
    outputLevel (s.rig, 40);
    EXPECT_NEAR (outputLevel (s.rig, 80), 0.2f, 0.03f);

    // The notice goes; "PLAYBACK" stays lit while the stem sounds.
    EXPECT_TRUE (playbackButton.getToggleState());
    EXPECT_EQ (panel.getStemsTocando(), 1);

    // The file is cut on the disk while it plays: the stem stops, the player is told and the button goes dark.
    cutFileTo (renamed, 60);
    s.mc.checkStemPlayback();
    EXPECT_EQ (s.mc.getStageToast().getText(), juce::String::fromUTF8 ("PLAYBACK: guia.mp3 foi cortado no disco e parou — nada mais toca"));
    EXPECT_EQ (s.rig.log.count ("PLAYBACK: " + renamed.getFullPathName() + " foi cortado no disco; o stem parou"), 1);
    EXPECT_FALSE (playbackButton.getToggleState());
    outputLevel (s.rig, 8);   // what the output guard still holds back
    EXPECT_LT (outputLevel (s.rig, 40), 0.001f);

    // A short stem and a file of eight channels: the notice says how the second plays; the short one plays to its end
    // and the button stays lit for the other until it ends as well.
    const auto brief = writeSineWav (s.folder.getChildFile ("vinheta.wav"), rate, 220.0, 0.1f, 0.2);
    const auto eight = writeSineWav (s.folder.getChildFile ("multipista.wav"), rate, 220.0, 0.1f, 0.6, 8);
    s.choose ({ brief, eight });
    EXPECT_EQ (s.mc.getStageToast().getText(),
               juce::String::fromUTF8 ("PLAYBACK: 2 stems tocando · multipista.wav tem 8 canais: tocam o 1 e o 2"));
    EXPECT_EQ (panel.getStemsTocando(), 2);

    {
        RunningDevice device (s.rig.world);
        ASSERT_TRUE (pumpUntil ([&] { return s.mc.getStageServices().stems.stemsSounding() == 1; }, 3000));
        s.mc.checkStemPlayback();
        EXPECT_TRUE (playbackButton.getToggleState());
        ASSERT_TRUE (pumpUntil ([&] { return s.mc.getStageServices().stems.stemsSounding() == 0; }, 3000));
    }

    s.mc.checkStemPlayback();
    EXPECT_EQ (s.mc.getStageToast().getText(), "PLAYBACK: os stems chegaram ao fim");
    EXPECT_FALSE (playbackButton.getToggleState());
    EXPECT_FALSE (s.mc.getOutputPath().playbackEngine.isRunning());
}
