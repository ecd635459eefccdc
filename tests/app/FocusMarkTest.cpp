// The mark of the keys on every kind of control the program's window lets Tab reach: the rail's and the header's
// navigation entries (each window size draws them in its own family), the looks' push buttons, switches, sliders,
// knobs, boxes and fields, the skin's roles, the buttons and cards that draw themselves, and the fields of the pages
// that give their own focus colours; and the pages, lists and scrolled views that draw nothing of the kind, whose
// ring the window gives them when Tab reaches them and not after a press. Where a control's drawing has a focus look,
// the look is read off the pictures by its colour, width and place; where it has none, the ring is; never both.
// Each control stands in a window of its own on a private X server, painted with the keys and without them.

#include "app/TabStopRing.h"
#include "tests/app/FocusRing.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/Xvfb.h"
#include "tests/ui/look/KeptPicture.h"
#include "scenes/LiveScenePanel.h"
#include "ui/audio/AudioMidiButton.h"
#include "ui/audio/SymbolTextButton.h"
#include "ui/console/fx/ChannelFxDock.h"
#include "ui/look/RoroVazuRozUder.h"
#include "ui/look/SolmeaLiveSkin.h"
#include "ui/look/TransposeKnobLookAndFeel.h"
#include "ui/nordeditor/programmemory/NordProgramMemoryPanel.h"
#include "ui/picker/TimbrePicker.h"
#include "ui/plugins/PluginCards.h"
#include "ui/plugins/PluginListHolder.h"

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

        /** The window's picture of the control's area, or of a part of it. */
        juce::Image picture() { return picture (*control); }
        juce::Image picture (juce::Component& part) { return createComponentSnapshot (getLocalArea (&part, part.getLocalBounds()), true, 1.0f); }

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

    juce::TextEditor* field()
    {
        auto* e = new juce::TextEditor();
        e->setText ("0,5", false);
        return e;
    }

    /** The plug-in page over formats and a list of its own, as the plug-in window holds it. */
    struct PluginPage : juce::Component
    {
        PluginPage() { addAndMakeVisible (page); }
        void resized() override { page.setBounds (getLocalBounds()); }

        juce::AudioPluginFormatManager formats;
        juce::KnownPluginList known;
        juce::StringArray quarantine;
        PluginListHolder page { formats, known, juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("focus-mark-problems.txt"),
                                nullptr, quarantine, {} };
    };

    /** A channel's effect dock with its browser of effects open beside it. */
    struct EffectBrowser : juce::Component
    {
        EffectBrowser() { addAndMakeVisible (browser); }
        void resized() override { browser.setBounds (getLocalBounds()); }

        ChannelFxDock dock;
        ChannelFxDock::Browser browser { dock };
    };

    //==============================================================================
    // The lines the focus looks draw, in the control's coordinates.

    using Lines = std::vector<FocusLine>;
    const juce::Colour lightAccent (0xffff5a6eu), focusRed (0xffff6b7du);

    juce::Rectangle<float> boundsOf (juce::Component& c) { return c.getLocalBounds().toFloat(); }

    /** A push button's focus outline: 1.5 px of the light accent along its body less half a pixel. */
    Lines buttonOutline (juce::Component& c) { return { { boundsOf (c).reduced (1.5f), lightAccent, 1.5f } }; }

    /** The ring along a push button's body (its bounds less 1), where its background has no focus outline. */
    Lines ringOnBody (juce::Component& c, bool onRed = false) { return { ringInside (boundsOf (c).reduced (1.0f), onRed) }; }

    Lines ringOnBounds (juce::Component& c, bool onRed = false) { return { ringInside (boundsOf (c), onRed) }; }

    /** Where the ring would stand, on the sides given: nothing may change there. */
    FocusLine nothingWhereTheRingWouldBe (juce::Component& c, int sides)
    {
        auto l = ringInside (boundsOf (c));
        l.colour = l.colour.withAlpha (0.0f);
        l.sides = sides;
        return l;
    }

    /** A circle of `radius` round `centre`, read at the middle of its four quarters. */
    juce::Rectangle<float> circle (juce::Point<float> centre, float radius)
    {
        return { centre.x - radius, centre.y - radius, 2.0f * radius, 2.0f * radius };
    }

    juce::Slider& asSlider (juce::Component& c) { return dynamic_cast<juce::Slider&> (c); }

    /** The area the framework hands a slider's drawing. */
    juce::Rectangle<float> sliderArea (juce::Component& c)
    {
        auto& s = asSlider (c);
        return s.getLookAndFeel().getSliderLayout (s).sliderBounds.toFloat();
    }

    /** A thumb of w x h centred on `centre`, kept at least half a thumb inside `area`. */
    juce::Rectangle<float> thumbAt (juce::Point<float> centre, float w, float h, juce::Rectangle<float> area)
    {
        const auto cx = juce::jlimit (area.getX() + w / 2.0f, juce::jmax (area.getX() + w / 2.0f, area.getRight() - w / 2.0f), centre.x);
        const auto cy = juce::jlimit (area.getY() + h / 2.0f, juce::jmax (area.getY() + h / 2.0f, area.getBottom() - h / 2.0f), centre.y);
        return juce::Rectangle<float> (w, h).withCentre ({ cx, cy });
    }

    /** Where the slider's value stands along it, as its drawing is handed it. */
    float sliderPosition (juce::Component& c) { return (float) asSlider (c).getPositionOfValue (asSlider (c).getValue()); }

    struct Kind
    {
        const char* name;
        Family family;
        juce::Point<int> size;
        std::function<juce::Component*()> make;
        /** What the look draws while the control holds the keys, read off the pictures (and where nothing may change
            with them): the control's own focus look where its drawing has one, else the ring. */
        std::function<Lines (juce::Component&)> marks = {};
        /** Drawn by a look of its own, which the row keeps alive. */
        juce::LookAndFeel* look = nullptr;
        /** The control that takes the keys, when it is a part of what `make` builds (a page's field). */
        std::function<juce::Component& (juce::Component&)> part = {};
        /** Readies the control before it is pictured. */
        std::function<void (juce::Component&)> before = {};
        /** Clears the control's outline without the keys where it has the focused outline's colour: the focused line
            is then read against the control bare of any outline. */
        std::function<void (juce::Component&)> bare = {};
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

TEST (FocusMark, EveryKindOfControlTheKeysCanReachShowsThemWithItsOwnFocusLookOrElseTheRing)
{
    ASSERT_TRUE (ensureDisplay()) << "Xvfb could not be started";
    juce::JUCEApplicationBase::createInstance = [] () -> juce::JUCEApplicationBase* { return nullptr; };
    RoroVazuRozUder look;
    TransposeKnobLookAndFeel knobLook;
    juce::LookAndFeel::setDefaultLookAndFeel (&look);

    const auto allButLeft = ringTop | ringBottom | ringRight;
    const auto railRing = [] (juce::Component& c)
    {
        // The skin's rail entry: round the box its active state fills, 8 u in from the sides and 2 u from the ends.
        return Lines { ringInside (boundsOf (c).reduced (juce::jmax (8.0f * 0.7f, 3.0f), juce::jmax (2.0f * 0.7f, 1.0f))) };
    };
    const auto editorOutline = [] (juce::Colour colour) -> std::function<Lines (juce::Component&)>
    {
        // A field with desktop controls: 1.5 px of its focused outline on its bounds less 0.75.
        return [colour] (juce::Component& c) { return Lines { { boundsOf (c).reduced (0.75f), colour, 1.5f } }; };
    };
    const auto frameworkEditorOutline = [] (juce::Colour colour) -> std::function<Lines (juce::Component&)>
    {
        // A classic field, as the framework draws it: 2 px of its focused outline inside its bounds.
        return [colour] (juce::Component& c) { return Lines { { boundsOf (c).reduced (1.0f), colour, 2.0f } }; };
    };
    const auto renameEditor = [] (juce::Component& panel) -> juce::Component&
    {
        auto& e = dynamic_cast<LiveScenePanel&> (panel).editorDeNome();
        e.setBounds (20, 30, 160, 44);
        e.setVisible (true);
        return e;
    };
    const auto clearOutline = [] (juce::Component& c) { c.setColour (juce::TextEditor::outlineColourId, juce::Colours::transparentBlack); };

    const Kind kinds[] = {
        // The rail of the 1920 x 1080 and 1280 x 720 windows, the header row of the 960 x 600 one.
        { "rail entry", Family::shell, { 84, 46 }, [] { return railEntry ("Cenas", "navScenes", false); }, railRing },
        { "rail entry on air", Family::shell, { 84, 46 }, [] { return railEntry ("Mesa", "navLive", true); }, railRing },
        { "rail entry of the audio page", Family::shell, { 84, 46 }, [] { return audioMidiEntry ("headerNav", true); }, railRing },
        { "header entry, 960 x 600 row", Family::classic, { 93, 34 }, [] { return textButton ("Cenas", "navScenes"); },
          [] (juce::Component& c) { return ringOnBody (c); } },
        { "header entry, 960 x 600 row, narrow", Family::classic, { 36, 34 }, [] { return textButton ("Pad", "navPad"); },
          [] (juce::Component& c) { return ringOnBody (c); } },
        { "header save entry, 960 x 600 row", Family::classic, { 46, 34 },
          [] { auto* b = textButton ("\xe2\x9c\x93 Salvo", "navSave");
               b->setColour (juce::TextButton::buttonColourId, juce::Colours::transparentBlack);
               return b; },
          [] (juce::Component& c) { return ringOnBody (c); } },
        { "header audio entry, 960 x 600 row", Family::classic, { 66, 34 }, [] { return audioMidiEntry ("headerNav", false); },
          [] (juce::Component& c) { return ringOnBody (c); } },
        { "header entry, desktop shell", Family::shell, { 112, 36 }, [] { return textButton ("Cenas", "navScenes"); }, buttonOutline },
        { "header audio entry, desktop shell", Family::shell, { 130, 36 }, [] { return audioMidiEntry ("headerNav", false); }, buttonOutline },
        { "audio card", Family::classic, { 150, 40 }, [] { return audioMidiEntry ("audioMidiCard", false); },
          [] (juce::Component& c) { return ringOnBounds (c); } },

        // The looks' push buttons.
        { "text button, desktop controls", Family::controls, { 96, 30 }, [] { return textButton ("Concluir"); }, buttonOutline },
        { "text button, classic", Family::classic, { 96, 30 }, [] { return textButton ("Concluir"); }, buttonOutline },
        { "primary action", Family::controls, { 110, 32 },
          [] { auto* b = textButton ("Salvar cena");
               b->setColour (juce::TextButton::buttonColourId, juce::Colour (0xffd92b40u));
               return b; },
          buttonOutline },
        { "see-through button", Family::classic, { 96, 30 },
          [] { auto* b = textButton ("Canal 1");
               b->setColour (juce::TextButton::buttonColourId, juce::Colours::transparentBlack);
               return b; },
          [] (juce::Component& c) { return ringOnBody (c); } },
        { "add key of an empty channel, classic", Family::classic, { 118, 40 }, [] { return textButton ("Adicionar", "emptyChannelAdd"); },
          [] (juce::Component& c) { return ringOnBody (c); } },
        { "button with drawn signs", Family::controls, { 120, 30 },
          [] { return new belvarion::audiopage::SymbolTextButton (juce::String::fromUTF8 ("\xe2\x86\xbb Atualizar")); }, buttonOutline },
        { "skin pill", Family::shell, { 90, 32 }, [] { return skinRole ("+", "pill"); }, [] (juce::Component& c) { return ringOnBounds (c); } },
        { "skin switch", Family::shell, { 60, 30 }, [] { return skinRole ("", "switch"); }, [] (juce::Component& c) { return ringOnBounds (c); } },
        { "skin switch that is on", Family::shell, { 60, 30 },
          [] { auto* b = skinRole ("", "switch");
               b->setToggleState (true, juce::dontSendNotification);
               return b; },
          [] (juce::Component& c) { return ringOnBounds (c, true); } },
        { "skin primary action", Family::shell, { 160, 48 }, [] { return skinRole ("SALVAR", "primary"); },
          [] (juce::Component& c) { return ringOnBounds (c, true); } },
        { "bright red button, classic", Family::classic, { 110, 32 },
          [] { auto* b = textButton ("Salvar cena");
               b->setColour (juce::TextButton::buttonColourId, juce::Colour (0xffc41f3au));
               return b; },
          buttonOutline },
        { "skin panic", Family::shell, { 160, 48 }, [] { return skinRole ("PANIC", "panic"); },
          [] (juce::Component& c) { return ringOnBounds (c, true); } },

        // Cards and tabs that draw themselves: the plug-in card outlines its shape, moved by half a pixel; the memory
        // bank tab has no focus look.
        { "plug-in card", Family::controls, { 180, 190 },
          [] { auto* r = new BelvarionPluginCards::PluginRow();
               r->item.description.name = "Fixture";
               return r; },
          [] (juce::Component& c) { return Lines { { boundsOf (c).reduced (1.5f), juce::Colour (0xffff5a6eu), 1.0f } }; } },
        { "memory bank tab", Family::controls, { 150, 48 },
          [] { auto* t = new belvarion::nord::NordProgramMemoryPanel::BankTab();
               t->letter = "A";
               return t; },
          [] (juce::Component& c) { return ringOnBounds (c); } },

        // Switches: the desktop switch outlines its track in the focus red, the classic one in the light accent;
        // drawn as a push button it has no focus look.
        { "switch with label, desktop controls", Family::controls, { 260, 26 }, [] { return toggle (false); },
          [=] (juce::Component& c)
          {
              const auto th = juce::jlimit (13.0f, 18.0f, 26.0f - 2.0f), ty = 13.0f - th / 2.0f;
              return Lines { { { 1.5f, ty + 0.5f, th * 1.85f - 1.0f, th - 1.0f }, focusRed, 1.5f }, nothingWhereTheRingWouldBe (c, allButLeft) };
          } },
        { "compact switch, desktop controls", Family::controls, { 120, 26 }, [] { return toggle (false); },
          [] (juce::Component&)
          {
              const auto th = juce::jlimit (13.0f, 16.0f, 26.0f - 4.0f), ty = 13.0f - th / 2.0f;
              return Lines { { { 1.5f, ty + 0.5f, th * 1.78f - 1.0f, th - 1.0f }, focusRed, 1.5f } };
          } },
        { "switch as a button", Family::controls, { 140, 30 }, [] { return toggle (true); }, [] (juce::Component& c) { return ringOnBounds (c); } },
        { "switch with label, classic", Family::classic, { 260, 26 }, [] { return toggle (false); },
          [=] (juce::Component& c)
          {
              const auto th = juce::jlimit (14.0f, 20.0f, 26.0f - 2.0f), ty = 13.0f - th / 2.0f;
              return Lines { { { 1.5f, ty + 0.5f, 1.86f * th - 1.0f, th - 1.0f }, lightAccent, 1.0f }, nothingWhereTheRingWouldBe (c, allButLeft) };
          } },

        // Sliders: the hardware-style faders outline their thumb, the desktop knob its disc, the transpose knob's
        // desktop face its body, 1 px each and no ring; the framework's own sliders, the classic knob, the
        // transpose knob's hardware face and the skin's fader have no focus look and wear the ring round them.
        { "slider with its value box", Family::controls, { 220, 30 },
          [] { return slider (juce::Slider::LinearHorizontal, juce::Slider::TextBoxRight); }, [] (juce::Component& c) { return ringOnBounds (c); } },
        { "knob", Family::controls, { 60, 80 },
          [] { return slider (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::TextBoxBelow); },
          [] (juce::Component& c)
          {
              const auto area = sliderArea (c).reduced (2.0f);
              const auto r = 0.5f * juce::jmin (area.getWidth(), area.getHeight());
              return Lines { { circle (area.getCentre(), 0.72f * r - 0.5f), lightAccent, 1.0f },
                             nothingWhereTheRingWouldBe (c, ringAllSides) };
          } },
        { "classic knob", Family::classic, { 60, 80 },
          [] { return slider (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::TextBoxBelow); },
          [] (juce::Component& c) { return ringOnBounds (c); } },
        { "classic fader", Family::classic, { 44, 160 }, [] { return slider (juce::Slider::LinearVertical, juce::Slider::NoTextBox); },
          [] (juce::Component& c)
          {
              const auto area = sliderArea (c);
              const auto p = juce::jlimit (area.getY(), area.getBottom(), sliderPosition (c));
              const auto thumb = thumbAt ({ area.getCentreX(), p }, juce::jmin (42.0f, area.getWidth()), juce::jmin (24.0f, area.getHeight()), area);
              return Lines { { thumb.reduced (0.5f), lightAccent, 1.0f, ringLeft | ringRight },
                             nothingWhereTheRingWouldBe (c, ringTop | ringBottom) };
          } },
        { "desktop master fader", Family::shell, { 220, 40 },
          [] { return slider (juce::Slider::LinearHorizontal, juce::Slider::NoTextBox, "masterFader"); },
          [] (juce::Component& c)
          {
              const auto area = sliderArea (c);
              const auto slotStart = area.getX() + 8.0f, slotEnd = slotStart + juce::jmax (area.getWidth() - 16.0f, 1.0f);
              const auto p = juce::jlimit (slotStart, slotEnd, sliderPosition (c));
              const auto thumb = thumbAt ({ p, area.getCentreY() }, juce::jmin (25.0f, area.getWidth()), juce::jmin (22.0f, area.getHeight()), area);
              return Lines { { thumb.reduced (0.5f), lightAccent, 1.0f, ringTop | ringBottom },
                             nothingWhereTheRingWouldBe (c, ringLeft | ringRight) };
          } },
        { "classic master fader", Family::classic, { 220, 40 },
          [] { return slider (juce::Slider::LinearHorizontal, juce::Slider::NoTextBox, "masterFader"); },
          [] (juce::Component& c) { return ringOnBounds (c); } },
        { "stage channel fader", Family::shell, { 80, 200 },
          [] { auto* s = slider (juce::Slider::LinearVertical, juce::Slider::NoTextBox);
               s->setLookAndFeel (&SolmeaLiveSkin::lookAndFeel());
               s->getProperties().set ("solmeaSkin", "channelFader");
               s->getProperties().set ("solmeaU", 0.7);
               return s; },
          [] (juce::Component& c) { return ringOnBounds (c); } },
        { "transpose knob", Family::shell, { 64, 64 },
          [] { return slider (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox); },
          [] (juce::Component& c)
          {
              const auto box = sliderArea (c).reduced (1.5f);
              const auto r = 0.5f * juce::jmin (box.getWidth(), box.getHeight());
              return Lines { { circle (box.getCentre(), 0.77f * r - 0.5f), lightAccent, 1.0f }, nothingWhereTheRingWouldBe (c, ringAllSides) };
          },
          &knobLook },
        { "transpose knob, hardware face", Family::classic, { 64, 64 },
          [] { return slider (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox); },
          [] (juce::Component& c) { return ringOnBounds (c); }, &knobLook },

        // Boxes: 1.5 px on the body (0.5 in), the classic box at 80 %.
        { "box, desktop controls", Family::controls, { 200, 34 }, [] { return combo(); },
          [] (juce::Component& c) { return Lines { { boundsOf (c).reduced (0.5f), lightAccent, 1.5f } }; } },
        { "box, classic", Family::classic, { 200, 30 }, [] { return combo(); },
          [] (juce::Component& c) { return Lines { { boundsOf (c).reduced (0.5f), lightAccent.withAlpha (0.8f), 1.5f } }; } },

        // Fields: their focused outline, in the colour their page gives it.
        { "field, desktop controls", Family::controls, { 180, 32 }, [] { return field(); }, editorOutline (focusRed) },
        { "field, classic", Family::classic, { 180, 28 }, [] { return field(); }, frameworkEditorOutline (focusRed) },
        { "plug-in search", Family::controls, { 1240, 760 }, [] { return new PluginPage(); }, editorOutline (juce::Colour (0xffb52643u)), nullptr,
          [] (juce::Component& c) -> juce::Component& { return dynamic_cast<PluginPage&> (c).page.searchEditor; } },
        { "effect browser's search, desktop controls", Family::controls, { 560, 420 }, [] { return new EffectBrowser(); },
          editorOutline (juce::Colour (0xffd92b40u).withAlpha (0.7f)), nullptr,
          [] (juce::Component& c) -> juce::Component& { return dynamic_cast<EffectBrowser&> (c).browser.searchBox; } },
        { "effect browser's search, classic", Family::classic, { 560, 420 }, [] { return new EffectBrowser(); },
          frameworkEditorOutline (juce::Colour (0xffd92b40u).withAlpha (0.7f)), nullptr,
          [] (juce::Component& c) -> juce::Component& { return dynamic_cast<EffectBrowser&> (c).browser.searchBox; } },
        { "scene rename, desktop controls", Family::controls, { 600, 120 }, [] { return new LiveScenePanel(); },
          editorOutline (juce::Colour (0xffd92b40u)), nullptr, renameEditor, {}, clearOutline },
        { "scene rename, classic", Family::classic, { 600, 120 }, [] { return new LiveScenePanel(); },
          frameworkEditorOutline (juce::Colour (0xffd92b40u)), nullptr, renameEditor, {}, clearOutline },
        // The instrument picker's search draws no outline of its own: the picker's surface under it is bordered
        // 1 px in the focus red while it holds the keys.
        { "instrument picker's search", Family::controls, { 900, 600 }, [] { return new TimbrePicker ({}, 0, {}, {}); },
          [] (juce::Component& c) { return Lines { { boundsOf (c).reduced (0.5f), focusRed, 1.0f } }; }, nullptr,
          [] (juce::Component& c) -> juce::Component& { return dynamic_cast<TimbrePicker&> (c).searchBox; } },
    };

    for (const auto& kind : kinds)
    {
        SCOPED_TRACE (kind.name);
        Host host (kind.family, std::unique_ptr<juce::Component> (kind.make()), kind.size);

        if (kind.look != nullptr)
            host.control->setLookAndFeel (kind.look);

        auto& part = kind.part ? kind.part (*host.control) : *host.control;

        if (kind.before)
            kind.before (part);

        ASSERT_TRUE (giveKeys (part));
        const auto with = host.picture (part);
        ASSERT_TRUE (giveKeys (host.elsewhere));
        pumpPending();
        auto without = host.picture (part);
        keepPair (with, without, kind.name);

        if (kind.bare)
        {
            kind.bare (part);
            part.repaint();
            pumpPending();
            without = host.picture (part);
        }

        const auto wrong = linesNotAsDrawn (with, without, kind.marks (part));
        EXPECT_TRUE (wrong.isEmpty()) << wrong.joinIntoString ("\n");

        host.control->setLookAndFeel (nullptr);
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
