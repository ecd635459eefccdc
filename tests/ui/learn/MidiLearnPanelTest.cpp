// The learn panel's texts for every step, its two layouts (one line at 41 px, the device column from 560 px) and
// what it paints; the console overlay's click routing (self-handled controls and the learn controls pass through),
// its label placement and the four-second receipt.

#include "midi/BelvarionMidiLearnTarget.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/Text.h"
#include "tests/support/Xvfb.h"
#include "ui/learn/MidiLearnConsoleOverlay.h"
#include "ui/learn/MidiLearnPanel.h"

#include <gtest/gtest.h>

using belvarion::test::utf8;
using Stage = MidiLearnPanel::Stage;

namespace
{
    // Paints without a window. The image starts out transparent, so a spot the panel leaves
    // unpainted reads as zero in red, green and blue.
    juce::Image renderLearnPanel (MidiLearnPanel& panel, int w, int h)
    {
        panel.setBounds (0, 0, w, h);
        juce::Image image (juce::Image::ARGB, w, h, true);
        juce::Graphics g (image);
        panel.paintEntireComponent (g, false);
        return image;
    }

    // Compares red, green and blue separately and leaves alpha out. The margin still separates the
    // stage colours: amber ffb648 and warning red ff5a6e share their red and lie 38 apart in blue,
    // but 92 apart in green.
    bool learnPixelNear (juce::Colour a, juce::Colour b)
    {
        return std::abs (a.getRed() - b.getRed()) < 40 && std::abs (a.getGreen() - b.getGreen()) < 40
               && std::abs (a.getBlue() - b.getBlue()) < 40;
    }
}

// One panel goes through the rows in order, so a text or stage left over from the step before
// shows up as a mismatch.
TEST (MidiLearnPanel, EveryStepSaysWhatTheUserDoesNext)
{
    MidiLearnPanel panel;

    struct Row
    {
        // Runs later, in the loop; it holds the panel by reference.
        std::function<void()> show;
        Stage stage;
        juce::String title, headline, detail;
    };

    // The rows also cover the fallbacks: an empty target name gives "Controle selecionado" or "Tom
    // do Pad selecionado", an empty device name gives "Controlador MIDI", and a value of -1 drops
    // the "Valor" part. Numbers are turned into text: note 61 is five octaves of 12 plus 1, shown
    // as C#3, so note 60 counts as C3; value 64 of 127 is 50.4 %, shown as 50%.
    const std::vector<Row> rows {
        { [&] { panel.showChooseTarget(); }, Stage::chooseTarget, "PASSO 1", utf8 ("CLIQUE no controle que você quer comandar"),
          utf8 ("Fader, knob ou botão — clique no console para selecionar") },
        { [&] { panel.showMoveHardware ("Canal 1 Volume"); }, Stage::waiting, "PASSO 2", "Canal 1 Volume selecionado",
          "Agora mova um knob ou fader do seu teclado" },
        { [&] { panel.showMoveHardware ({}); }, Stage::waiting, "PASSO 2", "Controle selecionado", "Agora mova um knob ou fader do seu teclado" },
        { [&] { panel.showPlayNote ({}); }, Stage::waiting, "PASSO 2", "Tom do Pad selecionado", utf8 ("Agora toque a tecla — ou aperte o pad / pedal") },
        { [&] { panel.showUnmappedNote (61, "Mapeamento salvo automaticamente"); }, Stage::done, "LIBERADA",
          "Nota C#3 voltou a tocar normalmente", "Mapeamento salvo automaticamente" },
        { [&] { panel.showReceipt ("Master", "Teclado A", 1, 7, false, true, 127); }, Stage::done, "SALVO", utf8 ("Master  ←  CC 7"),
          "Teclado A / Ch 1 / Valor 127/127 / salvo automaticamente" },
        { [&] { panel.showReceipt ("Pad C", {}, 10, 36, true, false, -1); }, Stage::warning, "NAO SALVOU", utf8 ("Pad C  ←  Nota 36"),
          "Controlador MIDI / Ch 10 / ativo somente nesta sessao" },
        { [&] { panel.showActivity ("Master", 7, 127); }, Stage::information, "ATIVO", "CC 7 controlando Master", "Sinal recebido  100%" },
        { [&] { panel.showActivity ("Master", 7, 64); }, Stage::information, "ATIVO", "CC 7 controlando Master", "Sinal recebido  50%" },
        { [&] { panel.showPickup ("Master", 7); }, Stage::information, "PICKUP", "CC 7 pronto para Master",
          "Aproxime o controle da posicao atual para evitar salto" },
        { [&] { panel.showClearConfirmation(); }, Stage::confirmation, "CONFIRMAR", "Apagar todos os mapeamentos MIDI?",
          "Toque em Confirmar no cabecalho para apagar" },
        { [&] { panel.showAviso ("Controle 7 nao foi mapeado", "motivo"); }, Stage::warning, utf8 ("ATENÇÃO"),
          "Controle 7 nao foi mapeado", "motivo" },
    };

    for (const auto& row : rows)
    {
        row.show();
        EXPECT_EQ (panel.getStage(), row.stage) << row.headline;
        EXPECT_EQ (panel.getStepTitle(), row.title);
        EXPECT_EQ (panel.getHeadline(), row.headline);
        EXPECT_EQ (panel.getDetail(), row.detail);
        // JUCE hands a component's title and description to screen readers, so they have to change
        // along with the visible texts.
        EXPECT_EQ (panel.getTitle(), row.title + ": " + row.headline);
        EXPECT_EQ (panel.getDescription(), row.detail);
    }

    // Both start as true, so the check passes only if the panel has switched off clicks for itself
    // and for its children.
    bool self = true, children = true;
    panel.getInterceptsMouseClicks (self, children);
    EXPECT_FALSE (self || children) << "learn clicks belong to the controls under the overlay";
}

TEST (MidiLearnPanel, LayoutsAndPaintFollowWidthHeightStageAndKeyboard)
{
    MidiLearnPanel panel;

    // 41 px high: one line. 42 px: the boxes.
    panel.setBounds (0, 0, 600, 41);
    EXPECT_TRUE (panel.layoutParts().oneLine);
    panel.setBounds (0, 0, 600, 42);
    EXPECT_FALSE (panel.layoutParts().oneLine);

    // The device column opens from 560 px: 21 % of the width within 122..178 px.
    struct Width { int width; int column; int badge; };

    // At 560 px, 21 % is 117.6 and is raised to 122; at 700 it is 147, within the limits; at 1200
    // it is 252 and is cut to 178. One pixel below the threshold the column is gone and the badge
    // is 80 wide instead of 72.
    for (const auto& w : std::vector<Width> { { 559, 0, 80 }, { 560, 122, 72 }, { 700, 147, 72 }, { 1200, 178, 72 } })
    {
        panel.setBounds (0, 0, w.width, 66);
        const auto parts = panel.layoutParts();
        EXPECT_EQ (parts.deviceColumn.getWidth(), w.column) << w.width;
        EXPECT_EQ (parts.badge.getWidth(), w.badge) << w.width;
        EXPECT_EQ (parts.countColumn.getWidth(), 76) << w.width;
        // The headline gives way to the count column, which keeps its 76 px at each of these
        // widths.
        EXPECT_TRUE (parts.headline.getRight() <= parts.countColumn.getX()) << w.width;
    }

    // Painted: the accent bar follows the stage, the status dot the keyboard.
    panel.showChooseTarget();
    // At 66 px high the point (1, 33) lies halfway down the left edge, where the accent bar is
    // drawn.
    auto image = renderLearnPanel (panel, 700, 66);
    EXPECT_TRUE (learnPixelNear (image.getPixelAt (1, 33), juce::Colour (0xffffb648u))) << "amber while choosing";
    // An unpainted pixel would fail here through blue alone: 0 against 2a, which is 42, is outside
    // the margin of 40.
    EXPECT_TRUE (learnPixelNear (image.getPixelAt (300, 5), juce::Colour (0xff21212au))) << "the panel's own fill";

    // Read after the rendering, which set the panel to 700 × 66; before that the loop had left it
    // 1200 wide, with the column elsewhere. The later renderings use the same size, so the point
    // computed here stays valid for them.
    const auto dot = panel.layoutParts().deviceColumn;
    const juce::Point<int> dotCentre (dot.getX() + 6, dot.getCentreY() - 7);
    EXPECT_TRUE (learnPixelNear (image.getPixelAt (dotCentre.x, dotCentre.y), juce::Colour (0xffff1744u))) << "no keyboard: red";

    // Keyboard and stage change together, but they are checked at two places: the dot for the
    // keyboard, the bar for the stage.
    panel.setKeyboard (true, "Teclado A");
    panel.showReceipt ("Master", "Teclado A", 1, 7, false, true, 100);
    image = renderLearnPanel (panel, 700, 66);
    EXPECT_TRUE (learnPixelNear (image.getPixelAt (dotCentre.x, dotCentre.y), juce::Colour (0xff3ddc84u))) << "keyboard: green";
    EXPECT_TRUE (learnPixelNear (image.getPixelAt (1, 33), juce::Colour (0xff3ddc84u))) << "green once saved";

    panel.showAviso ("a", "b");
    image = renderLearnPanel (panel, 700, 66);
    EXPECT_TRUE (learnPixelNear (image.getPixelAt (1, 33), juce::Colour (0xffff5a6eu))) << "red for a warning";

    // Nothing at all without an area.
    panel.setBounds (0, 0, 0, 0);
    // A height of 0 is below 41 and still does not count as the one-line layout.
    EXPECT_FALSE (panel.layoutParts().oneLine);
    EXPECT_TRUE (panel.layoutParts().content.isEmpty());
}

//==============================================================================
TEST (MidiLearnConsoleOverlay, ClicksReachThePickerExceptOnLearnControlsAndSelfHandledOnes)
{
    juce::Component parent;
    parent.setBounds (0, 0, 400, 300);
    // JUCE components start out invisible, and getComponentAt finds nothing in an invisible
    // parent.
    parent.setVisible (true);
    juce::Component fader, dock, dockCard, learnButton;
    fader.setBounds (20, 100, 30, 120);
    dock.setBounds (200, 200, 180, 80);
    dockCard.setBounds (10, 10, 40, 40);
    learnButton.setBounds (300, 10, 80, 30);
    // The card's bounds are relative to the dock, so in the parent it covers 210 to 250 in both
    // directions, and the point (215, 215) used below falls on it.
    dock.addAndMakeVisible (dockCard);
    // The mark is on the dock, not on the card, so a click on the card passes only if the overlay
    // also considers the parents of what it finds.
    dock.getProperties().set (BelvarionMidiLearnTarget::selfHandledProperty, true);

    for (auto* c : { &fader, &dock, &learnButton })
        parent.addAndMakeVisible (c);

    MidiLearnConsoleOverlay overlay;
    // Added last, the overlay lies in front of its three siblings and would take their clicks
    // wherever hitTest returns true.
    parent.addAndMakeVisible (overlay);
    overlay.setBounds (parent.getLocalBounds());
    // The test gets screen coordinates, hence the comparison with the button's screen bounds
    // rather than its bounds in the parent.
    overlay.passThroughTest = [&] (juce::Point<int> screen) { return learnButton.getScreenBounds().contains (screen); };

    EXPECT_TRUE (overlay.hitTest (30, 150)) << "a console control is picked through the overlay";
    EXPECT_TRUE (overlay.hitTest (150, 50)) << "empty console space too";
    EXPECT_FALSE (overlay.hitTest (215, 215)) << "a child of a self-handled control gets its own click";
    EXPECT_FALSE (overlay.hitTest (310, 20)) << "the learn button passes";
    // The same rule seen from JUCE's side: getComponentAt asks the front component first and
    // reaches the card because the overlay's hitTest declines.
    EXPECT_EQ (parent.getComponentAt (215, 215), &dockCard);

    juce::Component* picked = nullptr;
    overlay.clickHandler = [&] (juce::Component* c, juce::Point<int>, juce::Point<int>) { picked = c; };
    const auto at = juce::Point<float> (30.0f, 150.0f);
    // Calls the handler directly, without hitTest. The overlay has to look beneath itself for the
    // control at (30, 150) and report the fader, not itself; it fills the parent, so its
    // coordinates equal the parent's.
    overlay.mouseDown (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at, {}, 1.0f, 0.0f, 0.0f, 0.0f,
                                         0.0f, &overlay, &overlay, juce::Time::getCurrentTime(), at,
                                         juce::Time::getCurrentTime(), 1, false));
    EXPECT_EQ (picked, &fader);
}

TEST (MidiLearnConsoleOverlay, LabelPlacementTextsAndAReceiptOnADeletedTarget)
{
    juce::Component parent;
    parent.setBounds (0, 0, 400, 300);
    MidiLearnConsoleOverlay overlay;
    parent.addAndMakeVisible (overlay);
    overlay.setBounds (parent.getLocalBounds());

    EXPECT_EQ (overlay.labelText(), "AGUARDANDO SINAL MIDI...");
    // Without a component, the rectangle passed along stands for the target's area.
    overlay.setTarget (nullptr, "Canal 1 Volume", { 100, 100, 40, 40 });
    EXPECT_EQ (overlay.labelText(), "AGUARDANDO MIDI: Canal 1 Volume");

    // Above a target well below the top; below one near the top; inside the overlay at the edges.
    EXPECT_EQ (overlay.labelBoxFor ({ 100, 100, 40, 40 }, 100), juce::Rectangle<int> (60, 69, 120, 22));
    // The box is the text width plus 20, centred on the target: 120 wide around x = 120 starts at
    // 60. With a gap of 9, the box above a target at 100 starts at 100 - 9 - 22 = 69; below one
    // that ends at 60 it starts at 60 + 9 = 69, hence the same rectangle twice.
    EXPECT_EQ (overlay.labelBoxFor ({ 100, 20, 40, 40 }, 100), juce::Rectangle<int> (60, 69, 120, 22));
    EXPECT_EQ (overlay.labelBoxFor ({ 0, 100, 10, 10 }, 100).getX(), 4);
    // These targets leave no room for 22 px plus the gap on either side. The label then starts at
    // the target's own top, but not above 4: top 0 gives 4, top 10 gives 10.
    EXPECT_EQ (overlay.labelBoxFor ({ 100, 0, 40, 290 }, 100).getY(), 4);
    EXPECT_EQ (overlay.labelBoxFor ({ 100, 10, 40, 285 }, 100).getY(), 10);

    // Held by pointer so that it can be deleted in the middle of the test, while the overlay still
    // has it as its target.
    auto target = std::make_unique<juce::Component>();
    target->setBounds (50, 120, 30, 30);
    parent.addAndMakeVisible (*target);
    // The stored area is empty, so the rectangle checked next can only come from the component's
    // own bounds.
    overlay.setTarget (target.get(), "Master Volume", {});
    EXPECT_EQ (overlay.targetRectangle(), juce::Rectangle<int> (50, 120, 30, 30));
    // The receipt replaces the waiting text in the label. The flag picks the mark in front, ✓ for
    // true and ! for false, and the last argument is the current time in milliseconds: 1000 + 4000
    // gives the expiry of 5000.
    overlay.showReceipt (utf8 ("Master / CC 7 / salvo"), true, 1000);
    EXPECT_EQ (overlay.labelText(), utf8 ("✓ Master / CC 7 / salvo"));
    EXPECT_EQ (overlay.getReceiptExpiry(), 5000u);

    // The control goes away: without a stored area nothing is drawn; the receipt still expires.
    target.reset();
    // The overlay must notice the deletion; reading bounds through the old pointer would touch
    // freed memory.
    EXPECT_TRUE (overlay.targetRectangle().isEmpty());
    EXPECT_TRUE (overlay.outlineRegion().isEmpty());
    // With a stored area the outline is drawn although there is no component behind it.
    overlay.setTarget (nullptr, "Pad C", { 10, 200, 30, 30 });
    overlay.showReceipt ("Pad C / Nota 36", false, 1000);
    EXPECT_EQ (overlay.labelText(), "! Pad C / Nota 36");
    EXPECT_FALSE (overlay.outlineRegion().isEmpty());
}

TEST (MidiLearnConsoleOverlay, OnScreenTheReceiptDisappearsAfterFourSeconds)
{
    // Adding a component to the desktop needs an X display, so the test stops here without one.
    ASSERT_TRUE (belvarion::test::ensureDisplay()) << "Xvfb could not be started";
    // JUCE regards the process as a standalone application once this pointer is set; the factory
    // itself creates nothing. It is static, so the setting outlasts this test.
    juce::JUCEApplicationBase::createInstance = [] () -> juce::JUCEApplicationBase* { return nullptr; };
    juce::Component parent;
    parent.setBounds (0, 0, 400, 300);
    MidiLearnConsoleOverlay overlay;
    parent.addAndMakeVisible (overlay);
    overlay.setBounds (parent.getLocalBounds());
    parent.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    parent.setVisible (true);

    overlay.setTarget (nullptr, "Pad C", { 10, 200, 30, 30 });
    EXPECT_TRUE (overlay.isPulsing());
    overlay.showReceipt ("Pad C / Nota 36", true, 1000);
    // The test passes the time in, so four seconds go by without waiting. At 4999 the receipt
    // still stands; 5000 already counts as expired.
    overlay.advance (4999);
    EXPECT_EQ (overlay.getReceiptText(), "Pad C / Nota 36");
    overlay.advance (5000);
    EXPECT_TRUE (overlay.getReceiptText().isEmpty());
    // Expiry clears more than the text: the stored area goes as well and the pulsing stops, so no
    // outline is left around the pad.
    EXPECT_TRUE (overlay.targetRectangle().isEmpty());
    EXPECT_FALSE (overlay.isPulsing());

    parent.setVisible (false);
    parent.removeFromDesktop();
}
