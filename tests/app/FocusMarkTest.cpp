// The ring of the keys on every kind of control the program's window lets Tab reach: the rail's and the header's
// navigation entries (each window size draws them in its own family), the looks' push buttons, switches, sliders,
// boxes and fields, the skin's roles, the buttons and cards that draw themselves, and the pages, lists and scrolled
// views that draw nothing of the kind, whose ring the window gives them when Tab reaches them and not after a press.
// Each control stands in a window of its own on a private X server, painted with the keys and without them.

#include "app/TabStopRing.h"
#include "tests/app/FocusRing.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/Xvfb.h"
#include "tests/ui/look/KeptPicture.h"
#include "ui/audio/AudioMidiButton.h"
#include "ui/audio/SymbolTextButton.h"
#include "ui/look/RoroVazuRozUder.h"
#include "ui/look/SolmeaLiveSkin.h"
#include "ui/look/TransposeKnobLookAndFeel.h"
#include "ui/nordeditor/programmemory/NordProgramMemoryPanel.h"
#include "ui/plugins/PluginCards.h"

#include <gtest/gtest.h>

using namespace belvarion::test;
using namespace belvarion::test::app;

namespace focusMark
{

namespace
{
    using belvarion::audiopage::AudioMidiButton;

    enum class Family { shell, controls, classic };

    /** A window standing in for the main window: the control's family, the control, a button the keys go to when
        the control gives them up, and the window's ring of the keys. */
    struct Host : juce::Component
    {
        Host (Family family, std::unique_ptr<juce::Component> c, juce::Point<int> size) : control (std::move (c))
        {
            if (family == Family::shell)
                getProperties().set ("solmeaDesktopShell", true);
            else if (family == Family::classic)
                getProperties().set ("solmeaDesktopShell", false);

            elsewhere.setButtonText ("Outro");
            addAndMakeVisible (elsewhere);
            addAndMakeVisible (*control);
            setBounds (60, 60, size.x + 40, size.y + 70);
            control->setBounds (20, 20, size.x, size.y);
            elsewhere.setBounds (20, size.y + 36, 60, 26);
            setOpaque (true);
            addToDesktop (0);
            setVisible (true);
        }

        ~Host() override
        {
            ring.reset();
            removeFromDesktop();
        }

        void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xff0a0a0du)); }

        /** The window's picture of the control's area. */
        juce::Image picture() { return createComponentSnapshot (control->getBounds(), true, 1.0f); }

        std::unique_ptr<juce::Component> control;
        juce::TextButton elsewhere;
        std::unique_ptr<TabStopRing> ring = std::make_unique<TabStopRing> (*this);
    };

    /** The two pictures side by side, kept for a person to look at. */
    void keepPair (const juce::Image& with, const juce::Image& without, const juce::String& name)
    {
        juce::Image both (juce::Image::ARGB, with.getWidth() + without.getWidth() + 8, juce::jmax (with.getHeight(), without.getHeight()), true);
        juce::Graphics g (both);
        g.fillAll (juce::Colours::grey);
        g.drawImageAt (with, 0, 0);
        g.drawImageAt (without, with.getWidth() + 8, 0);
        belvarion::test::look::keepPicture (both, "focus-mark-" + name.replaceCharacters (" ,", "--"));
    }

    /** Hands the keys to a component until it holds them: a bare server settles its windows' focus on its own time. */
    bool giveKeys (juce::Component& c)
    {
        return pumpUntil ([&]
        {
            if (! c.hasKeyboardFocus (false))
                c.grabKeyboardFocus();

            return c.hasKeyboardFocus (false);
        }, waitBoundMs);
    }

    /** Tab as the display hands it to the window, from the button beside the control. */
    bool tabFrom (Host& host, juce::Component& from)
    {
        if (! giveKeys (from))
            return false;

        auto* peer = host.getPeer();

        if (peer == nullptr)
            return false;

        peer->handleKeyPress (juce::KeyPress (juce::KeyPress::tabKey));
        pumpPending();
        return true;
    }

    juce::TextButton* textButton (const char* text, const char* id = "")
    {
        auto* b = new juce::TextButton (juce::String::fromUTF8 (text));
        b->setComponentID (id);
        return b;
    }

    /** A rail entry as the main window styles it. */
    juce::TextButton* railEntry (const char* text, const char* id, bool onAir)
    {
        auto* b = textButton (text, id);
        b->setLookAndFeel (&SolmeaLiveSkin::lookAndFeel());
        b->getProperties().set ("solmeaSkin", "rail");
        b->getProperties().set ("solmeaU", 0.7);
        b->getProperties().set ("solmeaActiveFromToggle", true);
        b->setClickingTogglesState (true);
        b->setToggleState (onAir, juce::dontSendNotification);
        return b;
    }

    juce::TextButton* skinRole (const char* text, const char* role)
    {
        auto* b = textButton (text);
        b->setLookAndFeel (&SolmeaLiveSkin::lookAndFeel());
        b->getProperties().set ("solmeaSkin", role);
        b->getProperties().set ("solmeaU", 0.7);
        return b;
    }

    AudioMidiButton* audioMidiEntry (const char* id, bool rail)
    {
        auto* b = new AudioMidiButton();
        b->setButtonText (juce::String::fromUTF8 ("Áudio e MIDI"));
        b->label = b->getButtonText();
        b->setComponentID (id);

        if (rail)
        {
            b->setLookAndFeel (&SolmeaLiveSkin::lookAndFeel());
            b->getProperties().set ("solmeaSkin", "rail");
            b->getProperties().set ("solmeaU", 0.7);
        }

        return b;
    }

    juce::Slider* slider (juce::Slider::SliderStyle style, juce::Slider::TextEntryBoxPosition box, const char* id = "")
    {
        auto* s = new juce::Slider (style, box);
        s->setComponentID (id);
        s->setRange (0.0, 1.0);
        s->setValue (0.4);
        s->setWantsKeyboardFocus (true);
        return s;
    }

    juce::ToggleButton* toggle (bool asButton)
    {
        auto* t = new juce::ToggleButton (juce::String::fromUTF8 ("Inverter pedal de sustain"));
        t->getProperties().set ("solmeaToggleAsButton", asButton);
        return t;
    }

    juce::ComboBox* combo()
    {
        auto* c = new juce::ComboBox();
        c->addItem ("44100 Hz", 1);
        c->addItem ("48000 Hz", 2);
        c->setSelectedId (2, juce::dontSendNotification);
        return c;
    }

    juce::TextEditor* field (bool readOnly)
    {
        auto* e = new juce::TextEditor();
        e->setText ("0,5", false);
        e->setReadOnly (readOnly);
        return e;
    }

    struct Kind
    {
        const char* name;
        Family family;
        juce::Point<int> size;
        std::function<juce::Component*()> make;
        /** Drawn by a look of its own, which the row keeps alive. */
        juce::LookAndFeel* look = nullptr;
    };

    /** A page that takes the keys for its shortcuts and draws no ring of its own. */
    struct Page : juce::Component
    {
        Page() { setWantsKeyboardFocus (true); }
        void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xff14141au)); }
    };

    struct NoRows : juce::ListBoxModel
    {
        int getNumRows() override { return 3; }
        void paintListBoxItem (int, juce::Graphics& g, int w, int h, bool) override
        {
            g.setColour (juce::Colours::white.withAlpha (0.4f));
            g.drawText ("Cena", 8, 0, w - 16, h, juce::Justification::centredLeft);
        }
    };
}

TEST (FocusMark, EveryKindOfControlTheKeysCanReachWearsTheRingWholeInsideItsBounds)
{
    ASSERT_TRUE (ensureDisplay()) << "Xvfb could not be started";
    juce::JUCEApplicationBase::createInstance = [] () -> juce::JUCEApplicationBase* { return nullptr; };
    RoroVazuRozUder look;
    TransposeKnobLookAndFeel knobLook;
    juce::LookAndFeel::setDefaultLookAndFeel (&look);

    const Kind kinds[] = {
        // The rail of the 1920 x 1080 and 1280 x 720 windows, the header row of the 960 x 600 one.
        { "rail entry", Family::shell, { 84, 46 }, [] { return railEntry ("Cenas", "navScenes", false); } },
        { "rail entry on air", Family::shell, { 84, 46 }, [] { return railEntry ("Mesa", "navLive", true); } },
        { "rail entry of the audio page", Family::shell, { 84, 46 }, [] { return audioMidiEntry ("headerNav", true); } },
        { "header entry, 960 x 600 row", Family::classic, { 93, 34 }, [] { return textButton ("Cenas", "navScenes"); } },
        { "header entry, 960 x 600 row, narrow", Family::classic, { 36, 34 }, [] { return textButton ("Pad", "navPad"); } },
        { "header save entry, 960 x 600 row", Family::classic, { 46, 34 },
          [] { auto* b = textButton ("\xe2\x9c\x93 Salvo", "navSave");
               b->setColour (juce::TextButton::buttonColourId, juce::Colours::transparentBlack);
               return b; } },
        { "header audio entry, 960 x 600 row", Family::classic, { 66, 34 }, [] { return audioMidiEntry ("headerNav", false); } },
        { "header entry, desktop shell", Family::shell, { 112, 36 }, [] { return textButton ("Cenas", "navScenes"); } },
        { "header audio entry, desktop shell", Family::shell, { 130, 36 }, [] { return audioMidiEntry ("headerNav", false); } },
        { "audio card", Family::classic, { 150, 40 }, [] { return audioMidiEntry ("audioMidiCard", false); } },

        // The looks' push buttons.
        { "text button, desktop controls", Family::controls, { 96, 30 }, [] { return textButton ("Concluir"); } },
        { "text button, classic", Family::classic, { 96, 30 }, [] { return textButton ("Concluir"); } },
        { "primary action", Family::controls, { 110, 32 },
          [] { auto* b = textButton ("Salvar cena");
               b->setColour (juce::TextButton::buttonColourId, juce::Colour (0xffd92b40u));
               return b; } },
        { "see-through button", Family::classic, { 96, 30 },
          [] { auto* b = textButton ("Canal 1");
               b->setColour (juce::TextButton::buttonColourId, juce::Colours::transparentBlack);
               return b; } },
        { "button with drawn signs", Family::controls, { 120, 30 },
          [] { return new belvarion::audiopage::SymbolTextButton (juce::String::fromUTF8 ("\xe2\x86\xbb Atualizar")); } },
        { "skin pill", Family::shell, { 90, 32 }, [] { return skinRole ("+", "pill"); } },
        { "skin switch", Family::shell, { 60, 30 }, [] { return skinRole ("", "switch"); } },
        { "skin switch that is on", Family::shell, { 60, 30 },
          [] { auto* b = skinRole ("", "switch");
               b->setToggleState (true, juce::dontSendNotification);
               return b; } },
        { "skin primary action", Family::shell, { 160, 48 }, [] { return skinRole ("SALVAR", "primary"); } },
        { "bright red button, classic", Family::classic, { 110, 32 },
          [] { auto* b = textButton ("Salvar cena");
               b->setColour (juce::TextButton::buttonColourId, juce::Colour (0xffc41f3au));
               return b; } },
        { "skin panic", Family::shell, { 160, 48 }, [] { return skinRole ("PANIC", "panic"); } },

        // Cards and tabs that draw themselves.
        { "plug-in card", Family::controls, { 180, 190 },
          [] { auto* r = new BelvarionPluginCards::PluginRow();
               r->item.description.name = "Fixture";
               return r; } },
        { "memory bank tab", Family::controls, { 150, 48 },
          [] { auto* t = new belvarion::nord::NordProgramMemoryPanel::BankTab();
               t->letter = "A";
               return t; } },

        // Switches, sliders, boxes and fields.
        { "switch with label, desktop controls", Family::controls, { 260, 26 }, [] { return toggle (false); } },
        { "switch as a button", Family::controls, { 140, 30 }, [] { return toggle (true); } },
        { "switch with label, classic", Family::classic, { 260, 26 }, [] { return toggle (false); } },
        { "slider with its value box", Family::controls, { 220, 30 },
          [] { return slider (juce::Slider::LinearHorizontal, juce::Slider::TextBoxRight); } },
        { "knob", Family::controls, { 60, 80 },
          [] { return slider (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::TextBoxBelow); } },
        { "classic fader", Family::classic, { 44, 160 }, [] { return slider (juce::Slider::LinearVertical, juce::Slider::NoTextBox); } },
        { "desktop master fader", Family::shell, { 220, 40 },
          [] { return slider (juce::Slider::LinearHorizontal, juce::Slider::NoTextBox, "masterFader"); } },
        { "stage channel fader", Family::shell, { 80, 200 },
          [] { auto* s = slider (juce::Slider::LinearVertical, juce::Slider::NoTextBox);
               s->setLookAndFeel (&SolmeaLiveSkin::lookAndFeel());
               s->getProperties().set ("solmeaSkin", "channelFader");
               s->getProperties().set ("solmeaU", 0.7);
               return s; } },
        { "transpose knob", Family::shell, { 64, 64 },
          [] { return slider (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox); }, &knobLook },
        { "box, desktop controls", Family::controls, { 200, 34 }, [] { return combo(); } },
        { "box, classic", Family::classic, { 200, 30 }, [] { return combo(); } },
        { "field, desktop controls", Family::controls, { 180, 32 }, [] { return field (false); } },
        { "field, classic", Family::classic, { 180, 28 }, [] { return field (false); } },
        { "read-only field", Family::controls, { 180, 32 }, [] { return field (true); } },
    };

    for (const auto& kind : kinds)
    {
        SCOPED_TRACE (kind.name);
        Host host (kind.family, std::unique_ptr<juce::Component> (kind.make()), kind.size);

        if (kind.look != nullptr)
            host.control->setLookAndFeel (kind.look);

        ASSERT_TRUE (giveKeys (*host.control));
        const auto with = host.picture();
        ASSERT_TRUE (giveKeys (host.elsewhere));
        pumpPending();
        const auto without = host.picture();
        host.control->setLookAndFeel (nullptr);
        keepPair (with, without, kind.name);

        const auto missing = sidesWithoutRing (with, without, with.getBounds(), 8);
        EXPECT_TRUE (missing.isEmpty()) << "no ring on the " << missing.joinIntoString (", ");
    }

    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}

TEST (FocusMark, APageAListOrAViewThatTabReachesWearsTheWindowsRingAndAPressThatGivesItTheKeysLeavesNone)
{
    ASSERT_TRUE (ensureDisplay()) << "Xvfb could not be started";
    juce::JUCEApplicationBase::createInstance = [] () -> juce::JUCEApplicationBase* { return nullptr; };
    RoroVazuRozUder look;
    juce::LookAndFeel::setDefaultLookAndFeel (&look);
    NoRows rows;

    const Kind kinds[] = {
        { "page", Family::shell, { 240, 160 }, [] { return new Page(); } },
        { "list", Family::shell, { 240, 160 }, [&rows] { return new juce::ListBox ("setlist", &rows); } },
        { "scrolled view", Family::shell, { 240, 160 },
          [] { auto* v = new juce::Viewport();
               v->setViewedComponent (new Page(), true);
               v->getViewedComponent()->setSize (240, 400);
               return v; } },
    };

    for (const auto& kind : kinds)
    {
        SCOPED_TRACE (kind.name);
        Host host (kind.family, std::unique_ptr<juce::Component> (kind.make()), kind.size);
        ASSERT_TRUE (giveKeys (host.elsewhere));
        pumpPending();
        const auto without = host.picture();

        // Tab, from the window's other control (the only two that take the keys, so Tab goes from one to the other).
        ASSERT_TRUE (tabFrom (host, host.elsewhere));
        ASSERT_TRUE (host.control->hasKeyboardFocus (false));
        EXPECT_EQ (host.ring->ringed(), host.control.get());
        const auto tabbed = host.picture();
        keepPair (tabbed, without, kind.name);
        const auto missing = sidesWithoutRing (tabbed, without, tabbed.getBounds(), 8);
        EXPECT_TRUE (missing.isEmpty()) << "no ring after Tab on the " << missing.joinIntoString (", ");

        // The keys moved on by a press: the ring goes with them.
        ASSERT_TRUE (giveKeys (host.elsewhere));
        pumpPending();
        EXPECT_EQ (host.ring->ringed(), nullptr);

        // A press on it gives it the keys and no ring.
        auto* peer = host.getPeer();
        ASSERT_NE (peer, nullptr);
        const auto at = peer->globalToLocal (host.control->getScreenBounds().getCentre().toFloat());
        const auto now = juce::Time::currentTimeMillis();
        using Type = juce::MouseInputSource::InputSourceType;
        peer->handleMouseEvent (Type::mouse, at, {}, 0.0f, 0.0f, now);
        peer->handleMouseEvent (Type::mouse, at, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), 0.0f, 0.0f, now + 1);
        peer->handleMouseEvent (Type::mouse, at, {}, 0.0f, 0.0f, now + 2);
        pumpPending();
        ASSERT_TRUE (host.control->hasKeyboardFocus (true));
        EXPECT_EQ (host.ring->ringed(), nullptr);
        EXPECT_FALSE (sidesWithoutRing (host.picture(), without, tabbed.getBounds(), 8).isEmpty()) << "a press left the ring";
    }

    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}

} // namespace focusMark
