// Scene changes of the started workstation under a private X server, on a JACK server with its dummy driver, heard
// on the program's own ports (tests/app/JackServer.h): a key of the Stage page's drawn keyboard held with the real
// pointer while scene 1 (an organ) is on air and a number key recalls scene 2 — the organ falls silent without a
// step larger than its own while it rang, and stays silent; then changes back and forth between three scenes that
// all keep the continuous pad on C, with other organs on their layers — the pad plays on after every change, and
// never drops out at a change at which the workstation's own audio callback overran (the diagnostic line's
// "callback_overruns").
//
// On a server of 64 frames, recalls out of a scene of the quick setup's kind (piano, pad and strings from a
// SoundFont and the built-in organ) and back into it keep the pad whole: no block of it goes missing and no step is
// larger than its own, whether or not the workstation's callback overran meanwhile.
//
// The dummy driver's server and its clients run in real time where the machine allows it, as on a stage machine.
// Without real-time rights, on a busy machine, the server falls behind now and then by itself: cycles then go missing
// or come out of turn, which the recording client sees on the server's frame count. A change is judged unless its
// stretch shows such cycles while the workstation's callback did not overrun (the organ's is tried again, from the
// other scene, when it was not judged): in a stretch whose every cycle came in its turn, whatever the sound lost is
// the workstation's.

#include "app/AppPaths.h"
#include "app/MainComponent.h"
#include "engine/state/VedizurProcessor.h"
#include "pads/PadProcessor.h"
#include "tests/app/JackServer.h"
#include "tests/app/PointerEndToEnd.h"
#include "tests/app/StageSounds.h"

using namespace belvarion::test;

namespace sceneChangeEndToEnd
{

namespace
{
    using solmeaorgan::SolmeaOrganFamily;

    constexpr const char* windowSize = "1280x720";
    /** JACK's clock counts microseconds. */
    constexpr jack_time_t ms = 1000;

    juce::File padFolder() { return juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("Belvarion Pads"); }

    /** One steady sine per letter that holds a whole number of its periods. The pad loops such a file whole (a
        sound steady from its first sample has no attack for a loop to start after), so its end joins its start
        without a step of its own however long a case listens. */
    void writePadFolder()
    {
        padFolder().deleteRecursively();
        constexpr double seconds = 6.0;

        for (const char letter : { 'A', 'B', 'C', 'D', 'E', 'F', 'G' })
        {
            const auto periods = std::round (seconds * 110.0 * std::pow (2.0, (letter - 'A') / 7.0));
            writeSineWav (padFolder().getChildFile ("pad_" + juce::String::charToString (letter) + ".wav"), 48000.0,
                          periods / seconds, 0.3f, seconds);
        }
    }

    /** What each scene holds: the organs of its layers, the SoundFont presets of its layers (by their place in the
        bank's list) and whether the pad plays C. */
    struct SceneSound
    {
        std::vector<std::pair<int, SolmeaOrganFamily>> organs;
        bool pad;
        std::vector<std::pair<int, int>> soundFontPresets = {};
    };

    const std::vector<SceneSound> sceneSounds {
        { { { 0, SolmeaOrganFamily::tonewheel } }, false },
        { { { 0, SolmeaOrganFamily::pipe } }, false },
        { { { 0, SolmeaOrganFamily::transistor } }, true },
        { { { 0, SolmeaOrganFamily::transistor }, { 1, SolmeaOrganFamily::worshipHybrid } }, true },
        { { { 0, SolmeaOrganFamily::tonewheel }, { 1, SolmeaOrganFamily::worshipHybrid }, { 2, SolmeaOrganFamily::pipe } }, true },
    };

    /** The General MIDI bank the quick setup's kind of scene takes its sounds from, in the SoundFonts folder. */
    juce::File quickSetupSoundFont()
    {
        return AppPaths::managedDataFolder().getChildFile ("SoundFonts").getChildFile ("Banco GM.sf2");
    }

    /** The quick setup's kind of scene (scene 1: piano, pad and strings from the SoundFont on channels 1 to 3, the
        built-in organ on channel 4) and two scenes of organs, each with the pad on C. */
    const std::vector<SceneSound> quickSetupScenes {
        { { { 3, SolmeaOrganFamily::tonewheel } }, true, { { 0, 0 }, { 1, 3 }, { 2, 2 } } },
        { { { 0, SolmeaOrganFamily::transistor } }, true },
        { { { 0, SolmeaOrganFamily::pipe }, { 1, SolmeaOrganFamily::worshipHybrid } }, true },
    };

    /** The scenes recorded by a main component of this process (no glide), scene 1 on air. */
    void recordScenes (const std::vector<SceneSound>& sounds = sceneSounds)
    {
        {
            juce::PropertiesFile store (belvarionSettingsFile(), belvarionSettingsOptions());
            store.setValue ("chain", "<CHAIN><SLOT index=\"0\" id=\"internal:timbres\"/></CHAIN>");
            ASSERT_TRUE (store.save());
        }

        BelvarionMidiMapping::DeferredOwnerTeardownGate gate;
        MainComponent mc (false, &gate);
        ASSERT_TRUE (pumpUntil ([&] { return mc.getSolmeaLive() != nullptr && ! mc.getSolmeaLive()->isBusyLoading(); }, waitBoundMs));
        auto* engine = mc.getSolmeaLive();
        // A SoundFont is read, and what a cleared layer held is freed, on the library pool: a scene is recorded,
        // and recalled, once the pool is done.
        const auto settled = [&] { return pumpUntil ([&] { return ! engine->isBusyLoading(); }, waitBoundMs); };

        for (int s = 0; s < (int) sounds.size(); ++s)
        {
            for (int l = 0; l < 4; ++l)
                engine->clearLayer (l);

            for (const auto& [layer, family] : sounds[(size_t) s].organs)
                ASSERT_TRUE (engine->loadSolmeaOrganIntoLayer (layer, family, nullptr, true));

            for (const auto& [layer, preset] : sounds[(size_t) s].soundFontPresets)
                ASSERT_TRUE (engine->loadSoundFontIntoLayer (layer, quickSetupSoundFont(), preset, true));

            ASSERT_TRUE (settled());
            mc.getContinuousPad()->selectedKey.store (sounds[(size_t) s].pad ? 0 : -1);
            mc.getLiveScenes().cenas[(size_t) s].transition = 0.0;
            ASSERT_EQ (mc.capturarCena (s), BelvarionLive::Resultado::Ok);
        }

        // A recall of a scene with SoundFonts ends once their loads have: it answers that it is loading.
        ASSERT_TRUE (settled());
        const auto recalled = mc.aplicarCena (0, 0, false);
        ASSERT_TRUE (recalled == BelvarionLive::Resultado::Ok || recalled == BelvarionLive::Resultado::Carregando) << (int) recalled;
        ASSERT_TRUE (pumpUntil ([&] { return mc.getLiveScenes().cenaAtiva == 0 && ! engine->isBusyLoading(); }, waitBoundMs));
        mc.beginOwnerTeardown();
    }

    /** The middle of a white key of the drawn keyboard: the screen row with the most white pixels runs along the
        white keys below the black ones. Empty while no such row shows. */
    std::optional<juce::Point<int>> whiteKeyOnScreen()
    {
        const auto screen = grabScreen();
        const auto white = [&screen] (int x, int y)
        {
            const auto c = screen.getPixelAt (x, y);
            return c.getRed() > 225 && c.getGreen() > 225 && c.getBlue() > 225;
        };

        int row = -1, most = 0, first = 0, last = 0;

        for (int y = 0; y < screen.getHeight(); ++y)
        {
            int count = 0, from = -1, to = -1;

            for (int x = 0; x < screen.getWidth(); ++x)
            {
                if (white (x, y))
                {
                    ++count;
                    from = from < 0 ? x : from;
                    to = x;
                }
            }

            if (count > most)
            {
                most = count;
                row = y;
                first = from;
                last = to;
            }
        }

        if (most < 300)
            return std::nullopt;

        int left = (first + last) / 2;

        while (left < last && ! white (left, row))
            ++left;

        int right = left;

        while (right < last && white (right, row))
            ++right;

        return juce::Point<int> ((left + right) / 2, row);
    }

    /** "callback_overruns=" of the last diagnostic line among `lines`, or of the last answer to the question
        `askCallbackOverruns` sends; 0 before the first. */
    int callbackOverruns (const juce::StringArray& lines)
    {
        for (int i = lines.size(); --i >= 0;)
            if (lines[i].startsWith ("DIAG:") || lines[i].startsWith ("QA_DIAG:"))
                return lines[i].fromFirstOccurrenceOf ("callback_overruns=", false, false).getIntValue();

        return 0;
    }

    /** "worst_block_load=" and "worst_block_causes=" of the last answer among `lines` to the question
        `askCallbackOverruns` sends: the worst of the workstation's blocks since the answer before and what it
        carried; a load of 0 before the first. */
    struct WorstBlock
    {
        float load = 0.0f;
        juce::StringArray causes;
    };

    WorstBlock worstBlock (const juce::StringArray& lines)
    {
        for (int i = lines.size(); --i >= 0;)
            if (lines[i].startsWith ("QA_DIAG:"))
            {
                auto field = [&] (const char* name)
                { return lines[i].fromFirstOccurrenceOf (name, false, false).upToFirstOccurrenceOf (" ", false, false); };

                return { field ("worst_block_load=").getFloatValue(), juce::StringArray::fromTokens (field ("worst_block_causes="), "+", "") };
            }

        return {};
    }

    /** Asks the workstation for its callback's overruns as they stand now (it answers SIGUSR2 with them before it
        says its windows have drawn); the answer lands among `lines`. */
    bool askCallbackOverruns (ControlsOnScreen& controls, const juce::StringArray& lines)
    {
        const auto answered = lines.size();

        if (! controls.waitUntilDrawn())
            return false;

        for (int i = answered; i < lines.size(); ++i)
            if (lines[i].startsWith ("QA_DIAG:"))
                return true;

        return false;
    }

    class SceneChangeEndToEnd : public PointerEndToEnd
    {
    protected:
        /** The frames of the server's blocks. */
        virtual int serverFrames() const { return 256; }

        void SetUp() override
        {
            emptyTheQaFolders();

            PointerEndToEnd::SetUp();

            if (IsSkipped() || HasFatalFailure())
                return;

            ASSERT_TRUE (jack.installed()) << "jackd (Debian package jackd2) is not installed";
            ASSERT_TRUE (jack.start (serverFrames(), true)) << "the JACK server did not come up";
        }

        void TearDown() override
        {
            PointerEndToEnd::TearDown();
            jack.stop();
            padFolder().deleteRecursively();
            quickSetupSoundFont().deleteFile();
        }

        /** Reads the workstation's lines into `lines` until a line with `text` comes that was not there before. */
        bool waitForNewLine (ChildRunner& app, juce::StringArray& lines, const juce::String& text, int timeoutMs)
        {
            const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

            for (juce::String line; juce::Time::getMillisecondCounter() < end;)
            {
                if (! app.readLine (line, (int) (end - juce::Time::getMillisecondCounter())))
                    return false;

                lines.add (line);

                if (line.contains (text))
                    return true;
            }

            return false;
        }

        /** Reads the lines the workstation writes in the next `timeoutMs` into `lines`. */
        static void readLinesFor (ChildRunner& app, juce::StringArray& lines, int timeoutMs)
        {
            const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

            for (juce::String line; juce::Time::getMillisecondCounter() < end;)
                if (app.readLine (line, (int) (end - juce::Time::getMillisecondCounter())))
                    lines.add (line);
        }

        /** Waits until JACK's clock has gone `duration` past `from`, reading the workstation's lines meanwhile. */
        static void listenUntil (ChildRunner& app, juce::StringArray& lines, jack_time_t from, jack_time_t duration)
        {
            while (JackOutputRecorder::now() < from + duration)
                readLinesFor (app, lines, 20);
        }

        struct PadHeard
        {
            float level = 0.0f, step = 0.0f;
        };

        /** The pad's steady level and its own largest step from one sample to the next, heard over `span` once it
            sounds (from 200 ms after); both 0 when it does not sound. */
        static PadHeard hearThePad (ChildRunner& app, juce::StringArray& lines, const JackOutputRecorder& recorder, jack_time_t span)
        {
            const auto from = JackOutputRecorder::now();

            if (! pumpUntil ([&] { return recorder.firstAbove (0.1f, from) != 0; }, waitBoundMs))
                return {};

            const auto steadyFrom = JackOutputRecorder::now() + 200 * ms;
            listenUntil (app, lines, steadyFrom, span);
            return { recorder.peakSince (steadyFrom), recorder.largestStepSince (steadyFrom) };
        }

        DummyJackServer jack;
    };

    class SceneChangeAtSixtyFourFrames : public SceneChangeEndToEnd
    {
    protected:
        int serverFrames() const override { return 64; }
    };
}

TEST_F (SceneChangeEndToEnd, AHeldOrganFallsSilentWithoutAClickAndThePadPlaysOnAcrossSceneChanges)
{
    writePadFolder();
    recordScenes();
    ASSERT_FALSE (HasFatalFailure());
    saveJackAudioSetup();

    ChildRunner app;
    juce::StringArray lines;
    ASSERT_TRUE (start (app, windowSize, lines)) << lines.joinIntoString ("\n");
    ControlsOnScreen controls (app, &lines);
    ASSERT_TRUE (controls.waitForLine ("LIVE: cena 1 aplicada")) << lines.joinIntoString ("\n");
    JackOutputRecorder recorder;
    ASSERT_TRUE (recorder.connect ("Belvarion", waitBoundMs)) << "the workstation's outputs did not show on the server";

    ASSERT_TRUE (controls.click ("Stage", "navStage"));
    std::optional<juce::Point<int>> key;
    ASSERT_TRUE (pumpUntil ([&] { return (key = whiteKeyOnScreen()).has_value(); }, waitBoundMs)) << "the drawn keyboard did not show";
    keepScreen ("scene-change-stage");

    // The organ: a key held, the other scene recalled; from the other scene again when the change was not judged.
    int onAir = 1;
    bool judged = false;

    for (int attempt = 0; attempt < 6 && ! judged; ++attempt)
    {
        const int next = onAir == 1 ? 2 : 1;
        SCOPED_TRACE ("scene " + juce::String (onAir) + " to " + juce::String (next));

        ASSERT_TRUE (RealPointer::moveTo (*key));
        const auto pressed = JackOutputRecorder::now();
        ASSERT_TRUE (RealPointer::press());
        ASSERT_TRUE (pumpUntil ([&] { return recorder.firstAbove (0.02f, pressed) != 0; }, waitBoundMs)) << "the held key does not sound";

        const auto heldFrom = JackOutputRecorder::now() + 100 * ms;
        ASSERT_TRUE (askCallbackOverruns (controls, lines)) << "no answer with the callback's overruns";
        const int overrunsBefore = callbackOverruns (lines);
        listenUntil (app, lines, heldFrom, 300 * ms);
        const auto changeAt = JackOutputRecorder::now();
        const float heldPeak = recorder.peakSince (heldFrom);
        const float heldStep = recorder.largestStepSince (heldFrom);

        ASSERT_TRUE (RealPointer::typeKey (juce::String (next).toRawUTF8()));
        ASSERT_TRUE (waitForNewLine (app, lines, "LIVE: cena " + juce::String (next) + " aplicada", waitBoundMs)) << lines.joinIntoString ("\n");
        const auto applied = JackOutputRecorder::now();
        listenUntil (app, lines, applied, 300 * ms);
        const float changeStep = recorder.largestStepSince (changeAt);
        const float afterPeak = recorder.peakSince (JackOutputRecorder::now() - 100 * ms);
        const bool serverFellBehind = recorder.cyclesOutOfStepBetween (heldFrom, JackOutputRecorder::now()) > 0;
        ASSERT_TRUE (RealPointer::release());

        // What the callback's overruns count now, the stretch over: the housekeeping's line would tell of them
        // only within the second after it.
        ASSERT_TRUE (askCallbackOverruns (controls, lines)) << "no answer with the callback's overruns";
        onAir = next;

        if (serverFellBehind && callbackOverruns (lines) == overrunsBefore)
            continue;

        judged = true;
        EXPECT_GT (heldPeak, 0.02f);
        EXPECT_LE (changeStep, 2.0f * heldStep) << "the organ stopped with a click: held peak " << heldPeak << ", its largest step "
                                                << heldStep << ", at the change " << changeStep;
        EXPECT_LT (afterPeak, 0.05f * heldPeak) << "the held note sounds on after the change";
    }

    EXPECT_TRUE (judged) << "the JACK server fell behind in every attempt";

    // The pad: back and forth between the scenes that keep it.
    ASSERT_TRUE (RealPointer::typeKey ("3"));
    ASSERT_TRUE (waitForNewLine (app, lines, "LIVE: cena 3 aplicada", waitBoundMs));
    const float padLevel = hearThePad (app, lines, recorder, 500 * ms).level;
    ASSERT_GT (padLevel, 0.1f) << "the pad does not sound";

    for (int scene : { 5, 3, 4, 3, 5, 4, 5, 3, 4, 3 })
    {
        SCOPED_TRACE ("to scene " + juce::String (scene));
        ASSERT_TRUE (askCallbackOverruns (controls, lines)) << "no answer with the callback's overruns";
        const int overrunsBefore = callbackOverruns (lines);
        const auto from = JackOutputRecorder::now();
        ASSERT_TRUE (RealPointer::typeKey (juce::String (scene).toRawUTF8()));
        ASSERT_TRUE (waitForNewLine (app, lines, "LIVE: cena " + juce::String (scene) + " aplicada", waitBoundMs));
        const auto applied = JackOutputRecorder::now();
        listenUntil (app, lines, applied, 300 * ms);
        const float quietest = recorder.quietestBlockBetween (from, JackOutputRecorder::now());

        // What the callback's overruns count now, the stretch over (see above).
        ASSERT_TRUE (askCallbackOverruns (controls, lines)) << "no answer with the callback's overruns";
        const bool droppedOut = quietest < 0.5f * padLevel;
        const bool callbackOverran = callbackOverruns (lines) > overrunsBefore;

        EXPECT_FALSE (droppedOut && callbackOverran)
            << "the pad dropped out (quietest block " << quietest << " of " << padLevel << ") and the workstation's audio callback overran";
        EXPECT_GT (recorder.peakSince (JackOutputRecorder::now() - 200 * ms), 0.5f * padLevel) << "the pad stopped";
    }

    quit (app);
}

// At 64 frames a block lasts 1.3 ms: whatever a recall leaves for the audio thread to release or clear (the
// outgoing scene's SoundFonts, its organ) shows as a block the callback could not finish, heard as a hole in the
// pad with a click at each end. Scene 1 is recalled again and again, each time from one of the other two.
TEST_F (SceneChangeAtSixtyFourFrames, RecallsInAndOutOfAQuickSetupSceneKeepThePadWhole)
{
    writePadFolder();
    ASSERT_TRUE (writeFourSoundGeneralMidiBank (quickSetupSoundFont()));
    recordScenes (quickSetupScenes);
    ASSERT_FALSE (HasFatalFailure());
    saveJackAudioSetup (64);

    ChildRunner app;
    juce::StringArray lines;
    ASSERT_TRUE (start (app, windowSize, lines)) << lines.joinIntoString ("\n");
    ControlsOnScreen controls (app, &lines);
    ASSERT_TRUE (controls.waitForLine ("LIVE: cena 1 aplicada")) << lines.joinIntoString ("\n");
    JackOutputRecorder recorder;
    ASSERT_TRUE (recorder.connect ("Belvarion", waitBoundMs)) << "the workstation's outputs did not show on the server";

    // The number keys go to the window once it has the keyboard's focus.
    ASSERT_TRUE (controls.click ("Stage", "navStage"));

    const auto pad = hearThePad (app, lines, recorder, 1000 * ms);
    const float padLevel = pad.level, padStep = pad.step;
    ASSERT_GT (padLevel, 0.1f) << "the pad does not sound";

    int judgedInto = 0, judgedOutOf = 0;

    for (int scene : { 2, 1, 3, 1, 2, 1, 3, 1, 2, 1, 3, 1, 2, 1, 3, 1, 2, 1, 3, 1, 2, 1, 3, 1 })
    {
        SCOPED_TRACE ("to scene " + juce::String (scene));
        ASSERT_TRUE (askCallbackOverruns (controls, lines)) << "no answer with the callback's overruns";
        const int overrunsBefore = callbackOverruns (lines);
        const auto from = JackOutputRecorder::now();
        ASSERT_TRUE (RealPointer::typeKey (juce::String (scene).toRawUTF8()));
        ASSERT_TRUE (waitForNewLine (app, lines, "LIVE: cena " + juce::String (scene) + " aplicada", waitBoundMs));
        listenUntil (app, lines, JackOutputRecorder::now(), 300 * ms);
        const auto until = JackOutputRecorder::now();
        const float quietest = recorder.quietestBlockBetween (from, until);
        const float step = recorder.largestStepSince (from);
        const bool serverFellBehind = recorder.cyclesOutOfStepBetween (from, until) > 0;

        // What the callback's overruns count now, the stretch over (see above), and the worst load of its blocks
        // over the stretch.
        ASSERT_TRUE (askCallbackOverruns (controls, lines)) << "no answer with the callback's overruns";
        const bool callbackOverran = callbackOverruns (lines) > overrunsBefore;
        const auto worst = worstBlock (lines);
        const float worstLoad = worst.load;
        // A block of 64 frames holds less than half a period of the pad's sine: its own peak falls to about half
        // the pad's level where it straddles a zero crossing.
        const bool hole = quietest < 0.25f * padLevel;
        const bool click = step > 2.0f * padStep;

        // In real time the server's cycles and its clients' go before anything else the machine runs: a block that
        // came silent where the cycles kept in step is the workstation's, and so is one where its callback overran
        // or took half a block or more (a callback that takes nearly all of a block leaves the cycle too little for
        // the rest of the graph, whether or not it counted an overrun); only a step across cycles out of step (the
        // recording client's own, late or missed) tells nothing. A silent block where the cycles came out of step
        // while every block of the workstation's took less than half its length is the machine's (a virtual
        // machine's processor taken away from it holds a real-time server up too). Without real-time rights any of
        // them may be held up: a hole or a click in a stretch where the cycles came out of step, without an
        // overrun of the workstation's callback, is the machine's. An overrun the pad did not suffer is no fault of
        // it. A worst block whose thread lost the processor without a switch ("interrupted": a virtual machine's
        // processor taken away, or interrupts) spent that time on what the machine ran, not on the workstation's
        // work. A thread put aside for another one is not taken as the machine's: the workstation's own helpers
        // run in real time too.
        const bool machineTookTheBlock = worst.causes.contains ("interrupted");
        const bool callbackTookTheCycle = (callbackOverran || worstLoad >= 0.5f) && ! machineTookTheBlock;

        if (serverFellBehind && (jack.inRealTime() ? ! (hole && callbackTookTheCycle) : ! callbackOverran))
            continue;

        ++(scene == 1 ? judgedInto : judgedOutOf);
        EXPECT_FALSE (hole) << "the pad dropped out: quietest block " << quietest << " of " << padLevel
                            << (callbackOverran ? ", and the workstation's audio callback overran" : "")
                            << "; its worst block took " << worstLoad << " of its length ("
                            << worst.causes.joinIntoString ("+") << ")";
        EXPECT_FALSE (click) << "the pad clicked: largest step " << step << ", its own " << padStep
                             << (callbackOverran ? ", and the workstation's audio callback overran" : "")
                             << "; its worst block took " << worstLoad << " of its length ("
                             << worst.causes.joinIntoString ("+") << ")";
    }

    // A recall that holds the server up itself (a load that takes every core from a server without real-time rights)
    // makes it fall behind at every recall of its kind.
    EXPECT_GT (judgedInto, 0) << "the JACK server fell behind at every recall into the quick setup's scene";
    EXPECT_GT (judgedOutOf, 0) << "the JACK server fell behind at every recall out of the quick setup's scene";
    quit (app);
}

} // namespace sceneChangeEndToEnd
