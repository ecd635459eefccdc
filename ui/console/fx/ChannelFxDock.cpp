/*
 * Shows the four effect slots of the current channel and turns clicks, menu choices and drops into
 * calls on the callbacks in source, which holds the real effect state. layoutParts computes the
 * card rectangles and the first free slot, and hit testing, drops and browser placement rely on
 * both, so it runs again before a click or an add is handled. Actions finish by laying out,
 * repainting and storing a new signature. A timer compares that signature with the current state
 * to catch changes made elsewhere. The plugin browser is owned here but lives in the parent
 * component, so it has to be moved, hidden and removed explicitly.
 */
#include "ui/console/fx/ChannelFxDock.h"

namespace
{
    // Short or ambiguous terms must equal the whole token, while prefixes also accept longer
    // forms: "compressors" matches through "compress", but "gates" does not match the word "gate".
    bool dockTokenMatches (const juce::String& token, std::initializer_list<const char*> words, std::initializer_list<const char*> prefixes)
    {
        for (auto* w : words)
            if (token == w)
                return true;

        for (auto* p : prefixes)
            if (token.startsWith (p))
                return true;

        return false;
    }
}

ChannelFxDock::ChannelFxDock()
{
    // The dock takes all clicks itself and finds the part under the pointer with partAt; child
    // components receive none.
    setInterceptsMouseClicks (true, false);
    startTimerHz (8);
}

ChannelFxDock::~ChannelFxDock()
{
    stopTimer();

    // The browser is a child of the dock's parent and keeps a reference to this dock, so it is
    // detached and destroyed while the dock and its source still exist.
    if (browser != nullptr)
        if (auto* parent = browser->getParentComponent())
            parent->removeChildComponent (browser.get());

    browser.reset();
    source = {};
}

// With no channel or no callback this returns a default Effect. Callers treat an empty name as a
// free slot, so they need no separate check.
ChannelFxDock::Effect ChannelFxDock::effectIn (int channel, int slot) const
{
    if (channel < 0 || ! source.effectAt)
        return {};

    return source.effectAt (channel, slot);
}

//==============================================================================
void ChannelFxDock::layoutParts()
{
    const int W = getWidth(), H = getHeight();
    const int s = buttonSize();

    if (! stacked)
    {
        // The side by side layout splits the width into label, gap and four cards with 10 pixels
        // between them. At W 1000, avail is 952, labelW 190 and rest 762, so cardW is (762 - 46) /
        // 4 = 179; the cards start at 230 and the last ends at 976, leaving the 24 pixel margin.
        const int avail = std::max (W - 48, 0);
        const int labelW = std::min (avail / 5, 190);
        const int rest = avail - labelW;
        const int headerW = std::min (rest / 5, 190);
        const int cardH = std::max (24, std::min (s + 28, H - 16));
        headerArea = { 24 + (labelW - headerW) / 2, (std::max (H, 0) - cardH) / 2, headerW, cardH };
        const int gap = std::min (rest, 16);
        const int cardW = std::max (40, (rest - gap - 30) / 4);
        const int cardsX = 24 + labelW + gap;
        const int cardY = std::max (H, 0) / 2 - cardH / 2;

        for (int i = 0; i < 4; ++i)
            slotAreas[(size_t) i] = { cardsX + i * (cardW + 10), cardY, cardW, cardH };
    }
    else
    {
        headerArea = {};
        // Three gaps of 8 take 24 pixels. At exactly 168 the formula gives 36, the same as the
        // fixed height used below it, so the cards do not jump in size there.
        const int cardH = H >= 168 ? std::min ((H - 24) / 4, 60) : 36;

        for (int i = 0; i < 4; ++i)
            slotAreas[(size_t) i] = { 0, i * (cardH + 8), W, cardH };
    }

    const int channel = currentChannel();
    // Without a channel or effectAt the first slot stands in. Otherwise this becomes the first
    // slot with an empty name (slots 0 and 2 filled gives 1), or stays -1 when all four are taken.
    addSlot = channel < 0 || ! source.effectAt ? 0 : -1;

    if (addSlot < 0)
        for (int i = 0; i < 4; ++i)
            if (effectIn (channel, i).name.isEmpty())
            {
                addSlot = i;
                break;
            }
}

// Result codes: 0 nothing to click, 1 the left button, 2 the card body, 3 the menu button, 4 the
// free slot that opens the browser. slot is set for any card under the point, even when the result
// is 0. The rectangles and addSlot must be current.
int ChannelFxDock::partAt (juce::Point<int> p, int& slot) const
{
    slot = -1;
    const int channel = currentChannel();
    const int s = buttonSize();

    for (int i = 0; i < 4; ++i)
    {
        const auto area = slotAreas[(size_t) i];

        if (! area.contains (p))
            continue;

        slot = i;
        const auto effect = effectIn (channel, i);

        if (effect.name.isEmpty())
            return channel >= 0 && i == addSlot ? 4 : 0;

        const int x0 = area.getX(), y0 = area.getY(), w = area.getWidth(), h = area.getHeight();
        const int top = y0 + h / 2 - s / 2;

        // The left button is s wide and starts 10 pixels into the card; this area adds 4 pixels on
        // every side to make it easier to hit.
        if (p.x >= x0 + 6 && p.x < x0 + s + 14 && p.y >= top - 4 && p.y < top + s + 4)
            return 1;

        if (p.x >= x0 + w - 38 && p.x < x0 + w - 4 && p.y >= top && p.y < top + s)
            return 3;

        return 2;
    }

    return 0;
}

// Over a filled card the drop replaces that effect. Anywhere else, even over a later empty card,
// it goes to the first free slot, or gives -1 when there is none.
int ChannelFxDock::dropIndexAt (juce::Point<int> p) const
{
    const int channel = currentChannel();

    if (channel >= 0)
        for (int i = 0; i < 4; ++i)
            if (slotAreas[(size_t) i].contains (p) && effectIn (channel, i).name.isNotEmpty())
                return i;

    return addSlot;
}

void ChannelFxDock::addByIdentifier (const juce::String& identifier, int slot)
{
    const int channel = currentChannel();

    if (channel < 0 || ! source.loadEffect || ! source.effectPlugins)
        return;

    // Slots may have changed since the last timer tick, so addSlot is recomputed before it is used
    // as the target.
    layoutParts();
    const int target = slot >= 0 ? slot : addSlot;

    if (target < 0)
        return;

    // Only the identifier travels through a drag or a click, so the description is looked up again
    // in the current list. If it is no longer there, nothing is loaded.
    for (auto& d : source.effectPlugins())
    {
        if (d.createIdentifierString() == identifier)
        {
            source.loadEffect (channel, target, d);
            break;
        }
    }

    layoutParts();
    repaint();
    // Storing the state just shown keeps the next timer tick from repeating the same refresh.
    lastSignature = signature();
}

//==============================================================================
bool ChannelFxDock::isInterestedInDragSource (const SourceDetails& details)
{
    return details.description.toString().startsWith (dragPrefix) && currentChannel() >= 0;
}

void ChannelFxDock::itemDragEnter (const SourceDetails& details)
{
    itemDragMove (details);
}

void ChannelFxDock::itemDragMove (const SourceDetails& details)
{
    const int target = dropIndexAt (details.localPosition);

    // Drag moves arrive continuously; repainting only when the target changes avoids needless
    // drawing.
    if (target != dropSlot)
    {
        dropSlot = target;
        repaint();
    }
}

void ChannelFxDock::itemDragExit (const SourceDetails&)
{
    dropSlot = -1;
    repaint();
}

void ChannelFxDock::itemDropped (const SourceDetails& details)
{
    const int target = dropIndexAt (details.localPosition);
    dropSlot = -1;
    const auto text = details.description.toString();
    addByIdentifier (text.fromFirstOccurrenceOf (dragPrefix, false, false), target);

    if (browser != nullptr)
        browser->setVisible (false);

    repaint();
}

//==============================================================================
void ChannelFxDock::mouseMove (const juce::MouseEvent& e)
{
    int slot = -1;
    const int part = partAt (e.getPosition(), slot);

    if (part != hoverPart || slot != hoverSlot)
    {
        hoverPart = part;
        hoverSlot = slot;
        setMouseCursor (part != 0 ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
        repaint();
    }
}

void ChannelFxDock::mouseExit (const juce::MouseEvent&)
{
    hoverPart = 0;
    hoverSlot = -1;
    repaint();
}

void ChannelFxDock::mouseUp (const juce::MouseEvent& e)
{
    if (e.mouseWasDraggedSinceMouseDown())
        return;

    // Hit testing must see the present slots, not those of the last paint or tick.
    layoutParts();
    int slot = -1;
    const int part = partAt (e.getPosition(), slot);
    const int channel = currentChannel();
    // While learning, the left button arms learning instead of toggling bypass, and the menu and
    // browser stay closed. Opening an effect still works.
    const bool learn = source.learnActive && source.learnActive();

    if (part == 1 && channel >= 0)
    {
        if (learn)
        {
            if (source.armLearn)
            {
                const auto area = slotAreas[(size_t) slot];
                const int s = buttonSize();
                const int top = area.getY() + area.getHeight() / 2 - s / 2;
                // The callback gets the button's rectangle in screen coordinates, without the
                // extra click margin.
                source.armLearn (channel, slot, localAreaToGlobal (juce::Rectangle<int> (area.getX() + 10, top, s, s)));
            }
        }
        else if (source.toggleBypass)
            source.toggleBypass (channel, slot);
    }
    else if (part == 2)
    {
        if (channel >= 0 && slot >= 0 && source.openEffect)
            source.openEffect (channel, slot);
    }
    else if (part == 3 && ! learn)
        showEffectMenu (slot);
    else if (part == 4 && ! learn)
        toggleBrowser();

    layoutParts();
    repaint();
    lastSignature = signature();
}

void ChannelFxDock::showEffectMenu (int slot)
{
    const int channel = currentChannel();

    if (channel < 0 || slot < 0)
        return;

    const auto effect = effectIn (channel, slot);

    if (effect.name.isEmpty())
        return;

    auto menu = buildEffectMenu (effect);

    const auto area = slotAreas[(size_t) slot];
    const int s = buttonSize();
    const int top = area.getY() + area.getHeight() / 2 - s / 2;
    const auto target = localAreaToGlobal (juce::Rectangle<int> (area.getRight() - 38, top, 34, s));

    // The menu returns at once and answers later, when the dock may be gone, hence the
    // SafePointer. Channel and slot are captured now, so the choice applies to the channel the
    // menu was opened for even if another is selected meanwhile.
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this).withTargetScreenArea (target),
                        [safe = juce::Component::SafePointer<ChannelFxDock> (this), channel, slot] (int result)
                        {
                            if (auto* self = safe.getComponent())
                                self->applyEffectMenuResult (channel, slot, result);
                        });
}

// The item numbers are the results that applyEffectMenuResult tests, so both must change together.
// Dismissing the menu gives 0, which runs no action. Bypass is disabled while the effect loads.
juce::PopupMenu ChannelFxDock::buildEffectMenu (const Effect& effect) const
{
    juce::PopupMenu menu;
    menu.addSectionHeader (effect.name);
    menu.addItem (1, "Abrir", true);
    menu.addItem (2, effect.bypassed ? "Ligar" : "Desligar", ! effect.loading);
    menu.addSeparator();
    menu.addItem (3, "Tirar do canal", true);
    return menu;
}

void ChannelFxDock::applyEffectMenuResult (int channel, int slot, int result)
{
    if (result == 1 && source.openEffect)
        source.openEffect (channel, slot);
    else if (result == 2 && source.toggleBypass)
        source.toggleBypass (channel, slot);
    else if (result == 3 && source.removeEffect)
        source.removeEffect (channel, slot);

    layoutParts();
    repaint();
    lastSignature = signature();
}

//==============================================================================
void ChannelFxDock::toggleBrowser()
{
    if (browser != nullptr && browser->isVisible())
    {
        browser->setVisible (false);
        return;
    }

    auto* parent = getParentComponent();

    if (parent == nullptr)
        return;

    if (browser == nullptr)
    {
        browser = std::make_unique<Browser> (*this);
        // Added hidden to the parent, because it extends beyond the dock. It is filled and placed
        // before it is shown, and takes the focus last, since a hidden component cannot hold it.
        parent->addChildComponent (*browser);
    }

    browser->refreshList();
    positionBrowser();
    browser->setVisible (true);
    browser->toFront (false);
    browser->searchBox.grabKeyboardFocus();
}

void ChannelFxDock::positionBrowser()
{
    if (browser == nullptr)
        return;

    layoutParts();
    auto* parent = getParentComponent();

    if (parent == nullptr)
        return;

    if (stacked)
    {
        browser->setBounds (8, 8, std::max (parent->getWidth() - 16, 0), std::max (parent->getHeight() - 16, 0));
        return;
    }

    const int dx = getX(), dy = getY(), dw = getWidth();
    const int ax = addSlot >= 0 ? slotAreas[(size_t) addSlot].getX() : 0;
    // The browser sits above the dock with its left edge 40 pixels before the free slot, kept
    // within the dock's width. For a dock at (0, 700), 1000 wide, with that card at 419, bw is 580
    // and x 379; the browser covers 132 to 692 vertically.
    const int bw = juce::jlimit (360, 580, dw - 32);
    const int bh = juce::jlimit (236, 576, dy);
    const int x = juce::jlimit (dx + 8, std::max (dx + dw - bw - 8, dx + 8), dx + ax - 40);
    browser->setBounds (x, dy - bh + 8, bw, bh - 16);
}

// Flattens everything the dock shows into one string for comparison. Channel 2 named "Voz" with a
// bypassed "Comp" in the first slot gives "2|Voz|Compb|||"; the separators keep empty slots in
// their place.
juce::String ChannelFxDock::signature() const
{
    const int channel = currentChannel();
    juce::String s (channel);

    if (channel >= 0 && source.channelName)
        s << "|" << source.channelName (channel);

    for (int i = 0; i < 4; ++i)
    {
        s << "|";

        if (channel < 0)
            continue;

        const auto e = effectIn (channel, i);
        s << e.name;

        if (e.bypassed)
            s << "b";

        if (e.loading)
            s << "l";
    }

    return s;
}

void ChannelFxDock::timerCallback()
{
    if (! isShowing())
        return;

    const auto now = signature();

    if (now == lastSignature)
        return;

    lastSignature = now;
    layoutParts();
    repaint();

    // An open browser shows the channel, the target slot and which plugins are already in use, so
    // it has to follow the same change.
    if (browser != nullptr && browser->isVisible())
    {
        browser->refreshList();
        browser->repaint();
    }
}

void ChannelFxDock::resized()
{
    layoutParts();

    if (browser != nullptr && browser->isVisible())
        positionBrowser();
}

void ChannelFxDock::moved()
{
    // The browser is a sibling and does not move along with the dock.
    if (browser != nullptr && browser->isVisible())
        positionBrowser();
}

void ChannelFxDock::visibilityChanged()
{
    if (! isVisible() && browser != nullptr)
        browser->setVisible (false);
}

//==============================================================================
ChannelFxDock::Kind ChannelFxDock::kindOf (const juce::PluginDescription& d)
{
    juce::StringArray tokens;
    // Category and name are split into lower-case words: "Fx|Reverb" with "Hall-2" gives fx,
    // reverb, hall and 2.
    tokens.addTokens ((d.category + " " + d.name).toLowerCase(), " |/-_.,()[]:", "");
    tokens.removeEmptyStrings();

    if (tokens.isEmpty())
        return Kind::other;

    struct Group
    {
        Kind kind;
        std::initializer_list<const char*> words, prefixes;
    };

    // Order decides when several groups match, since each group is tried against all tokens before
    // the next. "Filter Delay" is a delay because that group comes before eq.
    const Group groups[] {
        { Kind::reverb, { "reverb", "verb", "hall", "plate", "shimmer", "room" }, { "reverb" } },
        { Kind::delay, {}, { "delay", "echo" } },
        { Kind::eq, { "eq", "equalizer", "equaliser", "filter" }, { "equali" } },
        { Kind::dynamics, { "dynamics", "compressor", "limiter", "gate", "deesser", "expander", "transient" },
          { "compress", "limit", "dynamic", "esser" } },
        { Kind::modulation, { "modulation", "chorus", "flanger", "phaser", "tremolo", "vibrato", "rotary", "leslie", "ensemble" },
          { "chorus", "flang", "phas", "modulat" } },
    };

    for (auto& group : groups)
        for (auto& token : tokens)
            if (dockTokenMatches (token, group.words, group.prefixes))
                return group.kind;

    return Kind::other;
}

// The chips in the browser carry their own copy of these names, so a changed label has to be
// changed there too.
juce::String ChannelFxDock::kindName (Kind kind)
{
    switch (kind)
    {
        case Kind::eq: return "EQ";
        case Kind::dynamics: return juce::String::fromUTF8 ("Din\xc3\xa2mica");
        case Kind::reverb: return "Reverb";
        case Kind::delay: return "Delay";
        case Kind::modulation: return juce::String::fromUTF8 ("Modula\xc3\xa7\xc3\xa3o");
        case Kind::other:
        default: return "Efeito";
    }
}
