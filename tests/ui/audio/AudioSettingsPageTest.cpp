// The "Áudio e MIDI" page over the fake device: opening and closing (Escape, a press outside the panel, the close
// and done buttons, always posted to the owner), the layout thresholds, the restart with its 600 ms restoration,
// the input list and its choice, the guarded selector's test button and buffer buttons, the toggles, the dialog
// line, and a page whose owner is gone.

#include "tests/support/TestEnvironment.h"
#include "tests/support/Text.h"
#include "tests/ui/audio/PageTestSupport.h"
#include "tests/ui/look/WidgetTestSupport.h"

using namespace belvarion::test;
using namespace belvarion::test::audiopage;
using belvarion::audiopage::BelvarionAudioUI::protectedTestId;

namespace
{
    juce::MouseEvent pressAt (juce::Component& c, juce::Point<int> at)
    {
        const auto now = juce::Time::getCurrentTime();
        return { juce::Desktop::getInstance().getMainMouseSource(), at.toFloat(), juce::ModifierKeys::leftButtonModifier,
                 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, now, at.toFloat(), now, 1, false };
    }

    /** The page's refresh, and what it posts. */
    void refreshPage (AudioSettingsHolder& page)
    {
        page.timerCallback();
        pumpPosted();
    }

    /** The combo a label with this text is attached to, under `root`; null when none. */
    juce::ComboBox* comboLabelled (juce::Component& root, const juce::String& labelText)
    {
        for (auto* child : root.getChildren())
        {
            if (auto* label = dynamic_cast<juce::Label*> (child); label != nullptr && label->getText() == labelText)
                if (auto* combo = dynamic_cast<juce::ComboBox*> (label->getAttachedComponent()))
                    return combo;

            if (auto* found = comboLabelled (*child, labelText))
                return found;
        }

        return nullptr;
    }

    juce::StringArray entriesOf (const juce::ComboBox* combo)
    {
        juce::StringArray entries;

        for (int i = 0; combo != nullptr && i < combo->getNumItems(); ++i)
            entries.add (combo->getItemText (i));

        return entries;
    }

    /** What the framework's selector on the page shows: the driver box and its entries, the output box (found by the
        page's word for it, "Placa de som:") and its entries, the rate and the buffer (empty and 0 while their boxes are
        not there). */
    juce::String selectorShows (juce::Component& selector)
    {
        auto* driver = comboLabelled (selector, "Driver:");
        auto* output = comboLabelled (selector, utf8 ("Placa de som:"));
        auto* rate = comboLabelled (selector, TRANS ("Sample rate:"));
        auto* buffer = belvarion::audiopage::BelvarionAudioUI::findBufferSizeCombo (selector);

        return "driver=" + (driver != nullptr ? driver->getText() + " of " + entriesOf (driver).joinIntoString ("/") : "(no box)")
               + " output=" + (output != nullptr ? output->getText() + " of " + entriesOf (output).joinIntoString ("/") : "(no box)")
               + " rate=" + (rate != nullptr ? rate->getText() : juce::String ("-"))
               + " buffer=" + juce::String (buffer != nullptr ? buffer->getSelectedId() : 0);
    }

    juce::TextButton* protectedTestButton (juce::Component& root)
    {
        if (auto* b = dynamic_cast<juce::TextButton*> (&root); b != nullptr && b->getComponentID() == protectedTestId)
            return b;

        for (auto* child : root.getChildren())
            if (auto* found = protectedTestButton (*child))
                return found;

        return nullptr;
    }
}

TEST (AudioSettingsPage, OpeningMarksThePageOpenAndClosingSavesTheSetup)
{
    PageRig rig;
    auto page = rig.open();
    EXPECT_TRUE (rig.host.pageOpen);
    EXPECT_EQ (rig.host.inputSwitch.getParentComponent(), page.get());
    EXPECT_EQ (rig.host.inputSwitch.getButtonText(), "Usar entrada de áudio");
    EXPECT_TRUE (page->getWantsKeyboardFocus());
    EXPECT_EQ (page->getTitle(), utf8 ("Áudio e MIDI"));
    EXPECT_EQ (page->getCloseButton().getComponentID(), "timbrePickerClose");

    page.reset();
    EXPECT_FALSE (rig.host.pageOpen);
    EXPECT_EQ (rig.host.saves, 1);
    EXPECT_EQ (rig.host.inputSwitch.getParentComponent(), nullptr);
    EXPECT_EQ (rig.host.inputSwitch.getButtonText(), utf8 ("Entrada de áudio (guitarra/mic)"));
}

TEST (AudioSettingsPage, EscapeAPressOutsideAndTheButtonsCloseThroughTheOwner)
{
    PageRig rig;
    auto page = rig.open();
    const auto panel = page->getPanelArea();

    EXPECT_FALSE (page->keyPressed (juce::KeyPress ('a')));
    EXPECT_TRUE (page->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_EQ (rig.host.closes, 0) << "never inside its own handler";
    pumpMessages (40);
    EXPECT_EQ (rig.host.closes, 1);

    page->mouseDown (pressAt (*page, panel.getCentre()));
    pumpMessages (40);
    EXPECT_EQ (rig.host.closes, 1) << "a press inside the panel";

    page->mouseDown (pressAt (*page, { panel.getX() - 5, panel.getY() + 10 }));
    pumpMessages (40);
    EXPECT_EQ (rig.host.closes, 2);

    page->getDoneButton().triggerClick();
    pumpMessages (40);
    EXPECT_EQ (rig.host.closes, 3);
    EXPECT_EQ (page->getDoneButton().getButtonText(), "Concluir");
}

TEST (AudioSettingsPage, LayoutThresholds)
{
    PageRig rig;
    auto page = rig.open (1020, 650);

    EXPECT_EQ (page->getPanelArea(), juce::Rectangle<int> (20, 16, 980, 618));
    const auto& cards = page->getCardAreas();
    EXPECT_EQ (cards[0].getWidth(), 337);
    EXPECT_EQ (cards[1].getWidth(), 323);
    EXPECT_EQ (cards[2].getWidth(), 240);
    EXPECT_EQ (cards[1].getX(), cards[0].getRight() + 16);
    EXPECT_EQ (cards[0].getY(), 16 + 84 + 20);
    EXPECT_EQ (page->getStatusChipArea(), juce::Rectangle<int> (20 + 980 - 60 - 184, 16 + 26, 168, 32));
    EXPECT_EQ (page->getFooterArea(), juce::Rectangle<int> (20, 16 + 618 - 68, 980, 68));
    EXPECT_EQ (page->getDoneButton().getBounds(), juce::Rectangle<int> (20 + 980 - 144, 16 + 618 - 68 + 14, 120, 40));
    EXPECT_EQ (page->getRestartButton().getBounds(), juce::Rectangle<int> (20 + 980 - 156 - 176, 16 + 618 - 68 + 14, 176, 40));
    EXPECT_TRUE (page->getInputLevelBar().isVisible());
    EXPECT_EQ (page->getInputLevelBar().getHeight(), 8);
    EXPECT_FALSE (page->getPaintedTexts().empty());
    EXPECT_TRUE (cards[0].contains (page->getSelectorViewport().getBounds()));
    EXPECT_TRUE (cards[1].contains (page->getMidiViewport().getBounds()));
    EXPECT_TRUE (cards[2].contains (page->getInputCombo().getBounds()));
    EXPECT_EQ (page->getLaunchkeyToggle().getButtonText(), utf8 ("Launchkey automático"));
    EXPECT_EQ (page->getKeyResponseLabel().getText(), "Resposta das teclas");

    // One pixel narrower: one column, no cards, no painted texts, no input meter.
    page->setSize (979, 650);
    for (auto& card : page->getCardAreas())
        EXPECT_TRUE (card.isEmpty());

    EXPECT_TRUE (page->getPaintedTexts().empty());
    EXPECT_FALSE (page->getInputLevelBar().isVisible());
    EXPECT_EQ (page->getMidiViewport().getHeight(), 44) << "one row reserved even without keyboards";
    EXPECT_EQ (page->getSelector().getWidth(), page->getSelectorViewport().getWidth() - 10);

    page->setSize (980, 650);
    EXPECT_FALSE (page->getCardAreas()[0].isEmpty());

    page->setSize (659, 500);
    EXPECT_TRUE (page->getStatusChipArea().isEmpty());
    page->setSize (660, 500);
    EXPECT_FALSE (page->getStatusChipArea().isEmpty());

    // Very small: the panel keeps 320 × 360 and reaches past the page's edges.
    page->setSize (300, 300);
    EXPECT_EQ (page->getPanelArea(), juce::Rectangle<int> (-10, -30, 320, 360));
}

TEST (AudioSettingsPage, TheRestartIsPostedAndItsButtonComesBackAfter600Ms)
{
    PageRig rig;
    auto page = rig.open();
    auto& restart = page->getRestartButton();
    const auto usual = restart.getButtonText();
    EXPECT_EQ (usual, utf8 ("↻ Reiniciar áudio"));

    restart.triggerClick();
    pumpUntil ([&] { return rig.host.restarts > 0; }, waitBoundMs);
    EXPECT_EQ (rig.host.restarts, 1);
    EXPECT_FALSE (restart.isEnabled());
    EXPECT_EQ (restart.getButtonText(), "...");

    pumpMessages (300);
    EXPECT_FALSE (restart.isEnabled()) << "still within the 600 ms";
    ASSERT_TRUE (pumpUntil ([&] { return restart.isEnabled(); }, waitBoundMs));
    EXPECT_EQ (restart.getButtonText(), usual);

    // Closing the page before the posted restart runs cancels it; the restoration finds no page.
    page->getRestartButton().onClick();
    EXPECT_FALSE (page->getRestartButton().isEnabled());
    page.reset();
    pumpMessages (800);
    EXPECT_EQ (rig.host.restarts, 1);
}

TEST (AudioSettingsPage, TheInputListFollowsTheDriverAndTheSwitch)
{
    FakeDeviceSpec a = PageRig::spec48k();
    FakeDeviceSpec b = PageRig::spec48k();
    b.name = "Interface USB";
    PageRig rig ({ a, b });
    auto page = rig.open();
    auto& combo = page->getInputCombo();

    EXPECT_EQ (page->getInputDeviceNames(), juce::StringArray ({ "Placa Teste", "Interface USB" }));
    EXPECT_FALSE (combo.isEnabled()) << "the input switch is off";
    EXPECT_EQ (combo.getTooltip(), utf8 ("A entrada da placa onde estão o microfone ou a guitarra"));

    rig.audio.authorised = true;
    rig.host.inputSwitch.setToggleState (true, juce::dontSendNotification);
    page->syncDesktopCards();
    EXPECT_TRUE (combo.isEnabled());

    rig.audio.log.clear();
    combo.setSelectedId (2, juce::sendNotificationSync);
    EXPECT_TRUE (rig.audio.log.has ("AUDIO_INPUT device=\"Interface USB\"")) << rig.audio.log.all().joinIntoString ("\n");
    EXPECT_EQ (rig.audio.manager->getAudioDeviceSetup().inputDeviceName, "Interface USB");

    // Choosing the input in use changes nothing and writes nothing.
    rig.audio.log.clear();
    combo.setSelectedId (0, juce::dontSendNotification);
    combo.setSelectedId (2, juce::sendNotificationSync);
    EXPECT_EQ (rig.audio.log.count ("AUDIO_INPUT"), 0);
}

TEST (AudioSettingsPage, TheSelectorsTestButtonPlaysTheProtectedToneAndTheBufferButtonsCoverItsCombo)
{
    PageRig rig;
    auto page = rig.open();
    auto& selector = page->getSelector();

    auto* test = protectedTestButton (selector);
    ASSERT_NE (test, nullptr) << "the framework's test button is bound";
    EXPECT_EQ (belvarion::audiopage::BelvarionAudioUI::bindOutputTest (selector, [] {}), 1);
    EXPECT_EQ (belvarion::audiopage::BelvarionAudioUI::bindOutputTest (selector, [&rig] { rig.host.startOutputTestTone(); }), 1);
    test->triggerClick();
    pumpMessages (20);
    EXPECT_EQ (rig.host.testTones, 1);

    // The buffer combo is hidden under the quick buttons, which mirror it.
    auto* combo = belvarion::audiopage::BelvarionAudioUI::findBufferSizeCombo (selector);
    ASSERT_NE (combo, nullptr);
    EXPECT_EQ (combo->getAlpha(), 0.0f);
    auto& buttons = page->getBufferButtons();
    EXPECT_TRUE (buttons.isVisible());
    EXPECT_EQ (buttons.getParentComponent(), &selector);
    EXPECT_EQ (buttons.getBounds(), selector.getLocalArea (combo->getParentComponent(), combo->getBounds()));
    EXPECT_EQ (buttons.driverCombo.getComponent(), combo);
    EXPECT_TRUE (buttons.sizeButtons[2].getToggleState()) << "256 at 48 kHz";
    EXPECT_FALSE (buttons.sizeButtons[0].isEnabled()) << "the driver offers no 64";
    EXPECT_EQ (buttons.moreButton.getButtonText(), utf8 ("5,3 ms ▾"));

    // A quick button applies the size to the device through the framework's combo.
    buttons.sizeButtons[3].triggerClick();
    pumpMessages (40);
    EXPECT_EQ (rig.audio.device()->getCurrentBufferSizeSamples(), 512);

    // The device changes under the page: the framework builds new controls; a refresh binds and covers them again.
    auto setup = rig.audio.manager->getAudioDeviceSetup();
    setup.bufferSize = 1024;
    rig.audio.manager->setAudioDeviceSetup (setup, true);
    pumpMessages (40);
    page->timerCallback();
    test = protectedTestButton (selector);
    ASSERT_NE (test, nullptr);
    test->triggerClick();
    pumpMessages (20);
    EXPECT_EQ (rig.host.testTones, 2);
    EXPECT_EQ (buttons.moreButton.getButtonText(), utf8 ("1024 · 21,3 ms ▾"));

    // The framework's labels carry the page's words.
    juce::StringArray labels;
    std::function<void (juce::Component&)> collect = [&] (juce::Component& c)
    {
        if (auto* l = dynamic_cast<juce::Label*> (&c))
            labels.add (l->getText());

        for (auto* child : c.getChildren())
            collect (*child);
    };
    collect (selector);
    EXPECT_TRUE (labels.contains ("Buffer:")) << labels.joinIntoString ("|");
    EXPECT_TRUE (labels.contains ("Driver:") || ! labels.contains (TRANS ("Audio device type:"))) << labels.joinIntoString ("|");
}

TEST (AudioSettingsPage, TheTogglesShowWhatTheHostAndTheEngineHold)
{
    PageRig rig;

    {
        rig.host.launchkey = false;
        auto page = rig.open();
        EXPECT_FALSE (page->getLaunchkeyToggle().getToggleState());
        EXPECT_EQ (page->getKeyResponseCombo().getText(), utf8 ("Solmea Live não carregado"));
        EXPECT_FALSE (page->getKeyResponseCombo().isEnabled());
        EXPECT_FALSE (page->getEditCurveButton().isEnabled());
        page->getInvertSustainToggle().triggerClick();
        pumpMessages (20);
        page->getLaunchkeyToggle().triggerClick();
        pumpMessages (20);
        EXPECT_TRUE (rig.host.launchkey);
    }

    auto engine = std::make_unique<VedizurProcessor>();
    engine->pedinv->setValueNotifyingHost (1.0f);
    rig.host.engine = engine.get();

    {
        auto page = rig.open();
        EXPECT_TRUE (page->getLaunchkeyToggle().getToggleState()) << "reopened, it shows what the host holds";
        EXPECT_TRUE (page->getInvertSustainToggle().getToggleState());
        EXPECT_TRUE (page->getKeyResponseCombo().isEnabled());
        EXPECT_GE (page->getKeyResponseCombo().getNumItems(), 6);
        EXPECT_TRUE (page->getEditCurveButton().isEnabled());

        page->getInvertSustainToggle().triggerClick();
        pumpMessages (20);
        EXPECT_FALSE (engine->pedinv->get());

        // Without a linked curve editor the button opens nothing; with one, it covers the panel until it closes.
        page->getEditCurveButton().triggerClick();
        pumpMessages (20);
        EXPECT_EQ (page->getCurvePanel(), nullptr);
        rig.host.curveEditorLinked = true;
        page->getEditCurveButton().triggerClick();
        pumpMessages (20);
        ASSERT_NE (page->getCurvePanel(), nullptr);
        EXPECT_EQ (page->getCurvePanel()->getBounds(), page->getPanelArea());
        rig.host.curveClose();
        EXPECT_NE (page->getCurvePanel(), nullptr) << "deleted on a later turn";
        pumpMessages (20);
        EXPECT_EQ (page->getCurvePanel(), nullptr);
    }

    rig.host.engine = nullptr;
}

TEST (AudioSettingsPage, TheDialogLineIsWrittenOnlyWhenTheSetupChanges)
{
    PageRig rig;
    auto page = rig.open();
    rig.audio.log.clear();

    for (int tick = 0; tick < 20; ++tick)
        page->timerCallback();

    EXPECT_EQ (rig.audio.log.count ("AUDIO_DIALOG"), 1);
    auto setup = rig.audio.manager->getAudioDeviceSetup();
    setup.bufferSize = 128;
    rig.audio.manager->setAudioDeviceSetup (setup, true);
    page->timerCallback();
    page->timerCallback();
    EXPECT_EQ (rig.audio.log.count ("AUDIO_DIALOG"), 2);
    EXPECT_TRUE (page->isDeviceOpen());

    rig.audio.manager->closeAudioDevice();
    page->timerCallback();
    EXPECT_FALSE (page->isDeviceOpen());
    EXPECT_TRUE (rig.audio.log.all()[rig.audio.log.all().size() - 1].endsWith ("open=NO"));
}

TEST (AudioSettingsPage, APageWhoseOwnerIsGoneDoesNothing)
{
    PageRig rig;
    auto owner = std::make_unique<juce::Component>();
    auto page = std::make_unique<AudioSettingsHolder> (*owner, rig.host);
    page->setSize (1020, 650);
    owner.reset();
    rig.audio.log.clear();

    page->timerCallback();
    page->getRestartButton().triggerClick();
    page->getCloseButton().triggerClick();
    pumpMessages (700);
    EXPECT_EQ (rig.audio.log.count ("AUDIO_DIALOG"), 0);
    EXPECT_EQ (rig.host.restarts, 0);
    EXPECT_EQ (rig.host.closes, 0);

    const int savesBefore = rig.host.saves;
    page.reset();
    EXPECT_EQ (rig.host.saves, savesBefore) << "no host to tell";
    EXPECT_TRUE (rig.host.pageOpen);
    rig.host.pageOpen = false;
}

TEST (AudioSettingsPage, PaintedOnScreenTheChipTheCardsAndTheDimmedWindow)
{
    PageRig rig;
    auto page = rig.open();
    belvarion::test::look::OnScreen screen (*page, 1020, 650);
    pumpMessages (100);
    const auto image = page->createComponentSnapshot (page->getLocalBounds(), true, 1.0f);
    belvarion::test::look::keepPicture (image, "audio-page-1020x650");

    using belvarion::test::look::shareNear;
    const auto panel = page->getPanelArea();
    EXPECT_GT (shareNear (image, { panel.getX() + 30, panel.getY() + 72, 200, 6 }, juce::Colour (0xff14141au), 6), 0.9f) << "the panel";
    EXPECT_GT (shareNear (image, { 2, 2, 14, 200 }, juce::Colours::black, 8), 0.9f) << "the dimmed margin";
    const auto chip = page->getStatusChipArea();
    EXPECT_GT (shareNear (image, chip, juce::Colour (0xff3ddc84u), 40), 0.01f) << "green: a device is open";

    for (auto& card : page->getCardAreas())
        EXPECT_GT (shareNear (image, { card.getX() + 60, card.getBottom() - 14, card.getWidth() - 120, 6 }, juce::Colour (0xff0d0d11u), 6), 0.8f);
}

// A restart that finds nothing to open says so on the page itself, which covers the window: the chip says "Falha de
// áudio" and the failure stands beside the restart button in both layouts. An output offered later is said in the
// failure's place, whole, with the restart that opens it; that restart takes both back.
TEST (AudioSettingsPage, ARestartThatFailsSaysWhyOnThePageAnOutputOfferedLaterIsSaidInItsPlaceAndTheRestartOpensIt)
{
    for (const auto& [width, height] : { std::pair { 1020, 650 }, std::pair { 960, 600 } })
    {
        SCOPED_TRACE (juce::String (width) + "x" + juce::String (height));
        PageRig rig (std::vector<FakeDeviceSpec> {});
        rig.host.deviceSide = rig.audio.host.get();
        rig.host.deviceOwner = &rig.audio.owner;
        auto page = rig.open (width, height);
        belvarion::test::look::OnScreen screen (*page, width, height);
        ASSERT_EQ (rig.audio.device(), nullptr);
        EXPECT_EQ (page->statusChipText(), utf8 ("Sem áudio"));
        EXPECT_TRUE (page->getFailureText().isEmpty());

        const auto hint = page->getFooterHintArea();
        ASSERT_FALSE (hint.isEmpty());
        EXPECT_LE (hint.getRight(), page->getRestartButton().getX()) << "beside the restart button";
        const juce::Colour amber (0xffffb648u);
        auto amberInHint = [&]
        {
            const auto image = page->createComponentSnapshot (page->getLocalBounds(), true, 1.0f);
            return belvarion::test::look::shareNear (image, hint, amber, 40);
        };
        EXPECT_EQ (amberInHint(), 0.0f);

        page->getRestartButton().triggerClick();
        ASSERT_TRUE (pumpUntil ([&] { return rig.host.restarts > 0; }, waitBoundMs));
        const auto failure = utf8 ("A interface não foi reaberta. Confira a conexão e a saída escolhida.");
        EXPECT_EQ (page->getFailureText(), failure) << "shown at once, not at the next refresh";
        EXPECT_EQ (page->statusChipText(), utf8 ("Falha de áudio"));
        pumpMessages (50);
        EXPECT_GT (amberInHint(), 0.005f) << "the failure is drawn";
        EXPECT_LE (juce::Font (13.0f).getStringWidthFloat (failure), 2.0f * (float) hint.getWidth()) << "whole in two lines";
        belvarion::test::look::keepPicture (page->createComponentSnapshot (page->getLocalBounds(), true, 1.0f),
                                            "audio-page-restart-failed-" + juce::String (width) + "x" + juce::String (height));

        // An output is offered now: the page says so, and that the restart opens it, in the failure's place.
        ASSERT_TRUE (pumpUntil ([&] { return page->getRestartButton().isEnabled(); }, waitBoundMs));
        rig.audio.world.setDevices ({ PageRig::spec48k() });
        const auto offer = utf8 ("Saída de áudio disponível: \"Placa Teste\" (Fake). Toque em Reiniciar áudio para abri-la.");
        EXPECT_TRUE (pumpUntil ([&] { return page->getOfferText() == offer; }, waitBoundMs)) << page->getOfferText();
        EXPECT_EQ (rig.audio.device(), nullptr) << "offered, not opened under the player's hand";
        pumpMessages (50);
        EXPECT_GT (amberInHint(), 0.005f) << "the offer is drawn";
        EXPECT_LE (juce::Font (13.0f).getStringWidthFloat (offer), 2.0f * (float) hint.getWidth()) << "whole in two lines";
        belvarion::test::look::keepPicture (page->createComponentSnapshot (page->getLocalBounds(), true, 1.0f),
                                            "audio-page-output-offered-" + juce::String (width) + "x" + juce::String (height));

        // The restart opens it.
        page->getRestartButton().triggerClick();
        ASSERT_TRUE (pumpUntil ([&] { return rig.host.restarts > 1; }, waitBoundMs));
        ASSERT_NE (rig.audio.device(), nullptr);
        EXPECT_TRUE (page->getFailureText().isEmpty());
        EXPECT_TRUE (page->getOfferText().isEmpty());
        EXPECT_EQ (page->statusChipText(), "Pronto para tocar");
        pumpMessages (50);
        EXPECT_EQ (amberInHint(), 0.0f);
    }
}

// Open through everything that happens to the device: the page's driver box, output box, rate, buffer and chip say
// what the device manager holds after each step, those the device manager tells at once (in the page's words, not
// the framework's), those it does not tell by the page's next refresh. A first start with nothing offered shows the
// driver the device manager lists through, a server found later while the page is open is not opened for the
// player but offered, with the restart that opens it, and a server that goes away leaves no device on the page, nor
// entries it no longer offers.
TEST (AudioSettingsPage, WhileOpenItShowsTheDeviceAsTheDeviceManagerHoldsIt)
{
    FakeDeviceSpec server = PageRig::spec48k();
    server.name = "system";
    server.onlyOnType = "Servidor";
    PageRig rig ({}, { "Placas", "Servidor" }, { "Placas" });
    auto page = rig.open();
    auto& world = rig.audio.world;
    auto& watch = *rig.audio.host;
    const auto none = "<< " + TRANS ("none") + " >>";

    const struct Step
    {
        const char* what;
        std::function<void()> act;
        /** The device manager tells of it: the page shows it without its refresh. */
        bool told;
        juce::String shows, chip;
        /** The output the footer says the restart opens; empty when it says none. */
        juce::String offered = {};
    } steps[] = {
        { "a first start with nothing offered", [] {}, true,
          "driver=Placas of Placas/Servidor output=" + none + " of " + none + " rate=- buffer=0", utf8 ("Sem áudio") },
        { "a server starts: the watch finds it and, the page being open, does not open it", [&]
          {
              world.setDevices ({ server });
              watch.watchDevice (0);
          }, true, "driver=Placas of Placas/Servidor output=" + none + " of " + none + " rate=- buffer=0", utf8 ("Sem áudio"),
          utf8 ("Saída de áudio disponível: \"system\" (Servidor). Toque em Reiniciar áudio para abri-la.") },
        { "the restart opens the server's output", [&]
          {
              page->getRestartButton().triggerClick();
              ASSERT_TRUE (pumpUntil ([&] { return rig.host.restarts == 1; }, waitBoundMs));
          }, true, "driver=Servidor of Placas/Servidor output=system of system/" + none + " rate=48000 Hz buffer=256", "Pronto para tocar" },
        { "the server goes away: its device stops, and the watch closes it", [&]
          {
              world.setDevices ({});
              world.openDevice()->close();
              pumpPosted();
              watch.watchDevice (0);
          }, false, "driver=Servidor of Placas/Servidor output=" + none + " of " + none + " rate=- buffer=0", utf8 ("Falha de áudio") },
        { "the watch looks for it again, in vain", [&] { watch.watchDevice (0); }, false,
          "driver=Servidor of Placas/Servidor output=" + none + " of " + none + " rate=- buffer=0", utf8 ("Falha de áudio") },
        { "the server comes back: the watch opens it again", [&]
          {
              world.setDevices ({ server });
              watch.watchDevice (0);
          }, true, "driver=Servidor of Placas/Servidor output=system of system/" + none + " rate=48000 Hz buffer=256", "Pronto para tocar" },
    };

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.what);
        step.act();
        pumpPosted();

        if (! step.told)
            refreshPage (*page);

        EXPECT_EQ (selectorShows (page->getSelector()), step.shows);
        EXPECT_EQ (page->statusChipText(), step.chip);
        EXPECT_EQ (page->getOfferText(), step.offered);
        EXPECT_EQ (page->isDeviceOpen(), rig.audio.device() != nullptr);

        if (auto* device = rig.audio.device())
        {
            auto& buttons = page->getBufferButtons();
            EXPECT_TRUE (buttons.isVisible());
            EXPECT_TRUE (buttons.sizeButtons[2].getToggleState()) << "256, the device's buffer";
            EXPECT_EQ (device->getCurrentSampleRate(), 48000.0);
        }
        else
        {
            EXPECT_FALSE (page->getBufferButtons().isVisible()) << "no buffer to choose without a device";
        }
    }
}

// The refresh that rebuilds the selector after a change nobody told waits while the player has one of the page's
// lists open, and the input list keeps the entries it shows; once the list closes the page shows the change.
TEST (AudioSettingsPage, AListThePlayerHasOpenStaysAsItIsUntilItCloses)
{
    FakeDeviceSpec usb = PageRig::spec48k();
    usb.name = "Interface USB";

    const struct Case
    {
        const char* what;
        std::function<juce::ComboBox* (AudioSettingsHolder&)> open;
        /** The change: a device that stops and is closed by the watch, else a second device plugged in. */
        bool deviceCloses;
    } cases[] = {
        { "the output list", [] (AudioSettingsHolder& p)
          {
              auto* combo = comboLabelled (p.getSelector(), utf8 ("Placa de som:"));
              combo->showPopup();
              return combo;
          }, true },
        { "the rate list", [] (AudioSettingsHolder& p)
          {
              auto* combo = comboLabelled (p.getSelector(), TRANS ("Sample rate:"));
              combo->showPopup();
              return combo;
          }, true },
        { "the driver's buffer list, opened from its button", [] (AudioSettingsHolder& p)
          {
              p.getBufferButtons().moreButton.triggerClick();
              pumpPosted();
              return p.getBufferButtons().driverCombo.getComponent();
          }, true },
        { "the input list", [] (AudioSettingsHolder& p)
          {
              p.getInputCombo().showPopup();
              return &p.getInputCombo();
          }, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        PageRig rig ({ PageRig::spec48k() }, { "Fake" }, { "*" });

        // The input list takes a choice only while input is on (and then a stopped device is reopened with its
        // input, which the closing cases leave out).
        if (! c.deviceCloses)
        {
            rig.audio.authorised = true;
            rig.host.inputSwitch.setToggleState (true, juce::dontSendNotification);
        }

        auto page = rig.open();
        belvarion::test::look::OnScreen screen (*page, 1020, 650);
        page->grabKeyboardFocus();   // as the window does when it opens the page; an open list needs the focus in the program
        pumpPending();

        juce::Component::SafePointer<juce::ComboBox> list (c.open (*page));
        ASSERT_NE (list.getComponent(), nullptr);
        ASSERT_TRUE (list->isPopupActive());
        const auto entries = entriesOf (list);
        auto* selector = &page->getSelector();

        if (c.deviceCloses)
        {
            rig.audio.world.openDevice()->close();
            pumpPosted();
            rig.audio.host->watchDevice (0);
        }
        else
        {
            rig.audio.world.setDevices ({ PageRig::spec48k(), usb });
        }

        pumpPosted();
        refreshPage (*page);

        ASSERT_NE (list.getComponent(), nullptr) << "the open list is still there";
        EXPECT_TRUE (list->isPopupActive());
        EXPECT_EQ (entriesOf (list), entries);
        EXPECT_EQ (&page->getSelector(), selector);

        list->hidePopup();
        refreshPage (*page);

        if (c.deviceCloses)
        {
            EXPECT_EQ (rig.audio.device(), nullptr);
            EXPECT_EQ (selectorShows (page->getSelector()),
                       "driver=(no box) output=<< " + TRANS ("none") + " >> of Placa Teste/<< " + TRANS ("none") + " >> rate=- buffer=0");
        }
        else
        {
            EXPECT_EQ (page->getInputDeviceNames(), juce::StringArray ({ "Placa Teste", "Interface USB" }));
            EXPECT_EQ (entriesOf (&page->getInputCombo()), page->getInputDeviceNames());
        }
    }
}

// Focus in the selector when the refresh rebuilds it comes back to the page (which closes on Escape); focus anywhere
// else stays where the player put it.
TEST (AudioSettingsPage, ARebuildOfTheSelectorLeavesThePlayersFocusWhereItCanStay)
{
    const struct Case
    {
        const char* what;
        std::function<juce::Component* (AudioSettingsHolder&)> focused;
        bool focusInSelector;
    } cases[] = {
        { "the output box", [] (AudioSettingsHolder& p) -> juce::Component* { return comboLabelled (p.getSelector(), utf8 ("Placa de som:")); }, true },
        { "the done button", [] (AudioSettingsHolder& p) -> juce::Component* { return &p.getDoneButton(); }, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        PageRig rig ({ PageRig::spec48k() }, { "Fake" }, { "*" });
        auto page = rig.open();
        belvarion::test::look::OnScreen screen (*page, 1020, 650);
        pumpPending();

        auto* focused = c.focused (*page);
        ASSERT_NE (focused, nullptr);

        // The new window's first focus-in hands the keys to the page itself, and it can come after a first grab on
        // a loaded machine: the grab is made again until the keys stay through a round of the window's events.
        ASSERT_TRUE (pumpUntil ([&] { focused->grabKeyboardFocus(); pumpPending(); return focused->hasKeyboardFocus (false); },
                                waitBoundMs));

        rig.audio.world.openDevice()->close();
        pumpPosted();
        rig.audio.host->watchDevice (0);
        refreshPage (*page);
        ASSERT_EQ (comboLabelled (page->getSelector(), TRANS ("Sample rate:")), nullptr) << "the selector shows no device";

        if (c.focusInSelector)
            EXPECT_TRUE (page->hasKeyboardFocus (false));
        else
            EXPECT_TRUE (focused->hasKeyboardFocus (false));
    }
}
