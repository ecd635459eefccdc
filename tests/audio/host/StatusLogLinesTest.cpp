// Periodic status lines reach the log only when they change.

#include "audio/host/StatusLogLines.h"
#include "tests/audio/host/AudioRig.h"

using namespace belvarion::test;
using namespace belvarion::test::host;

TEST (StatusLogLines, ThePagesRefreshLineIsLoggedOnlyWhenTheSetupChanges)
{
    AudioRig rig ({ FakeDeviceSpec {} });
    rig.start();
    belvarion::audiohost::ChangeOnlyLogLine dialog;
    // Starting the device may log lines of its own; clearing here leaves those of the dialog.
    rig.log.clear();

    // The page refreshes every 700 ms: a minute of an idle page is one line.
    for (int tick = 0; tick < 86; ++tick)
        dialog.write (belvarion::audiohost::audioDialogLine (*rig.manager));

    EXPECT_EQ (rig.log.all(), juce::StringArray ("AUDIO_DIALOG type=\"Fake\" output=\"Placa Teste\" input=\"\" inChannels=0 "
                                                 "buffer=256 rate=44100 open=yes \"Placa Teste\""));

    auto setup = rig.manager->getAudioDeviceSetup();
    setup.bufferSize = 512;
    rig.manager->setAudioDeviceSetup (setup, true);
    // This drops whatever the setup change logged, but the dialog object still remembers its last
    // line. The ten identical writes that follow therefore give one entry, for the new buffer
    // size.
    rig.log.clear();

    for (int tick = 0; tick < 10; ++tick)
        dialog.write (belvarion::audiohost::audioDialogLine (*rig.manager));

    EXPECT_EQ (rig.log.all().size(), 1);
    EXPECT_TRUE (rig.log.all()[0].contains ("buffer=512"));

    rig.manager->closeAudioDevice();
    // The return value says that a line was written. Closing may log too, so the last entry is the
    // one examined.
    EXPECT_TRUE (dialog.write (belvarion::audiohost::audioDialogLine (*rig.manager)));
    EXPECT_TRUE (rig.log.all()[rig.log.all().size() - 1].endsWith (" open=NO"));
}

TEST (StatusLogLines, TheIdleLineReportsWithheldInputBlocks)
{
    // A peak and rms of zero have no finite decibel value and are printed as -200.00. The
    // arguments 2, 0, 1000 and 2 appear as the last four fields, in that order.
    EXPECT_EQ (belvarion::audiohost::audioIdleLine (false, 2, 0, 1000, 2),
               "AUDIO_IDLE peak=0.000000000 peak_dbfs=-200.00 rms=0.000000000 rms_dbfs=-200.00 samples=0 non_finite=0 "
               "input_authorised=0 setup_inputs=2 active_inputs=0 blocked_input_callbacks=1000 max_blocked_input_channels=2");
}
