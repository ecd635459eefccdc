// The device bar: its tooltip and titles with their plurals, the short controller names, the chip split, the status
// block's margins, the latency update and the click rule.

#include "tests/ui/look/WidgetTestSupport.h"
#include "tests/support/Text.h"
#include "ui/look/DeviceInfoBar.h"

#include <gtest/gtest.h>

using namespace belvarion::test::look;

namespace
{
    using belvarion::test::utf8;

    // The tables below fill these fields by position and leave the rest at their defaults. A field
    // added or moved anywhere but at the end shifts the values in those rows.
    struct BarFields
    {
        const char* keyboard = "";
        const char* keyboardKind = "";
        bool keyboardConnected = false;
        const char* audio = "";
        const char* audioKind = "";
        bool audioConnected = false;
        // A count of zero or less shows no map text in the titles.
        int maps = 0;
        bool rail = false;
        const char* detail = "";
        bool compact = false;
    };

    // Only the fields are written; the tooltip is not rebuilt, so a test that reads it must call
    // updateTooltip afterwards. Names and the latency detail may hold accents and are decoded as
    // UTF-8, while the kinds are plain ASCII tags.
    void fill (DeviceInfoBar& bar, const BarFields& f)
    {
        bar.keyboardName = utf8 (f.keyboard);
        bar.keyboardKind = f.keyboardKind;
        bar.keyboardConnected = f.keyboardConnected;
        bar.audioName = utf8 (f.audio);
        bar.audioKind = f.audioKind;
        bar.audioConnected = f.audioConnected;
        bar.mapCount = f.maps;
        bar.railLayout = f.rail;
        bar.latencyDetail = utf8 (f.detail);
        bar.compactLayout = f.compact;
    }

    // Builds the event for mouseUp and also for mouseEnter. Whether it counts as a drag comes from
    // the flag, not from the distance to the fixed press point at 10, 10, so position and dragging
    // can be tested apart.
    juce::MouseEvent release (DeviceInfoBar& bar, juce::Point<float> at, juce::ModifierKeys mods, bool dragged)
    {
        const auto now = juce::Time::getCurrentTime();
        return { juce::Desktop::getInstance().getMainMouseSource(), at, mods, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                 &bar, &bar, now, { 10.0f, 10.0f }, now, 1, dragged };
    }
}

TEST (DeviceInfoBar, TooltipNamesBothDevicesTheirStateAndTheMaps)
{
    struct Case { const char* what; BarFields fields; const char* tooltip; };
    // An empty name reads "Nenhum", and an empty kind drops its brackets. The map count follows
    // the keyboard's state when there are maps, with "mapa" for one and "mapas" for three. The
    // latency detail adds a third line when the rail layout is on and the text is not empty.
    const Case cases[] = {
        { "nothing connected", {},
          "TECLADO: Nenhum — não conectado\nÁUDIO: Nenhum — não conectado" },
        { "one map, both tagged", { "Launchkey 49", "USB", true, "Fone", "BT", true, 1 },
          "TECLADO (USB): Launchkey 49 — conectado | 1 mapa MIDI\nÁUDIO (BT): Fone — conectado" },
        { "several maps", { "Piano digital", "", true, "Placa", "USB", false, 3 },
          "TECLADO: Piano digital — conectado | 3 mapas MIDI\nÁUDIO (USB): Placa — não conectado" },
        { "the latency detail joins in the rail layout", { "K", "BLE", false, "A", "", true, 0, true, "48.0 kHz" },
          "TECLADO (BLE): K — não conectado\nÁUDIO: A — conectado\n48.0 kHz" },
        { "not outside it", { "K", "", false, "A", "", true, 0, false, "48.0 kHz" },
          "TECLADO: K — não conectado\nÁUDIO: A — conectado" },
        { "nor when empty", { "K", "", false, "A", "", true, 0, true, "" },
          "TECLADO: K — não conectado\nÁUDIO: A — conectado" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        DeviceInfoBar bar;
        fill (bar, c.fields);
        bar.updateTooltip();
        EXPECT_EQ (bar.getTooltip(), utf8 (c.tooltip));
    }
}

TEST (DeviceInfoBar, KeyboardTitlesCountTheMapsInSingularAndPlural)
{
    struct Case { BarFields fields; const char* title; };
    // The kind goes in front of the title and the map count behind it, each left out when there is
    // nothing to show. The compact layout swaps "TECLADO" for "MIDI". A count of -1 is treated
    // like zero, so no "-1 MAPAS" can appear.
    const Case cases[] = {
        { {}, "TECLADO" },
        { { "", "", false, "", "", false, 0, false, "", true }, "MIDI" },
        { { "", "BLE", false, "", "", false, 1 }, "BLE TECLADO  •  1 MAPA" },
        { { "", "USB", false, "", "", false, 2, false, "", true }, "USB MIDI  •  2 MAPAS" },
        { { "", "", false, "", "", false, -1 }, "TECLADO" },
    };

    for (const auto& c : cases)
    {
        DeviceInfoBar bar;
        fill (bar, c.fields);
        EXPECT_EQ (bar.keyboardChipTitle(), utf8 (c.title));
    }

    EXPECT_EQ (DeviceInfoBar::mapCountText (1), "1 MAPA");
    EXPECT_EQ (DeviceInfoBar::mapCountText (12), "12 MAPAS");
}

TEST (DeviceInfoBar, ShortControllerNamesForTheLowCompactChip)
{
    struct Case { const char* name; const char* shortName; };
    // Known controllers are matched without regard to case and before the length limit: "Launchkey
    // Mini MK3" has 18 characters and still stays whole. The Launchkey rows keep the port's own
    // capitals, while the bridge gets a fixed spelling. In the cut name the 15 characters kept
    // include the space before the ellipsis.
    const Case cases[] = {
        { "Automated CC Bridge", "Automated CC" },
        { "my AUTOMATED cc port", "Automated CC" },
        { "Novation Launchkey Mini MK3  MIDI 1", "Launchkey Mini MK3" },
        { "LAUNCHKEY 49 MK2", "LAUNCHKEY 49 MK2" },
        { "loopMIDI Port 12 para testes", "loopMIDI" },
        { "Teclado Yamaha 1", "Teclado Yamaha 1" },            // 16 characters stay whole
        { "Teclado Yamaha 12", "Teclado Yamaha …" },           // 17 become 15 and the ellipsis
        { "", "" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (DeviceInfoBar::shortControllerName (utf8 (c.name)), utf8 (c.shortName)) << c.name;
}

TEST (DeviceInfoBar, TwoChipsShareTheWidthAroundAnEightPixelGap)
{
    struct Case { int width, keyboard, gap, audio; };
    // The gap is taken first and is limited to the width, so a width of 3 is all gap. The rest is
    // halved and the odd pixel goes to the audio chip: 101 - 8 = 93 gives 46 and 47. The three
    // parts add up to the width in every row.
    const Case cases[] = { { 9, 0, 8, 1 }, { 100, 46, 8, 46 }, { 101, 46, 8, 47 }, { 3, 0, 3, 0 }, { 0, 0, 0, 0 }, { 8, 0, 8, 0 } };

    for (const auto& c : cases)
    {
        const auto split = DeviceInfoBar::chipSplit (c.width);
        EXPECT_EQ (split.keyboardWidth, c.keyboard) << c.width;
        EXPECT_EQ (split.gap, c.gap) << c.width;
        EXPECT_EQ (split.audioWidth, c.audio) << c.width;
    }
}

TEST (DeviceInfoBar, TheStatusBlockIsThirtyFivePixelsHighWhenThereIsRoom)
{
    struct Case { float height, top, blockHeight; };
    // The block is inset by half a pixel on each side, then limited to 35 pixels and centred. A
    // height of 60 leaves 59, and (59 - 35) / 2 + 0.5 puts the top at 12.5. A height of 30 leaves
    // 29, and a height of 0 gives 0 rather than -1.
    const Case cases[] = { { 36.0f, 0.5f, 35.0f }, { 30.0f, 0.5f, 29.0f }, { 60.0f, 12.5f, 35.0f }, { 0.0f, 0.5f, 0.0f } };

    for (const auto& c : cases)
    {
        const auto block = DeviceInfoBar::statusBlockArea ({ 10.0f, 20.0f, 300.0f, c.height });
        EXPECT_FLOAT_EQ (block.getY(), 20.0f + c.top) << c.height;
        EXPECT_FLOAT_EQ (block.getHeight(), c.blockHeight) << c.height;
        EXPECT_FLOAT_EQ (block.getX(), 10.5f);
        EXPECT_FLOAT_EQ (block.getWidth(), 299.0f);
    }
}

TEST (DeviceInfoBar, SetLatencyRebuildsTheTooltipOnlyForNewTexts)
{
    DeviceInfoBar bar;
    // The rail layout must be on before the first call, because the status text joins the tooltip
    // in that layout alone.
    bar.railLayout = true;
    const auto latency = utf8 ("5,3 ms · 48 kHz");
    const auto status = utf8 ("48.0 kHz  •  256 smp");
    bar.setLatency (latency, status);
    EXPECT_TRUE (bar.getTooltip().endsWith (status));

    // The marker replaces the built tooltip, so any rebuild would wipe it out. Its survival shows
    // that the repeated call left the tooltip alone.
    bar.setTooltip ("marca");
    bar.setLatency (latency, status);
    EXPECT_EQ (bar.getTooltip(), "marca") << "the same texts again rebuild nothing";

    // A change in one of the two texts is enough for a rebuild, and the unchanged latency text is
    // kept.
    bar.setLatency (latency, "44.1 kHz");
    EXPECT_TRUE (bar.getTooltip().endsWith ("44.1 kHz"));
    EXPECT_EQ (bar.latencyText, latency);
}

TEST (DeviceInfoBar, OnlyACompletedLeftClickInsideRunsTheHook)
{
    DeviceInfoBar bar;
    // The bar needs a size before any event, since the release point is checked against its
    // bounds: 220 lies beyond the width of 200.
    bar.setSize (200, 40);
    const auto left = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
    const auto right = juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier);

    // Without a hook nothing runs and the cursor stays normal.
    bar.mouseUp (release (bar, { 20.0f, 20.0f }, left, false));
    bar.mouseEnter (release (bar, { 20.0f, 20.0f }, {}, false));
    EXPECT_EQ (bar.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::NormalCursor));

    int clicks = 0;
    bar.onClick = [&] { ++clicks; };
    // The pointer enters again because the cursor is checked after mouseEnter has seen the hook;
    // the first entry left it normal.
    bar.mouseEnter (release (bar, { 20.0f, 20.0f }, {}, false));
    EXPECT_EQ (bar.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::PointingHandCursor));

    struct Case { const char* what; juce::Point<float> at; juce::ModifierKeys mods; bool dragged; bool runs; };
    const Case cases[] = {
        { "a left click inside", { 20.0f, 20.0f }, left, false, true },
        { "dragged since it went down", { 20.0f, 20.0f }, left, true, false },
        { "another button", { 20.0f, 20.0f }, right, false, false },
        { "released outside", { 220.0f, 20.0f }, left, false, false },
        { "released above", { 20.0f, -1.0f }, left, false, false },
    };

    for (const auto& c : cases)
    {
        // Each row compares the count with its own starting value, so one failing row does not
        // upset those after it.
        const int before = clicks;
        bar.mouseUp (release (bar, c.at, c.mods, c.dragged));
        EXPECT_EQ (clicks - before, c.runs ? 1 : 0) << c.what;
    }
}

TEST (DeviceInfoBar, AnEmptyBarDrawsNothing)
{
    DeviceInfoBar bar;
    // The name gives the bar something to draw, so the blank image comes from the zero width and
    // not from missing content.
    bar.keyboardName = "Teclado";
    bar.setSize (0, 40);
    // The image starts fully transparent, so any pixel with alpha afterwards must come from paint.
    // Calling paint directly matters, because a component without area would not be painted by its
    // window.
    juce::Image image (juce::Image::ARGB, 10, 10, true);
    juce::Graphics g (image);
    bar.paint (g);
    EXPECT_EQ (shareWhere (image, image.getBounds(), [] (juce::Colour c) { return c.getAlpha() != 0; }), 0.0f);
}
