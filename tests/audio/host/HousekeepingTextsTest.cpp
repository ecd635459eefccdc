// The housekeeping tick's texts and periodic rules: the device status and latency at the usual rates, the DIAG line
// with its repeat rule, the device bar's MIDI summary and its activity window.

#include "audio/host/DeviceNames.h"
#include "audio/host/HousekeepingTexts.h"
#include "tests/audio/host/HostTestSupport.h"
#include "tests/support/Text.h"

using namespace belvarion::audiohost;
using belvarion::test::utf8;
using belvarion::test::host::LogCapture;

// Checks the pure text and timing rules that the housekeeping tick relies on, with every input
// given by hand, so no device, clock or MIDI hardware takes part. Device figures go in as plain
// values and come back as display strings. Times are 32-bit millisecond counts passed as
// arguments, which lets the tests step across the counter's wrap. Only the repeat rule keeps state
// between calls, so its calls must stay in order.
TEST (HousekeepingTexts, StatusAndLatencyOfARunningDeviceAtTheUsualRates)
{
    struct Case { double rate; int buffer; double cpu; const char* status; const char* latency; };
    // The latency is the buffer's length in time: 256 / 48000 is 5.33 ms, shown as "5,3". The
    // status writes decimals with a point and the latency with a comma, and a whole kHz loses its
    // decimal only in the latency.
    const Case cases[] = {
        { 48000.0, 256, 0.12, "48.0 kHz  •  256 smp  •  CPU 12%", "5,3 ms · 48 kHz" },
        { 44100.0, 512, 0.06, "44.1 kHz  •  512 smp  •  CPU 6%", "11,6 ms · 44,1 kHz" },
        { 96000.0, 64, 0.0, "96.0 kHz  •  64 smp  •  CPU 0%", "0,7 ms · 96 kHz" },
        { 88200.0, 1024, 1.0, "88.2 kHz  •  1024 smp  •  CPU 100%", "11,6 ms · 88,2 kHz" },
    };

    for (const auto& c : cases)
    {
        const auto texts = deviceStatusTexts ({ true, c.rate, c.buffer, c.cpu, "USB Audio CODEC (hw:1,0)", false });
        EXPECT_EQ (texts.status, utf8 (c.status));
        EXPECT_EQ (texts.latency, utf8 (c.latency));
        EXPECT_TRUE (texts.audioOk);
        EXPECT_EQ (texts.audioName, prettifyDeviceName ("USB Audio CODEC (hw:1,0)"));
    }

    // A rate of 0 divides by 1, never by zero.
    EXPECT_EQ (latencyText (0.0, 256), utf8 ("256000,0 ms · 0 kHz"));
}

TEST (HousekeepingTexts, WithoutARunningDeviceTheStatusAsksToReopenTheAudio)
{
    // Rate, buffer, load and name are all filled in, yet none may show: the first flag alone
    // decides that nothing is running.
    const auto quiet = deviceStatusTexts ({ false, 48000.0, 256, 0.5, "Placa", false });
    EXPECT_EQ (quiet.status, utf8 ("Sem áudio / abra Áudio para reabrir"));
    EXPECT_TRUE (quiet.latency.isEmpty());
    EXPECT_TRUE (quiet.audioName.isEmpty());
    EXPECT_FALSE (quiet.audioOk);

    // Only the last flag differs from the case above, and it selects the failure text.
    const auto failed = deviceStatusTexts ({ false, 48000.0, 256, 0.5, "Placa", true });
    EXPECT_EQ (failed.status, utf8 ("Falha de áudio / abra Áudio"));
    EXPECT_FALSE (failed.audioOk);
}

// The dropouts, and who told of them: a dropout both told of counts once in xruns and once in each teller's field.
TEST (HousekeepingTexts, TheDiagLineGivesTheDropoutsAndEachTellersCount)
{
    // The initialiser's last two values are clips, then callback overruns, while the line prints
    // them the other way round: 1 and 4 here. The total of 9 is below 7 + 4 because two dropouts
    // were told of by both.
    EXPECT_EQ (diagLine ({ 2, 3, 4, 5, 9, 7, 1, 4 }),
               "DIAG: timbre_processors=2 steals=3 nan=4 stream_misses=5 xruns=9 driver_xruns=7 callback_overruns=4 clips=1");
    EXPECT_EQ (diagLine ({ 1, 0, 0, 0, 5, 5, 0, 5 }),
               "DIAG: timbre_processors=1 steals=0 nan=0 stream_misses=0 xruns=5 driver_xruns=5 callback_overruns=5 clips=0")
        << "five dropouts that both told of";
    EXPECT_EQ (diagLine ({ 0, 0, 0, 0, 3, -1, 0, 3 }),
               "DIAG: timbre_processors=0 steals=0 nan=0 stream_misses=0 xruns=3 driver_xruns=0 callback_overruns=3 clips=0")
        << "a driver that cannot count reads as 0";
}

TEST (HousekeepingTexts, AnUnchangedLineIsRepeatedOnlyAfterFiveMinutes)
{
    LogCapture log;
    RepeatedLogLine line;
    // 4096 ms short of the wrap, so the first step of 10000 already lands on 5904.
    const uint32_t start = 0xfffff000u;   // the counter wraps in the middle of the run

    EXPECT_TRUE (line.write ("DIAG: a", start));
    uint32_t now = start;

    // 29 steps reach 290 s, still short of the 300 s limit.
    for (int run = 0; run < 29; ++run)
        EXPECT_FALSE (line.write ("DIAG: a", now += 10000u)) << run;

    EXPECT_TRUE (line.write ("DIAG: a", now += 10000u)) << "300 s after the last write";
    EXPECT_TRUE (line.write ("DIAG: b", now += 10000u)) << "a changed line goes at once";
    // The changed line started a new wait of its own, so its repeat is held back too.
    EXPECT_FALSE (line.write ("DIAG: b", now += 10000u));
    EXPECT_EQ (log.all(), juce::StringArray ({ "DIAG: a", "DIAG: a", "DIAG: b" }));
}

TEST (HousekeepingTexts, TheMidiSummaryNamesTheFirstEnabledInputAndCountsTheOthers)
{
    const juce::Array<juce::MidiDeviceInfo> inputs { juce::MidiDeviceInfo ("Launchkey 49 MK3 MIDI 1", "lk"),
                                                      juce::MidiDeviceInfo ("Teclado USB MIDI 1", "usb"),
                                                      juce::MidiDeviceInfo ("Piano BLE", "ble"),
                                                      juce::MidiDeviceInfo ("Controlador", "ctl") };
    auto enabled = [] (std::initializer_list<const char*> ids)
    {
        juce::StringArray set;

        for (auto* id : ids)
            set.add (id);

        // Captures the set by value, since the predicate outlives this call.
        return [set] (const juce::String& id) { return set.contains (id); };
    };

    // The order of the device list decides which input is named, not the order of the ids.
    const auto three = summariseMidiInputs (inputs, enabled ({ "usb", "ble", "ctl" }));
    EXPECT_EQ (three.text, prettifyDeviceName ("Teclado USB MIDI 1") + "  +2");
    EXPECT_EQ (three.tag, "USB");
    EXPECT_TRUE (three.hasMidi);
    EXPECT_EQ (three.enabledCount, 3);

    const auto bluetooth = summariseMidiInputs (inputs, enabled ({ "ble" }));
    EXPECT_EQ (bluetooth.text, "Piano BLE");
    EXPECT_EQ (bluetooth.tag, "BLE");

    const auto plain = summariseMidiInputs (inputs, enabled ({ "ctl" }));
    EXPECT_EQ (plain.text, "Controlador");
    EXPECT_TRUE (plain.tag.isEmpty());

    const auto none = summariseMidiInputs (inputs, enabled ({}));
    EXPECT_TRUE (none.text.isEmpty());
    EXPECT_FALSE (none.hasMidi);
    // A null predicate counts as no input enabled.
    EXPECT_FALSE (summariseMidiInputs (inputs, nullptr).hasMidi);
}

TEST (HousekeepingTexts, TheActivityWindowAndThePeriodsSurviveTheCountersWrap)
{
    EXPECT_TRUE (midiActivityLit (5000, 4000));
    // The window is open below 1100 ms: an age of 1099 is lit, 1100 is not.
    EXPECT_TRUE (midiActivityLit (5099, 4000));
    EXPECT_FALSE (midiActivityLit (5100, 4000));
    EXPECT_TRUE (midiActivityLit (100, 0xffffff00u)) << "356 ms across the wrap";
    EXPECT_FALSE (midiActivityLit (2000, 0xffffff00u));

    EXPECT_TRUE (periodElapsed (9000, 0xfffff000u, 10000)) << "13,096 ms across the wrap";
    // 4096 ms up to the wrap plus 5000 after it make 9096, short of the period.
    EXPECT_FALSE (periodElapsed (5000, 0xfffff000u, 10000));
    // A period counts as elapsed at exactly its length, unlike the activity window, which is
    // already dark at its limit.
    EXPECT_TRUE (periodElapsed (10000, 0, 10000));
}
