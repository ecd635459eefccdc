// The recording studio opened by the main window's "Live Cam" on a private X server, with the test-pattern camera
// and the fake device running: its window and component tree, the pixels of its panel, a three-second recording
// read back with the media libraries, "Voltar para a DAW" during it bringing the main window over the studio's
// (and "Live Cam" the studio back) without stopping it, "Live Cam" lit only while the studio is in front, a close during a recording that waits for the movie, and
// the program closing during a recording, which waits for the movie without holding the message thread.

#include "studio/StudioWindow.h"
#include "tests/app/MainComponentRig.h"
#include "tests/app/ScreenGrab.h"
#include "tests/app/WindowSnapshot.h"
#include "tests/studio/MediaProbe.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/Xvfb.h"
#include "ui/look/RoroVazuRozUder.h"

#include <thread>

using namespace belvarion::test;
using namespace belvarion::test::app;

namespace
{
    struct StudioLook
    {
        StudioLook() { juce::LookAndFeel::setDefaultLookAndFeel (&look); }
        ~StudioLook() { juce::LookAndFeel::setDefaultLookAndFeel (nullptr); }
        RoroVazuRozUder look;
    };

    juce::Component* findById (juce::Component& root, const juce::String& id)
    {
        if (root.getComponentID() == id)
            return &root;

        for (auto* child : root.getChildren())
            if (auto* found = findById (*child, id))
                return found;

        return nullptr;
    }

    int colourDistance (juce::Colour a, juce::Colour b)
    {
        return std::abs (a.getRed() - b.getRed()) + std::abs (a.getGreen() - b.getGreen()) + std::abs (a.getBlue() - b.getBlue());
    }

    /** Which of two windows the screen shows over `area` (screen pixels), told by the pixels where their own
        pictures differ: the share of those the screen draws as `front` does rather than as `back` (near 1 when
        `front` is in front, near 0 when `back` covers it). Both being dark, most pixels tell nothing. */
    float shareInFront (juce::Component& front, juce::Component& back, juce::Rectangle<int> area)
    {
        const auto screen = grabScreen();
        const auto frontPicture = front.createComponentSnapshot (front.getLocalArea (nullptr, area), true, 1.0f);
        const auto backPicture = back.createComponentSnapshot (back.getLocalArea (nullptr, area), true, 1.0f);

        if (! screen.isValid() || area.isEmpty())
            return 0.0f;

        int frontVotes = 0, backVotes = 0;

        for (int y = 0; y < area.getHeight(); y += 2)
            for (int x = 0; x < area.getWidth(); x += 2)
            {
                const auto f = frontPicture.getPixelAt (x, y), b = backPicture.getPixelAt (x, y);

                if (colourDistance (f, b) < 90)
                    continue;

                const auto shown = screen.getPixelAt (area.getX() + x, area.getY() + y);
                frontVotes += colourDistance (shown, f) <= 30 ? 1 : 0;
                backVotes += colourDistance (shown, b) <= 30 ? 1 : 0;
            }

        return frontVotes + backVotes > 0 ? (float) frontVotes / (float) (frontVotes + backVotes) : 0.0f;
    }
}

TEST (MainWindowStudio, LiveCamOpensTheStudioThatRecordsAndClosesOnlyWithTheMovie)
{
    ASSERT_TRUE (ensureDisplay (DisplayNeeds::openGL)) << "Xvfb could not be started";
    juce::JUCEApplicationBase::createInstance = [] () -> juce::JUCEApplicationBase* { return nullptr; };
    StudioLook look;
    solmeastudio::CameraSource::setTestPatternListed (true);

    MainComponentRig rig;
    auto& mc = rig.start();
    mc.setSize (1280, 800);
    mc.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    mc.setVisible (true);
    pumpMessages (200);

    auto device = std::make_unique<RunningDevice> (rig.world);
    mc.getOutputPath().testTone.request.store (1);

    // "Live Cam" opens one window; a second click only brings it forward.
    mc.getLiveCamButton().triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return mc.getStudioWindow() != nullptr; }, 2000));
    auto* window = mc.getStudioWindow();
    EXPECT_EQ (window->getName(), juce::String::fromUTF8 ("Belvarion · SolmeaCam"));
    EXPECT_TRUE (mc.getLiveCamButton().getToggleState());
    mc.getLiveCamButton().triggerClick();
    pumpMessages (100);
    EXPECT_EQ (mc.getStudioWindow(), window);

    auto* panel = window->getPanel();
    ASSERT_NE (panel, nullptr);

    for (const char* id : { "liveCamDawMode", "liveCamPerformanceMode", "liveCamRecord", "liveCamKeyboard" })
        EXPECT_NE (findById (*window, id), nullptr) << id;

    EXPECT_EQ (panel->cameraList.getText(), solmeastudio::CameraSource::testPatternName());
    panel->cameraButton.triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return panel->frameState()->cameraFrames.load() > 5; }, 5000));
    ASSERT_TRUE (pumpUntil ([&] { return panel->isDawLive() && panel->recordButton.isEnabled(); }, 5000));
    // The tone reaches the studio's tap a block at a time; a loaded machine takes longer to say so.
    const auto signalReceived = juce::String::fromUTF8 ("Áudio da DAW · sinal recebido");
    EXPECT_TRUE (pumpUntil ([&] { return panel->audioStatusLabel.getText() == signalReceived; }, 10000));

    // The panel's pixels: the dark background, the live status dot, the red record button, the cards.
    const auto image = keepWindowSnapshot (*panel, "studio-panel-1280x800");
    const int W = panel->getWidth();
    EXPECT_GT (shareNear (image, { 600, 4, 300, 10 }, juce::Colour (0xff0a0a0du), 6), 0.95f) << "the header's background";
    EXPECT_GT (shareNear (image, { W - 203, 43, 4, 4 }, juce::Colour (0xff3ddc84u), 30), 0.5f) << "the live dot";
    EXPECT_GT (shareNear (image, { 200, 732, 24, 30 }, juce::Colour (0xffd92b40u), 20), 0.9f) << "the record button";
    EXPECT_GT (shareNear (image, { W - 330, 320, 290, 10 }, juce::Colour (0xff14141au), 6), 0.9f) << "the webcam card";
    EXPECT_EQ (panel->audioStatusLabel.getText(), signalReceived);

    // A recording of three seconds or more at 720p into a folder that already holds the chosen name.
    const auto folder = freshFolder ("studio-recordings");
    folder.getChildFile ("Show.mp4").replaceWithText ("keep");
    panel->qualityList.setSelectedId (2, juce::sendNotificationSync);
    panel->startRecordingAt (folder.getChildFile ("Show.mp4"));
    ASSERT_NE (panel->currentRecorder(), nullptr) << panel->statusLabel.getText();
    ASSERT_TRUE (pumpUntil ([&] { return panel->recordingCaptures(); }, 5000));
    EXPECT_TRUE (pumpUntil ([&] { return (bool) mc.getLiveCamButton().getProperties()["recording"]; }, 1000))
        << "the supervision tells the main window on its next tick";

    // Three seconds at least, and on until the view has composed more than ten frames: a loaded machine composes
    // fewer a second, and one that composes a single still never gets there.
    pumpMessages (3000);
    ASSERT_TRUE (pumpUntil ([&] { return panel->currentRecorder()->framesWritten.load() > 10; }, 30000))
        << "the view composed frames while the studio was showing";
    // The span the recorder itself captured, from its start to the stop the click asks for: the movie holds all of
    // it, whatever the machine's pace.
    const auto* recorder = panel->currentRecorder();
    panel->recordButton.triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return panel->currentRecorder() != recorder || recorder->stopRequested.load(); }, waitBoundMs));
    ASSERT_EQ (panel->currentRecorder(), recorder) << "the recording is still being finished";
    ASSERT_GT (recorder->startMs.load(), 0.0) << "the recorder noted when it began";
    const auto recordedSeconds = (recorder->stopMs.load() - recorder->startMs.load()) / 1000.0;
    ASSERT_TRUE (pumpUntil ([&] { return panel->currentRecorder() == nullptr; }, 60000));
    EXPECT_FALSE ((bool) mc.getLiveCamButton().getProperties()["recording"]);

    const auto movie = folder.getChildFile ("Show (2).mp4");
    ASSERT_TRUE (movie.existsAsFile()) << panel->statusLabel.getText();
    EXPECT_EQ (folder.getChildFile ("Show.mp4").loadFileAsString(), "keep");
    const auto probe = studio::probeMedia (movie, true);
    ASSERT_TRUE (probe.opened);
    EXPECT_EQ (probe.videoCodec, "h264");
    EXPECT_EQ (probe.audioCodec, "aac");
    EXPECT_EQ (probe.width, 1280);
    EXPECT_EQ (probe.height, 720);
    EXPECT_NEAR (probe.durationSeconds, recordedSeconds, 0.5);
    EXPECT_GT (probe.videoPackets, 10) << "every frame the view composed is in the movie";
    EXPECT_TRUE (probe.indexFirst);

    // "Voltar para a DAW" while recording: on this server no window manager would act on a request, and the main
    // window comes over the studio's all the same, with the keyboard focus; the recording goes on, and "Live Cam"
    // brings the studio back over the main window.
    panel->startRecordingAt (folder.getChildFile ("Fim.mp4"));
    ASSERT_TRUE (pumpUntil ([&] { return panel->recordingCaptures(); }, 5000));
    const auto overlap = mc.getScreenBounds().getIntersection (window->getScreenBounds());
    ASSERT_GT (overlap.getWidth() * overlap.getHeight(), 200 * 200) << "the studio opens over the main window";
    // Each look reads the whole screen: the windows repaint in between. A look takes long on a busy machine while
    // the recording encodes beside it, so the deadline only bounds a wait that ends when the window shows.
    constexpr int frontDeadlineMs = 20000;
    const auto mainInFront = [&] { pumpMessages (100); return shareInFront (mc, *window, overlap); };
    ASSERT_TRUE (pumpUntil ([&] { return mainInFront() < 0.2f; }, frontDeadlineMs)) << "the studio is in front";
    EXPECT_TRUE (mc.getLiveCamButton().getToggleState()) << "lit while the studio shows";
    panel->backButton.triggerClick();
    EXPECT_TRUE (pumpUntil ([&] { return mainInFront() > 0.9f; }, frontDeadlineMs)) << "the main window is in front";
    EXPECT_TRUE (mc.hasKeyboardFocus (true));
    EXPECT_TRUE (panel->recordingCaptures()) << "going back to the DAW never stops the recording";
    EXPECT_TRUE ((bool) mc.getLiveCamButton().getProperties()["recording"]);
    EXPECT_TRUE (pumpUntil ([&] { return ! mc.getLiveCamButton().getToggleState(); }, 3000))
        << "the studio's entry stays lit with the studio behind the main window";
    mc.getLiveCamButton().triggerClick();
    EXPECT_TRUE (pumpUntil ([&] { return mainInFront() < 0.2f; }, frontDeadlineMs)) << "the studio is in front again";
    EXPECT_TRUE (mc.getLiveCamButton().getToggleState()) << "lit again with the studio in front";
    EXPECT_EQ (mc.getStudioWindow(), window);
    EXPECT_TRUE (panel->recordingCaptures());

    // Closing during a recording: the window stays until the movie is written, then "Live Cam" turns off.
    pumpMessages (300);
    juce::Component::SafePointer<juce::Component> watched (window);
    window->closeButtonPressed();
    EXPECT_NE (watched.getComponent(), nullptr) << "not before the movie is complete";
    ASSERT_TRUE (pumpUntil ([&] { return watched == nullptr; }, 60000));
    EXPECT_TRUE (folder.getChildFile ("Fim.mp4").existsAsFile());
    EXPECT_EQ (mc.getStudioWindow(), nullptr);
    EXPECT_FALSE (mc.getLiveCamButton().getToggleState());

    // The program closing during a recording: the teardown waits for the movie without holding the message
    // thread, the studio says the program closes once the video is saved, and so does the main window.
    mc.getLiveCamButton().triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return mc.getStudioWindow() != nullptr; }, 2000));
    window = mc.getStudioWindow();
    panel = window->getPanel();
    ASSERT_TRUE (pumpUntil ([&] { return panel->isDawLive() && panel->recordButton.isEnabled(); }, 5000));
    panel->startRecordingAt (folder.getChildFile ("Encerramento.mp4"));
    ASSERT_TRUE (pumpUntil ([&] { return panel->recordingCaptures(); }, 5000)) << panel->statusLabel.getText();
    pumpMessages (800);

    mc.beginOwnerTeardown();
    EXPECT_FALSE (mc.ownerTeardownIsReady()) << "the recording holds the teardown";
    EXPECT_EQ (mc.getStudioWindow(), window);
    EXPECT_TRUE (mc.getStageToast().isVisible());
    EXPECT_EQ (mc.getStageToast().getText(), juce::String::fromUTF8 ("Salvando o vídeo do Studio; o Belvarion fecha em seguida."));
    // Said at once, before any message runs: a short movie may be written, and its window gone, at the next one.
    EXPECT_TRUE (panel->statusLabel.getText().contains ("O Belvarion fecha")) << panel->statusLabel.getText();
    keepWindowSnapshot (mc, "studio-closing-main-1280x800");
    keepWindowSnapshot (*panel, "studio-closing-panel-1280x800");

    // The message loop runs on meanwhile; once the movie is written the window goes and the teardown may go on.
    watched = window;
    ASSERT_TRUE (pumpUntil ([&] { return mc.ownerTeardownIsReady(); }, 60000));
    EXPECT_EQ (watched.getComponent(), nullptr);
    EXPECT_TRUE (folder.getChildFile ("Encerramento.mp4").existsAsFile());
    EXPECT_TRUE (studio::probeMedia (folder.getChildFile ("Encerramento.mp4"), false).opened);
    mc.setVisible (false);
    mc.removeFromDesktop();
    device.reset();
    rig.stop();
    solmeastudio::CameraSource::setTestPatternListed (false);
}
