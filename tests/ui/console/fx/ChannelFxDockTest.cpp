// The channel effect dock over hooks of the tests' own: layout, parts under the pointer, drop targets, adding by
// identifier, clicks with and without MIDI learn, the signature, the kind classification, the effect menu, the
// painting of its cards, and the sheet.

#include "tests/ui/console/fx/DockTestSource.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/Text.h"

using namespace belvarion::test;
using namespace belvarion::test::fx;

namespace
{
    // Puts a dock over a fake channel at the bottom of a parent 700 px high. The fake does not
    // announce its changes, so tests that alter its effects or channel call layoutParts before
    // they read slot areas or the add slot.
    struct DockRig
    {
        DockRig (int w = 1000, int h = 76, bool stacked = false)
        {
            // The source and the stacked flag are set before the bounds, so that the layout
            // already works with them.
            dock.source = channel.source();
            dock.stacked = stacked;
            parent.setSize (w, 700);
            parent.addAndMakeVisible (dock);
            dock.setBounds (0, 700 - h, w, h);
            dock.layoutParts();
        }

        FakeChannel channel;
        juce::Component parent;
        ChannelFxDock dock;
    };
}

TEST (ChannelFxDock, BarLayoutAndButtonSize)
{
    DockRig rig;
    auto& d = rig.dock;
    EXPECT_EQ (d.buttonSize(), 36);
    EXPECT_EQ (d.headerArea, juce::Rectangle<int> (43, 8, 152, 60));

    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (d.slotAreas[(size_t) i], juce::Rectangle<int> (230 + i * 189, 8, 179, 60)) << i;

    struct Case { int height, size; };
    // In this range the button is the dock's height less 32, so 57 gives 25, and it stops growing
    // at 36.
    for (auto c : { Case { 56, 24 }, Case { 57, 25 }, Case { 68, 36 }, Case { 120, 36 } })
    {
        d.setSize (1000, c.height);
        EXPECT_EQ (d.buttonSize(), c.size) << c.height;
    }
}

TEST (ChannelFxDock, StackedLayout)
{
    DockRig rig (400, 300, true);
    EXPECT_TRUE (rig.dock.headerArea.isEmpty());

    // Four rows with three gaps of 8 px would get 69 px each from a height of 300, but a row is
    // limited to 60.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (rig.dock.slotAreas[(size_t) i], juce::Rectangle<int> (0, i * 68, 400, 60));

    rig.dock.setSize (400, 160);
    // An even share of 160 would be 34 px a row; rows do not shrink below 36, so the second starts
    // at 36 + 8.
    EXPECT_EQ (rig.dock.slotAreas[1], juce::Rectangle<int> (0, 44, 400, 36));
}

TEST (ChannelFxDock, AddSlotFollowsTheEffects)
{
    DockRig rig;
    auto& d = rig.dock;
    EXPECT_EQ (d.addSlot, 0);
    rig.channel.effects[0] = { "Verb", false, false };
    d.layoutParts();
    EXPECT_EQ (d.addSlot, 1);

    for (auto& e : rig.channel.effects)
        e = { "Fx", false, false };

    d.layoutParts();
    // With every slot taken there is no add card, which -1 stands for.
    EXPECT_EQ (d.addSlot, -1);

    // The fake's four effects are still set, yet without a channel they do not count and the add
    // card is back in slot 0.
    rig.channel.channel = -1;
    d.layoutParts();
    EXPECT_EQ (d.addSlot, 0);
}

TEST (ChannelFxDock, PartsUnderThePointer)
{
    DockRig rig;
    auto& d = rig.dock;
    rig.channel.effects[0] = { "Verb", false, false };
    d.layoutParts();
    const auto card = d.slotAreas[0];
    const int s = d.buttonSize();
    // For a card at y 8, 60 px high, and a 36 px button this gives 20, the button's top edge.
    const int top = card.getY() + card.getHeight() / 2 - s / 2;

    // Part codes are 0 for nothing, 1 power, 2 body, 3 more and 4 the add card. The power button
    // reacts over 44 by 44 px, 8 more each way than its drawn size; the more button reacts over 34
    // px of width and ends 5 px inside the card.
    struct Case { juce::Point<int> at; int part, slot; };
    const Case cases[] {
        { { card.getX() + 6, top - 4 }, 1, 0 },                       // power button, its top-left edge
        { { card.getX() + s + 13, top + s + 3 }, 1, 0 },               // power button, its far corner
        { { card.getX() + s + 14, top + 10 }, 2, 0 },                  // just right of it: the body
        { { card.getRight() - 38, top }, 3, 0 },                       // the more button
        { { card.getRight() - 5, top + s - 1 }, 3, 0 },
        { { card.getRight() - 4, top + 5 }, 2, 0 },
        { d.slotAreas[1].getCentre(), 4, 1 },                          // the add card
        { d.slotAreas[2].getCentre(), 0, 2 },                          // an empty slot that is not the add slot
        { { 5, 5 }, 0, -1 },
    };

    for (auto& c : cases)
    {
        // No case expects -9, so a match proves that partAt writes the slot even when the part is
        // 0, as it does for an empty slot.
        int slot = -9;
        EXPECT_EQ (d.partAt (c.at, slot), c.part) << c.at.toString();
        EXPECT_EQ (slot, c.slot) << c.at.toString();
    }

    rig.channel.channel = -1;
    d.layoutParts();
    int slot = -1;
    EXPECT_EQ (d.partAt (d.slotAreas[0].getCentre(), slot), 0);   // nothing reacts without a channel
}

TEST (ChannelFxDock, DropTargets)
{
    DockRig rig;
    auto& d = rig.dock;
    rig.channel.effects[1] = { "Delay", false, false };
    d.layoutParts();

    EXPECT_EQ (d.dropIndexAt (d.slotAreas[1].getCentre()), 1);   // onto an effect: it is replaced
    EXPECT_EQ (d.dropIndexAt (d.slotAreas[3].getCentre()), 0);   // an empty slot fills the add slot
    // A point outside the cards also falls back to the add slot, as long as there is one.
    EXPECT_EQ (d.dropIndexAt ({ 5, 5 }), 0);

    for (auto& e : rig.channel.effects)
        e = { "Fx", false, false };

    d.layoutParts();
    EXPECT_EQ (d.dropIndexAt ({ d.slotAreas[1].getRight() + 4, 30 }), -1);   // between cards, all full
    EXPECT_EQ (d.dropIndexAt (d.slotAreas[2].getCentre()), 2);
}

TEST (ChannelFxDock, AddingByIdentifierAndByDrop)
{
    DockRig rig;
    auto& d = rig.dock;
    const auto verb = effectDescription ("Verb");
    // Verb is second, so a lookup that just took the first plug-in would be noticed.
    rig.channel.plugins = { effectDescription ("Eq"), verb };

    // Slot -1 leaves the choice to the dock, which takes the add slot.
    d.addByIdentifier (verb.createIdentifierString(), -1);
    EXPECT_EQ (rig.channel.calls, juce::StringArray ("load 3 0 Verb"));
    EXPECT_EQ (d.lastSignature, d.signature());

    // An identifier that no plug-in of the channel has must not reach the load hook.
    d.addByIdentifier ("VST3-Nada-0-0", -1);
    EXPECT_EQ (rig.channel.calls.size(), 1);

    // A drag of the browser's text onto the add card.
    const juce::var description (juce::String ("solmeafx:") + verb.createIdentifierString());
    // The position is in the dock's own coordinates, as JUCE hands it to a drop target.
    juce::DragAndDropTarget::SourceDetails details (description, nullptr, d.slotAreas[1].getCentre());
    EXPECT_TRUE (d.isInterestedInDragSource (details));
    d.itemDragEnter (details);
    EXPECT_EQ (d.dropSlot, 1);
    d.itemDropped (details);
    EXPECT_EQ (d.dropSlot, -1);
    // It lands in slot 1 because the first load filled slot 0 and moved the add card on.
    EXPECT_EQ (rig.channel.calls[1], "load 3 1 Verb");

    // Other drags, and any drag without a channel, are refused.
    EXPECT_FALSE (d.isInterestedInDragSource ({ juce::var ("SOLMEAFX:x"), nullptr, {} }));
    rig.channel.channel = -1;
    EXPECT_FALSE (d.isInterestedInDragSource (details));
}

TEST (ChannelFxDock, ClicksWithAndWithoutMidiLearn)
{
    DockRig rig;
    auto& d = rig.dock;
    rig.channel.effects[0] = { "Verb", false, false };
    d.layoutParts();
    const auto card = d.slotAreas[0];
    // 20 px in is well inside the power button's area, which runs from 6 to 49 px; the card's
    // centre belongs to the body.
    const juce::Point<int> power (card.getX() + 20, card.getCentreY());
    const juce::Point<int> body (card.getCentreX(), card.getCentreY());

    d.mouseUp (dockClick (d, power));
    d.mouseUp (dockClick (d, body));
    EXPECT_EQ (rig.channel.calls, juce::StringArray ({ "bypass 3 0", "open 3 0" }));

    rig.channel.learn = true;
    rig.channel.calls.clear();
    // Learn mode changes only what the power button does: it calls learn instead of bypass, while
    // the body still opens the effect.
    d.mouseUp (dockClick (d, power));
    d.mouseUp (dockClick (d, body));
    d.mouseUp (dockClick (d, d.slotAreas[1].getCentre()));   // the add card does nothing in learn mode
    EXPECT_EQ (rig.channel.calls, juce::StringArray ({ "learn 3 0", "open 3 0" }));
    // The browser is created on first use, so null here proves that no click so far has asked for
    // it.
    EXPECT_EQ (d.getBrowser(), nullptr);

    rig.channel.learn = false;
    d.mouseUp (dockClick (d, d.slotAreas[1].getCentre()));
    ASSERT_NE (d.getBrowser(), nullptr);
    EXPECT_TRUE (d.getBrowser()->isVisible());
    // It belongs to the dock's parent because JUCE clips a child to its parent's bounds, and the
    // dock is only 76 px high.
    EXPECT_EQ (d.getBrowser()->getParentComponent(), &rig.parent);
    // A second click on the add card hides the browser but keeps the object, so it can still be
    // asked whether it is visible.
    d.mouseUp (dockClick (d, d.slotAreas[1].getCentre()));
    EXPECT_FALSE (d.getBrowser()->isVisible());
}

TEST (ChannelFxDock, EffectMenu)
{
    DockRig rig;
    auto& d = rig.dock;

    // The second field of Effect turns the item from "Desligar" to "Ligar"; the third leaves its
    // text alone and disables it.
    struct Case { ChannelFxDock::Effect effect; const char* onOff; bool onOffEnabled; };
    const Case cases[] {
        { { "Verb", false, false }, "Desligar", true },
        { { "Verb", true, false }, "Ligar", true },
        { { "Verb", false, true }, "Desligar", false },
    };

    for (auto& c : cases)
    {
        juce::StringArray texts;
        std::vector<bool> enabled;

        const auto menu = d.buildEffectMenu (c.effect);

        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            if (it.getItem().itemID != 0 || it.getItem().isSectionHeader)
            {
                texts.add (it.getItem().text);
                enabled.push_back (it.getItem().isEnabled);
            }

        EXPECT_EQ (texts, juce::StringArray ({ "Verb", "Abrir", c.onOff, "Tirar do canal" }));
        EXPECT_EQ (enabled[2], c.onOffEnabled);
    }

    d.applyEffectMenuResult (3, 2, 3);
    // 0 is what a JUCE menu returns when it is dismissed, and it must call nothing; 2 toggles the
    // bypass and 3 removes the effect.
    d.applyEffectMenuResult (3, 2, 0);
    d.applyEffectMenuResult (3, 2, 2);
    EXPECT_EQ (rig.channel.calls, juce::StringArray ({ "remove 3 2", "bypass 3 2" }));
}

TEST (ChannelFxDock, Signature)
{
    DockRig rig;
    rig.channel.effects[0] = { "Verb", true, false };
    rig.channel.effects[2] = { "Eco", false, true };
    // Channel, its name, then the four slots in order. A set second field adds "b" to the effect's
    // name and a set third field adds "l", so a change of state alone alters the signature.
    EXPECT_EQ (rig.dock.signature(), "3|Piano|Verbb||Ecol|");
    rig.channel.channel = -1;
    // The fake still holds both effects, but without a channel none of their text may appear.
    EXPECT_EQ (rig.dock.signature(), "-1||||");
}

TEST (ChannelFxDock, KindOfAPlugin)
{
    using K = ChannelFxDock::Kind;
    // Name and category both count: "Pro-Q" names no kind and becomes eq through its category,
    // while "Big Hall" has no category and becomes reverb through its name.
    struct Case { const char* name; const char* category; K kind; };
    const Case cases[] {
        { "Space Delay", "Reverb", K::reverb },      // reverb is tried first
        { "Tape Echo", "Fx", K::delay },
        { "FilterFreak", "Fx", K::other },
        { "Compressor-X", "Fx", K::dynamics },
        { "De-Esser", "Fx", K::dynamics },
        { "Big Hall", "", K::reverb },
        { "Pro-Q", "EQ", K::eq },
        { "Equaliser One", "", K::eq },
        { "Leslie 147", "", K::modulation },
        { "Phaser90", "", K::modulation },
        { "Gain", "Fx|Tools", K::other },
        { "", "", K::other },
    };

    for (auto& c : cases)
        EXPECT_EQ (ChannelFxDock::kindOf (effectDescription (c.name, c.category)), c.kind) << c.name;

    EXPECT_EQ (ChannelFxDock::kindName (K::dynamics), utf8 ("Dinâmica"));
    EXPECT_EQ (ChannelFxDock::kindName (K::modulation), utf8 ("Modulação"));
    // A value outside the enumeration gets the general word instead of an empty text.
    EXPECT_EQ (ChannelFxDock::kindName ((K) 9), "Efeito");
}

TEST (ChannelFxDock, PaintsItsBarCardsAndDropTarget)
{
    DockRig rig;
    auto& d = rig.dock;
    rig.channel.effects[0] = { "Verb", false, false };
    rig.channel.effects[1] = { "Eco", false, false };
    // Set by hand, this stands for a drag hovering over the second card, so its outline must be
    // painted red.
    d.dropSlot = 1;
    const auto image = d.createComponentSnapshot (d.getLocalBounds(), true, 1.0f);
    const auto card0 = d.slotAreas[0], card1 = d.slotAreas[1];

    EXPECT_EQ (image.getPixelAt (5, 40), juce::Colour (0xff0f0f13u));                 // the bar
    EXPECT_EQ (image.getPixelAt (5, 0), juce::Colour (0xff22222bu));                  // its top line
    // This point keeps clear of the more button, whose area begins 38 px from the card's right
    // edge.
    EXPECT_EQ (image.getPixelAt (card0.getRight() - 60, card0.getBottom() - 4), juce::Colour (0xff14141au));  // card fill
    EXPECT_EQ (image.getPixelAt (card1.getCentreX(), card1.getY()).getRed(), 0xd9);                       // red outline
}

TEST (ChannelFxSheet, LayoutAndClosing)
{
    FakeChannel channel;
    ChannelFxSheet sheet (channel.source());
    // One counter serves every way of closing; as it must rise by exactly one each time, a route
    // that reported twice would fail too.
    int closes = 0;
    sheet.onClose = [&closes] { ++closes; };

    sheet.setSize (500, 400);
    // A small sheet gives the panel all but margins of 12 px at the sides and 8 px above and
    // below.
    EXPECT_EQ (sheet.panelArea, juce::Rectangle<int> (12, 8, 476, 384));
    sheet.setSize (1200, 800);
    // On a large one the panel is limited to 620 by 420, centred across, with its bottom edge at
    // 792, 8 px above the sheet's.
    EXPECT_EQ (sheet.panelArea, juce::Rectangle<int> ((1200 - 620) / 2, 800 - 436 + 8, 620, 420));
    EXPECT_TRUE (sheet.dock.stacked);
    EXPECT_EQ (sheet.doneButton.getButtonText(), "Concluir");
    EXPECT_FALSE (sheet.dock.getBounds().isEmpty());
    EXPECT_LE (sheet.dock.getBottom() + 6, sheet.hintArea.getY() + 1);

    // A click inside the panel must not close the sheet; only one beside it does.
    sheet.mouseUp (dockClick (sheet, sheet.panelArea.getCentre()));
    EXPECT_EQ (closes, 0);
    sheet.mouseUp (dockClick (sheet, { 5, 5 }));
    EXPECT_EQ (closes, 1);
    EXPECT_TRUE (sheet.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_EQ (closes, 2);
    sheet.doneButton.triggerClick();
    // triggerClick only posts the click, so the count changes once messages have run.
    pumpMessages (20);
    EXPECT_EQ (closes, 3);
}
