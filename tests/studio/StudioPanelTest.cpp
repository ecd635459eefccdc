// The studio panel without a screen: its layout, preferences, meters, the guards against late camera answers,
// the watchdogs of camera and DAW audio, the recording it runs and how it closes, the boxes it draws texts in and
// the header's room it keeps free; the window's scaling and placement.

#include "studio/RecordingLeftovers.h"
#include "studio/StudioWindow.h"
#include "tests/studio/DiskFull.h"
#include "tests/support/FakeAudioDevice.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <thread>

using namespace belvarion::test;
using solmeastudio::AudioTap;
using solmeastudio::CameraSource;
using solmeastudio::Panel;

namespace
{
    juce::String u8 (const char* text) { return juce::String::fromUTF8 (text); }

    std::unique_ptr<juce::PropertiesFile> settingsIn (const juce::File& folder)
    {
        juce::PropertiesFile::Options options;
        options.applicationName = "Belvarion";
        options.filenameSuffix = ".settings";
        options.folderName = folder.getFullPathName();
        return std::make_unique<juce::PropertiesFile> (folder.getChildFile ("Belvarion.settings"), options);
    }

    /** Pushes blocks into the DAW tap from a thread of its own, like a running device. */
    struct DawFeeder
    {
        explicit DawFeeder (std::shared_ptr<AudioTap> t) : tap (std::move (t))
        {
            thread = std::thread ([this]
            {
                std::vector<float> block (480, 0.5f);
                const float* channels[] = { block.data(), block.data() };

                while (running)
                {
                    if (flowing)
                        tap->push (channels, 2, 480);

                    std::this_thread::sleep_for (std::chrono::milliseconds (10));
                }
            });
        }

        ~DawFeeder()
        {
            running = false;
            thread.join();
        }

        std::shared_ptr<AudioTap> tap;
        std::atomic<bool> running { true }, flowing { true };
        std::thread thread;
    };

    struct PanelRig
    {
        PanelRig() { world.install(); }

        std::unique_ptr<Panel> make (juce::PropertiesFile* settings, bool withDaw = true)
        {
            return std::make_unique<Panel> (keys, withDaw ? dawTap : nullptr, nullptr, withDaw ? &owner : nullptr, settings);
        }

        FakeAudioWorld world { { FakeDeviceSpec {} } };
        std::shared_ptr<PianoVisualState> keys = std::make_shared<PianoVisualState>();
        std::shared_ptr<AudioTap> dawTap = std::make_shared<AudioTap>();
        juce::Component owner;
    };
}

TEST (StudioPanel, TheLayoutAt1280By800AndItsLimits)
{
    PanelRig rig;
    auto panel = rig.make (nullptr);
    ASSERT_EQ (panel->getBounds(), juce::Rectangle<int> (0, 0, 1280, 800));

    struct Case { juce::Component* c; juce::Rectangle<int> bounds; };
    const Case cases[] = {
        { &panel->view(), { 93, 198, 757, 426 } },
        { &panel->qualityList, { 730, 655, 190, 34 } },
        { &panel->recordButton, { 24, 723, 210, 48 } },
        { &panel->statusLabel, { 350, 718, 736, 57 } },
        { &panel->openVideoButton, { 1104, 728, 152, 38 } },
        { &panel->cameraList, { 958, 146, 280, 34 } },
        { &panel->dawMeter, { 958, 455, 280, 18 } },
        { &panel->micButton, { 1094, 551, 144, 32 } },
        { &panel->backButton, { 24, 655, 172, 34 } },
    };

    for (const auto& c : cases)
        EXPECT_EQ (c.c->getBounds(), c.bounds) << c.c->getName();

    // Narrower than 745 the preview keeps the width of 744; 374 high or less leaves the view no room.
    panel->setSize (700, 374);
    EXPECT_EQ (panel->view().getWidth(), 0);
    EXPECT_EQ (panel->qualityList.getX(), 744 - 550);
    EXPECT_EQ (panel->cameraList.getX(), 700 - 322) << "the right-hand cards follow the width";
}

TEST (StudioPanel, PreferencesDefaultClampAndSurviveARestart)
{
    PanelRig rig;

    {
        auto panel = rig.make (nullptr);
        const auto& v = *panel->frameState();
        EXPECT_EQ (panel->qualityList.getSelectedId(), 1);
        EXPECT_EQ (v.outputWidth.load(), 1920);
        EXPECT_EQ (v.corner.load(), 1);
        EXPECT_TRUE (v.mirror.load());
        EXPECT_FLOAT_EQ (v.faceSize.load(), 0.18f);
        EXPECT_EQ (panel->dawGainSlider.getValue(), 85.0);
        EXPECT_EQ (panel->micGainSlider.getValue(), 75.0);
        EXPECT_EQ (panel->micChannelList.getSelectedId(), 1);
        EXPECT_FALSE (v.performanceMode.load());
        EXPECT_TRUE (panel->dawModeButton.getToggleState());
    }

    struct Case { const char* stored; int id; };
    const Case cases[] = { { "7", 2 }, { "2", 2 }, { "1", 1 }, { "0", 1 }, { "-3", 1 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.stored);
        auto settings = settingsIn (freshFolder ("panel-prefs"));
        for (const char* key : { "liveCam.quality", "liveCam.corner", "liveCam.micChannel" })
            settings->setValue (key, c.stored);

        auto panel = rig.make (settings.get());
        EXPECT_EQ (panel->qualityList.getSelectedId(), c.id);
        EXPECT_EQ (panel->cornerList.getSelectedId(), c.id);
        EXPECT_EQ (panel->micChannelList.getSelectedId(), c.id);
        EXPECT_EQ (panel->frameState()->outputWidth.load(), c.id == 1 ? 1920 : 1280);
    }

    // Changed in one panel, read back by the next one from the file on disk.
    const auto folder = freshFolder ("panel-restart");

    {
        auto settings = settingsIn (folder);
        auto panel = rig.make (settings.get());
        panel->qualityList.setSelectedId (2, juce::sendNotificationSync);
        panel->faceSizeSlider.setValue (27.0, juce::sendNotificationSync);
        panel->dawGainSlider.setValue (40.0, juce::sendNotificationSync);
        panel->mirrorToggle.setToggleState (false, juce::dontSendNotification);
        panel->mirrorToggle.onClick();
        panel->selectComposition (true);
    }

    auto reread = settingsIn (folder);
    EXPECT_EQ (reread->getIntValue ("liveCam.quality"), 2);
    auto panel = rig.make (reread.get());
    EXPECT_EQ (panel->frameState()->outputWidth.load(), 1280);
    EXPECT_FLOAT_EQ (panel->frameState()->faceSize.load(), 0.27f);
    EXPECT_EQ (panel->dawGainSlider.getValue(), 40.0);
    EXPECT_FALSE (panel->frameState()->mirror.load());
    EXPECT_TRUE (panel->frameState()->performanceMode.load());
    EXPECT_FALSE (panel->faceSizeSlider.isVisible()) << "no inset size in the performance layout";
}

TEST (StudioPanel, WithoutTheMainWindowItCannotRecord)
{
    PanelRig rig;
    auto panel = rig.make (nullptr, false);
    EXPECT_EQ (panel->recordButton.getButtonText(), "Abra na DAW");
    EXPECT_EQ (panel->statusLabel.getText(), "Abra a SolmeaCam dentro do Belvarion para gravar.");
    EXPECT_FALSE (panel->recordButton.isEnabled());
    EXPECT_FALSE (panel->dawGainSlider.isEnabled());
    EXPECT_FALSE (panel->backButton.isEnabled());
}

TEST (StudioPanel, MeterSegmentsAndReadout)
{
    struct Case { float level; int lit; const char* readoutStart; };
    const Case cases[] = {
        { 0.0f, 0, "\xe2\x88\x92\xe2\x88\x9e dB" },
        { 0.0005f, 0, "\xe2\x88\x92\xe2\x88\x9e dB" },
        { 0.5f, 33, "-6.02" },
        { 1.0f, 36, "0" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.level);
        EXPECT_EQ (solmeastudio::LevelMeter::litSegmentsFor (c.level), c.lit);
        EXPECT_TRUE (solmeastudio::LevelMeter::readoutFor (c.level).startsWith (u8 (c.readoutStart)))
            << solmeastudio::LevelMeter::readoutFor (c.level);
    }
}

TEST (StudioPanel, LateCameraAnswersAreDropped)
{
    PanelRig rig;
    CameraSource::setTestPatternListed (true);
    auto panel = rig.make (nullptr);
    ASSERT_EQ (panel->cameraList.getText(), CameraSource::testPatternName());

    // Stopped before the open completes: the device that arrives later is deleted, the camera stays off.
    panel->toggleCamera();
    EXPECT_TRUE (panel->isCameraOpening());
    EXPECT_EQ (panel->cameraButton.getButtonText(), "Aguardando...");
    panel->toggleCamera();   // pending: nothing happens
    panel->stopCamera();
    pumpMessages (100);
    EXPECT_EQ (panel->currentCamera(), nullptr);
    EXPECT_FALSE (panel->frameState()->cameraOn.load());

    // Asked again and left alone: it opens and frames arrive.
    panel->toggleCamera();
    ASSERT_TRUE (pumpUntil ([&] { return panel->frameState()->cameraFrames.load() > 2; }, 3000));
    EXPECT_TRUE (panel->frameState()->cameraOn.load());
    EXPECT_EQ (panel->cameraButton.getButtonText(), "Desligar webcam");

    panel->stopCamera();
    EXPECT_EQ (panel->frameState()->cameraFrames.load(), 0u);
    EXPECT_FALSE (panel->frameState()->copyCameraImage().isValid());
    CameraSource::setTestPatternListed (false);
}

TEST (StudioPanel, WatchdogsSwitchOffAFrozenCameraAndNoticeSilentAudio)
{
    PanelRig rig;
    CameraSource::setTestPatternListed (true);
    auto panel = rig.make (nullptr);

    // The watchdogs' clock runs with the real one, moved on where the test would otherwise wait for it.
    double movedOnMs = 0.0;
    panel->watchdogClock = [&movedOnMs] { return juce::Time::getMillisecondCounterHiRes() + movedOnMs; };

    // The DAW device never calls back: never live, no recording, the audio status says so.
    for (int i = 0; i < 7; ++i)
        panel->timerCallback();

    EXPECT_FALSE (panel->isDawLive());
    EXPECT_FALSE (panel->recordButton.isEnabled());
    EXPECT_EQ (panel->audioStatusLabel.getText(), u8 ("Dispositivo de áudio desconectado"));

    {
        DawFeeder feeder (rig.dawTap);
        ASSERT_TRUE (pumpUntil ([&] { return panel->isDawLive() && panel->recordButton.isEnabled(); }, 3000));
        pumpUntil ([&] { return panel->audioStatusLabel.getText() == u8 ("Áudio da DAW · sinal recebido"); }, 3000);
        EXPECT_EQ (panel->audioStatusLabel.getText(), u8 ("Áudio da DAW · sinal recebido"));

        panel->dawGainSlider.setValue (0.0, juce::sendNotificationSync);
        pumpUntil ([&] { return panel->audioStatusLabel.getText() == u8 ("DAW silenciada no vídeo"); }, 3000);
        EXPECT_EQ (panel->audioStatusLabel.getText(), u8 ("DAW silenciada no vídeo"));
        panel->dawGainSlider.setValue (85.0, juce::sendNotificationSync);

        // A second without a callback: the last block in flight lands, then the clock moves on by the second.
        feeder.flowing = false;
        pumpMessages (100);
        movedOnMs += 1000.0;
        ASSERT_TRUE (pumpUntil ([&] { return ! panel->isDawLive(); }, 3000));
        EXPECT_FALSE (panel->recordButton.isEnabled());
    }

    // A camera whose pictures stop is switched off after four seconds: the last frames land and are seen by a tick,
    // then the clock moves on by three seconds (still on) and by one more (off at the next tick).
    panel->toggleCamera();
    ASSERT_TRUE (pumpUntil ([&] { return panel->frameState()->cameraFrames.load() > 2; }, 3000));
    panel->currentCamera()->frozen = true;
    pumpMessages (200);
    movedOnMs += 3000.0;
    pumpMessages (100);
    EXPECT_NE (panel->currentCamera(), nullptr) << "not before four seconds";
    movedOnMs += 1000.0;
    ASSERT_TRUE (pumpUntil ([&] { return panel->currentCamera() == nullptr; }, 3000));
    EXPECT_EQ (panel->statusLabel.getText(), u8 ("Câmera interrompida. Ligue novamente para continuar."));
    CameraSource::setTestPatternListed (false);
}

TEST (StudioPanel, TheDecayingPeakFallsByATenthEachTick)
{
    PanelRig rig;
    auto panel = rig.make (nullptr);
    float values[] = { 0.8f };
    const float* channels[] = { values };
    rig.dawTap->push (channels, 1, 1);
    panel->timerCallback();
    ASSERT_FLOAT_EQ (panel->dawPeakShown(), 0.8f);
    panel->timerCallback();
    EXPECT_FLOAT_EQ (panel->dawPeakShown(), 0.72f);
}

TEST (StudioPanel, ARecordingLocksTheSettingsAndClosingWaitsForTheMovie)
{
    PanelRig rig;
    const auto folder = freshFolder ("panel-recording");
    auto settings = settingsIn (folder);
    auto panel = rig.make (settings.get());
    panel->frameState()->outputWidth = 1280;
    DawFeeder feeder (rig.dawTap);
    ASSERT_TRUE (pumpUntil ([&] { return panel->isDawLive(); }, 3000));

    // No view on screen, so this test plays the view: a frame every tick while armed.
    std::atomic<bool> rendering { true };
    std::thread renderer ([&]
    {
        while (rendering)
        {
            juce::Image frame (juce::Image::ARGB, 1280, 720, true, juce::SoftwareImageType());
            panel->frameState()->submit (frame, juce::Time::getMillisecondCounterHiRes());
            std::this_thread::sleep_for (std::chrono::milliseconds (33));
        }
    });

    std::vector<bool> reported;
    panel->onRecordingChanged = [&] (bool r) { reported.push_back (r); };

    panel->startRecordingAt (folder.getChildFile ("Culto.mp4"));
    ASSERT_NE (panel->currentRecorder(), nullptr) << panel->statusLabel.getText();
    EXPECT_EQ (panel->recordButton.getButtonText(), "Parar e salvar");
    EXPECT_EQ (panel->recordButton.getProperties()["liveCamIcon"].toString(), "stop");
    EXPECT_FALSE (panel->qualityList.isEnabled());
    EXPECT_FALSE (panel->micButton.isEnabled());

    panel->selectComposition (true);
    EXPECT_FALSE (panel->frameState()->performanceMode.load()) << "no change of layout while recording";
    EXPECT_FALSE (settings->getBoolValue ("liveCam.performanceMode"));
    panel->qualityList.setSelectedId (1, juce::sendNotificationSync);
    EXPECT_EQ (panel->frameState()->outputWidth.load(), 1280) << "nor of quality";

    ASSERT_TRUE (pumpUntil ([&] { return panel->statusLabel.getText().startsWith (u8 ("Gravando · ")); }, 5000));
    EXPECT_EQ (panel->statusLabel.getText(), u8 ("Gravando · Áudio da DAW"));
    pumpMessages (600);

    // Two close requests while recording: the second replaces the first; it runs once the movie is there.
    int firstClose = 0, secondClose = 0;
    panel->requestClose ([&] { ++firstClose; });
    EXPECT_EQ (panel->recordButton.getButtonText(), "Finalizando...");
    EXPECT_FALSE (panel->recordButton.isEnabled());
    panel->requestClose ([&] { ++secondClose; });
    ASSERT_TRUE (pumpUntil ([&] { return secondClose == 1; }, 30000)) << panel->statusLabel.getText();
    EXPECT_EQ (firstClose, 0);

    rendering = false;
    renderer.join();

    EXPECT_EQ (panel->currentRecorder(), nullptr);
    EXPECT_TRUE (folder.getChildFile ("Culto.mp4").existsAsFile());
    EXPECT_EQ (panel->lastVideoFile(), folder.getChildFile ("Culto.mp4"));
    EXPECT_EQ (settings->getValue ("liveCam.lastVideo"), folder.getChildFile ("Culto.mp4").getFullPathName());
    EXPECT_EQ (panel->statusLabel.getText(), u8 ("Vídeo salvo · Culto.mp4"));
    EXPECT_EQ (panel->recordButton.getButtonText(), u8 ("Gravar vídeo"));
    EXPECT_TRUE (panel->openVideoButton.isEnabled());
    EXPECT_EQ (reported, (std::vector<bool> { true, false }));
}

TEST (StudioPanel, AFailedRecordingKeepsTheWindowOpen)
{
    LogCapture log;
    PanelRig rig;
    const auto folder = freshFolder ("panel-failed");
    auto panel = rig.make (nullptr);
    DawFeeder feeder (rig.dawTap);
    ASSERT_TRUE (pumpUntil ([&] { return panel->isDawLive(); }, 3000));

    // No frames reach the recorder (nothing renders): the recording fails and the close is dropped.
    panel->startRecordingAt (folder.getChildFile ("Sem imagem.mp4"));
    ASSERT_NE (panel->currentRecorder(), nullptr);
    ASSERT_TRUE (pumpUntil ([&] { return panel->recordingCaptures(); }, 20000)) << "capture began";
    pumpMessages (300);
    int closed = 0;
    panel->requestClose ([&] { ++closed; });
    ASSERT_TRUE (pumpUntil ([&] { return panel->currentRecorder() == nullptr; }, 30000));
    pumpMessages (100);
    EXPECT_EQ (closed, 0);

    // The failure, then where the partial files stayed; the folder is the status's tooltip.
    const auto kept = folder.findChildFiles (juce::File::findDirectories, false, ".belvarion-recording-*");
    ASSERT_EQ (kept.size(), 1);
    EXPECT_EQ (panel->statusLabel.getText(), "Nenhum quadro foi recebido. Deixe a janela do Studio visivel durante a gravacao. "
                                                 + juce::String::fromUTF8 ("Os arquivos parciais ficaram na pasta oculta ")
                                                 + kept[0].getFullPathName() + " (daw.wav, video.mov).");
    EXPECT_EQ (panel->statusLabel.getTooltip(), kept[0].getFullPathName());

    // And the log has it, with the folder.
    const auto firstFailure = panel->statusLabel.getText();
    EXPECT_EQ (log.startingWith ("STUDIO: gravacao falhou: ").joinIntoString ("\n"), "STUDIO: gravacao falhou: " + firstFailure);

    // While the program closes: finalising says the program waits, and a failure says how to let it finish.
    panel->startRecordingAt (folder.getChildFile ("Ao fechar.mp4"));
    ASSERT_NE (panel->currentRecorder(), nullptr);
    ASSERT_TRUE (pumpUntil ([&] { return panel->recordingCaptures(); }, 20000)) << "capture began";
    pumpMessages (300);
    panel->finishBeforeProgramCloses ([&] { ++closed; });
    panel->timerCallback();

    if (panel->currentRecorder() != nullptr)
        EXPECT_EQ (panel->statusLabel.getText(), juce::String::fromUTF8 ("Finalizando MP4 com imagem e audio... O Belvarion fecha assim "
                                                                         "que o vídeo estiver salvo."));

    ASSERT_TRUE (pumpUntil ([&] { return panel->currentRecorder() == nullptr; }, 30000));
    pumpMessages (100);
    EXPECT_EQ (closed, 0) << "the window stays with the failure";
    EXPECT_TRUE (panel->statusLabel.getText().startsWith ("Nenhum quadro foi recebido."));
    EXPECT_TRUE (panel->statusLabel.getText().endsWith (juce::String::fromUTF8 (" Feche esta janela para terminar de fechar o Belvarion.")))
        << panel->statusLabel.getText();
}

TEST (StudioPanel, AFailureTheSystemGaveAReasonForShowsItOnALineOfItsOwn)
{
    LogCapture log;
    PanelRig rig;
    const auto folder = freshFolder ("panel-disk-full");
    auto settings = settingsIn (folder);
    auto panel = rig.make (settings.get());
    DawFeeder feeder (rig.dawTap);
    ASSERT_TRUE (pumpUntil ([&] { return panel->isDawLive(); }, 3000));

    {
        // The DAW track meets a full disk as soon as its first bytes leave memory.
        belvarion::test::studio::DiskFull full (folder, "daw.wav", 0);
        panel->startRecordingAt (folder.getChildFile ("Culto.mp4"));
        ASSERT_NE (panel->currentRecorder(), nullptr);
        ASSERT_TRUE (pumpUntil ([&] { return panel->recordingCaptures(); }, 20000)) << "capture began";
        ASSERT_TRUE (pumpUntil ([&] { return panel->currentRecorder() == nullptr
                                             || panel->currentRecorder()->getError().isNotEmpty(); }, 20000));
        panel->requestClose ([] {});
        ASSERT_TRUE (pumpUntil ([&] { return panel->currentRecorder() == nullptr; }, 30000));
    }

    const auto kept = folder.findChildFiles (juce::File::findDirectories, false, ".belvarion-recording-*");
    ASSERT_EQ (kept.size(), 1);
    const auto where = u8 ("Os arquivos parciais ficaram na pasta oculta ") + kept[0].getFullPathName() + " (daw.wav, video.mov).";
    EXPECT_EQ (panel->statusLabel.getText(),
               u8 ("Nao foi possivel gravar o audio da DAW.\nDisco cheio: não há espaço livre para gravar. ") + where);

    // The log keeps one line for it.
    EXPECT_EQ (log.startingWith ("STUDIO: gravacao falhou: ").joinIntoString ("|"),
               u8 ("STUDIO: gravacao falhou: Nao foi possivel gravar o audio da DAW. Disco cheio: não há espaço livre para gravar. ")
                   + where);

    // The settings file already lists the folder for the next start (the save of the failure itself may meet the
    // full disk), with the bytes it holds; once taken, it is told no more.
    auto onDisk = settingsIn (folder);
    juce::int64 bytes = 0;

    for (const auto& f : kept[0].findChildFiles (juce::File::findFiles, false))
        bytes += f.getSize();

    const auto listed = solmeastudio::takeKeptRecordings (*onDisk);
    ASSERT_EQ (listed.size(), 1u);
    EXPECT_EQ (listed[0].folder, kept[0]);
    EXPECT_EQ (listed[0].bytes, bytes);
    EXPECT_GT (bytes, 0);
    EXPECT_TRUE (solmeastudio::takeKeptRecordings (*onDisk).empty());
    EXPECT_TRUE (kept[0].isDirectory()) << "nothing is removed";
}

TEST (StudioPanel, ClockAndSnapshotCadence)
{
    struct ClockCase { int seconds; const char* text; };
    for (const auto& c : { ClockCase { 0, "00:00" }, ClockCase { 83, "01:23" }, ClockCase { 6000, "100:00" } })
        EXPECT_EQ (Panel::clockText (c.seconds), c.text);

    struct DelayCase { double cost, delay; };
    for (const auto& c : { DelayCase { 2.0, 33.0 }, DelayCase { 10.0, 50.0 }, DelayCase { 60.0, 200.0 } })
        EXPECT_DOUBLE_EQ (Panel::nextCaptureDelayMs (c.cost), c.delay);

    // Snapshots are made at about the size they are shown at, never above twice the window's.
    EXPECT_FLOAT_EQ (Panel::snapshotScale (1280, false, 0.18f, 1248, 626), 1.0f);
    EXPECT_FLOAT_EQ (Panel::snapshotScale (1920, false, 0.18f, 1248, 626), 1.5f);
    EXPECT_FLOAT_EQ (Panel::snapshotScale (1920, false, 0.18f, 200, 100), 2.0f);
    EXPECT_NEAR (Panel::snapshotScale (1280, true, 0.25f, 912, 1000), 626.0f / 1000.0f, 1.0e-6f);
}

TEST (StudioWindow, ScalingAndPlacement)
{
    using Holder = solmeastudio::Window::ScaledPanel;
    struct ScaleCase { int w, h; float s; };
    const ScaleCase scales[] = { { 1060, 780, 1.0f }, { 800, 600, 800.0f / 1060.0f },
                                 { 400, 300, 0.5f }, { 2560, 1600, 1.0f } };

    for (const auto& c : scales)
        EXPECT_FLOAT_EQ (Holder::scaleFor (c.w, c.h), c.s);

    struct PlaceCase { juce::Rectangle<int> area; bool found; juce::Rectangle<int> bounds; int minW, minH; };
    const PlaceCase places[] = {
        { { 0, 0, 1440, 900 }, true, { 80, 62, 1280, 800 }, 1060, 780 },
        { { 0, 0, 1280, 800 }, true, { 8, 32, 1264, 760 }, 1060, 760 },
        { {}, false, { 8, 36, 1280, 800 }, 1060, 780 },
        { { 0, 0, 960, 600 }, true, { 8, 32, 944, 560 }, 944, 560 },
    };

    for (const auto& c : places)
    {
        const auto p = solmeastudio::Window::placementFor (c.area, c.found);
        EXPECT_EQ (p.bounds, c.bounds);
        EXPECT_EQ (p.minWidth, c.minW);
        EXPECT_EQ (p.minHeight, c.minH);
    }
}

// On every screen the player may have, the window is placed whole on it and its footer's buttons, "Voltar para a
// DAW" first, are drawn whole inside the window at a size a finger can press.
TEST (StudioWindow, TheFooterButtonsStayOnTheScreenAtEverySize)
{
    PanelRig rig;
    solmeastudio::Window::ScaledPanel holder (rig.make (nullptr));
    auto& panel = holder.panel();

    for (const auto& screen : { juce::Rectangle<int> (0, 0, 1920, 1080), juce::Rectangle<int> (0, 0, 1280, 720),
                                juce::Rectangle<int> (0, 0, 960, 600), juce::Rectangle<int> (0, 0, 1280, 800) })
    {
        SCOPED_TRACE (screen.toString().toStdString());
        const auto place = solmeastudio::Window::placementFor (screen, true);
        EXPECT_TRUE (screen.contains (place.bounds)) << place.bounds.toString();
        holder.setSize (place.bounds.getWidth(), place.bounds.getHeight());

        for (juce::Component* button : { static_cast<juce::Component*> (&panel.backButton), static_cast<juce::Component*> (&panel.recordButton) })
        {
            const auto inWindow = holder.getLocalArea (button, button->getLocalBounds());
            EXPECT_TRUE (holder.getLocalBounds().contains (inWindow)) << inWindow.toString();
            EXPECT_GE (inWindow.getHeight(), 24) << inWindow.toString();
        }
    }
}

TEST (StudioPanel, TheHeadersRoomForTheSafetyDockHoldsItAndNothingIsDrawnThere)
{
    // The panel at sizes the studio window lays it out for on 1920 × 1080, 1280 × 720 and 960 × 600 screens (the
    // last one drawn at about 0.7, so laid out wider than the window) and at its narrowest.
    PanelRig rig;
    auto panel = rig.make (nullptr);

    for (const auto& size : { juce::Point<int> (1280, 800), juce::Point<int> (1264, 680), juce::Point<int> (1388, 780),
                              juce::Point<int> (1060, 780) })
    {
        SCOPED_TRACE (juce::String (size.x) + "x" + juce::String (size.y));
        panel->setSize (size.x, size.y);
        const auto slot = panel->getSafetySlot();
        const auto texts = panel->drawnTextAreas();

        // The dock side by side as the main window's header lays it out, drawn by the studio at 0.7.
        EXPECT_GE (slot.getWidth() * 0.7f, 190.0f) << slot.toString();
        EXPECT_GE (slot.getHeight() * 0.7f, 44.0f) << slot.toString();

        // The status pill is one of the texts; none of them, and no control, lies in the room.
        const juce::Rectangle<int> pill (size.x - 218, 30, 194, 30);
        EXPECT_TRUE (std::any_of (texts.begin(), texts.end(), [&] (auto r) { return r.contains (pill); }));

        for (const auto& r : texts)
            EXPECT_FALSE (r.intersects (slot)) << r.toString();

        for (auto* child : panel->getChildren())
            EXPECT_FALSE (child->isVisible() && child->getBounds().intersects (slot)) << child->getName() << " " << child->getBounds().toString();

        // The labels' boxes are the ones they are laid out in.
        for (const auto* label : { &panel->statusLabel, &panel->audioStatusLabel })
            EXPECT_TRUE (std::find (texts.begin(), texts.end(), label->getBounds()) != texts.end()) << label->getBounds().toString();

        // Painted, the room holds the panel's ground alone, and so does the header outside the logo and the boxes.
        juce::Image image (juce::Image::ARGB, size.x, size.y, true, juce::SoftwareImageType());
        {
            juce::Graphics g (image);
            panel->paint (g);
        }

        int strayInk = 0;

        for (int y = 0; y < 93; ++y)
            for (int x = 0; x < size.x; ++x)
            {
                const juce::Point<int> p (x, y);
                const bool inABox = juce::Rectangle<int> (20, 20, 50, 50).contains (p)
                                    || std::any_of (texts.begin(), texts.end(), [&] (auto r) { return r.contains (p); });

                if (image.getPixelAt (x, y) != juce::Colour (0xff0a0a0d) && (slot.contains (p) || ! inABox))
                    ++strayInk;
            }

        EXPECT_EQ (strayInk, 0) << "the header draws outside the boxes it declares";
    }
}
