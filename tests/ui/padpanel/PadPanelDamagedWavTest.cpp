// A damaged WAV in the pad folder, pressed on the pad panel: a file whose sizes lie but whose frames are real
// audio plays them; a file that gives no sound is refused with its name and the reason, stays silent and is never
// shown as playing.

#include "pads/PadProcessor.h"
#include "tests/pads/PadTestSupport.h"
#include "tests/support/DamagedWav.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/Text.h"
#include "ui/padpanel/PadPanel.h"

#include <gtest/gtest.h>

using namespace belvarion::test::pads;
using belvarion::test::utf8;

namespace
{
    constexpr int damagedWavBlock = 256;
}

TEST (PadPanelDamagedWav, ADamagedKeyPlaysWhatItHoldsOrSaysWhyNotAndNeverShowsPlaying)
{
    for (const auto& c : belvarion::test::padWavCases())
    {
        SCOPED_TRACE (c.what);

        // Seven short pad sounds at 16 kHz; G's file is the damaged one.
        const auto managed = belvarion::test::freshFolder ("damaged-pad");
        const auto folder = managed.getChildFile ("Libraries").getChildFile ("Pads");
        writePadSet (folder, "ABCDEFG", 16000.0, 3.0);
        belvarion::test::damageWav (folder.getChildFile ("pad_G.wav"), c.damage);
        installServices (managed);
        ASSERT_EQ (PadProcessor::padsFolder(), folder);

        PadProcessor pad;
        pad.prepareToPlay (48000.0, damagedWavBlock);
        PadPanel panel (&pad);
        panel.setVisible (true);

        // G pressed from silence.
        panel.handleUserSelection (7);
        ASSERT_TRUE (processUntil (pad, damagedWavBlock, [&]
        {
            return PadProcessorInspector::playingKey (pad) == 7 || pad.isSelectedKeyUnavailable();
        }, 30000));
        panel.timerCallback();

        // Past the 3 s of frames the file holds: a file read by its claimed size would be silent here.
        const auto out = render (pad, (int) (5.0 * 48000 / damagedWavBlock), damagedWavBlock);
        const auto late = rmsOf (out, 0, 4 * 48000);
        const auto failure = pad.selectedKeyFailure();

        if (c.plays)
        {
            EXPECT_EQ (PadProcessorInspector::playingKey (pad), 7);
            EXPECT_TRUE (failure.isEmpty()) << failure.file << ": " << failure.reason;
            EXPECT_GT (late, 0.05f);
            EXPECT_EQ (panel.textoDoEstado(), utf8 ("● TOCANDO"));
        }
        else
        {
            EXPECT_TRUE (pad.isSelectedKeyUnavailable());
            EXPECT_EQ (failure.key, 7);
            EXPECT_EQ (failure.file, juce::String ("pad_G.wav"));
            EXPECT_EQ (failure.reason, utf8 (c.reason));
            EXPECT_EQ (peakOf (out, 0), 0.0f);
            EXPECT_EQ (panel.textoDoEstado(), utf8 ("NÃO TOCA"));
        }
    }
}
