/*
 * Builds the organ editor as a header, six page buttons, a page area and a status line, and keeps
 * them in step with the model. A timer pulls one snapshot from the sink ten times a second and
 * hands it to the header, the LIVE page and the editing pages. User gestures travel the other way
 * as sink calls, and the header's buttons change their state when a later snapshot confirms it.
 * Layout starts from the size class of the shell, which has to reach the header and the LIVE page
 * before they are laid out. The public editor class forwards to Impl, which owns the component
 * tree.
 */
#include "ui/organeditor/SolmeaOrganEditor.h"

#include "ui/organeditor/SolmeaOrganControls.h"
#include "ui/organeditor/SolmeaOrganCharacterPage.h"
#include "ui/organeditor/SolmeaOrganDrawbarsPage.h"
#include "ui/organeditor/SolmeaOrganPresetsPage.h"
#include "ui/organeditor/SolmeaOrganRotaryPage.h"
#include "ui/organeditor/SolmeaOrganWorshipPage.h"
#include "ui/organeditor/SolmeaOrganLiveCards.h"

#include <cmath>

namespace belvarion::organ
{

using Layout = SolmeaOrganLayout;
using EditorTokens = SolmeaOrganDesignTokens;

namespace
{
    // Converting NaN or infinity to int is undefined, so such values become 0. In the default
    // rounding mode ties go to the even number: 62.5 gives 62 and 63.5 gives 64.
    int editorRounded (float v) { return std::isfinite (v) ? (int) std::nearbyint (v) : 0; }

    void setButtonTextIfChanged (juce::Button& b, const juce::String& text)
    {
        if (b.getButtonText() != text)
            b.setButtonText (text);
    }

    // A medium window switches on its width: 880 pixels gets the compact header, 920 the wide one.
    // Layout, button texts and painting all ask this same question, so they cannot disagree about
    // the mode.
    bool isCompactHeader (Layout::SizeClass sizeClass, int width)
    {
        return sizeClass == Layout::SizeClass::compactPortrait || sizeClass == Layout::SizeClass::compactLandscape
               || (sizeClass == Layout::SizeClass::medium && width < 900);
    }
}

//==============================================================================================================
class HeaderComponent : public juce::Component
{
public:
    explicit HeaderComponent (SolmeaOrganParameterSink& s) : sink (s)
    {
        auto setUp = [this] (juce::TextButton& b, const char* title, const char* description)
        {
            b.setButtonText (title);
            b.setTitle (title);
            b.setDescription (description);
            b.setTooltip (description);
            b.setWantsKeyboardFocus (true);
            // A click must not flip the toggle state by itself; refreshFromModel sets it from the
            // snapshot, so a request the sink does not carry out leaves the button as it was.
            b.setClickingTogglesState (false);
            addAndMakeVisible (b);
        };

        setUp (presetButton, "Current organ preset", "Open the preset browser");
        setUp (midiButton, "MIDI status", "MIDI input state");
        setUp (qualityButton, "Engine quality", "Cycle engine quality between Eco, Standard and Ultra");
        setUp (powerButton, "Organ engine power", "Enable or bypass the organ engine");

        cpuLabel.setTitle ("CPU usage");
        cpuLabel.setDescription ("Organ engine CPU usage");
        cpuLabel.setJustificationType (juce::Justification::centred);
        // The label's text is invisible because paint draws the CPU reading itself. The label
        // stays in place to give assistive technology a named component with the value as text.
        cpuLabel.setColour (juce::Label::textColourId, juce::Colours::transparentBlack);
        cpuLabel.setInterceptsMouseClicks (false, false);
        cpuLabel.setAccessible (true);
        addAndMakeVisible (cpuLabel);

        presetButton.onClick = [this] { if (onPresetsRequested) onPresetsRequested(); };
        qualityButton.onClick = [this]
        {
            // Steps from eco to standard to ultra and back to eco; a value outside 0 to 2 leads to
            // standard. The field quality is not changed here, so two clicks before the next
            // refresh ask for the same setting twice.
            const auto next = quality == 2 ? SolmeaOrganQuality::eco
                                           : (quality == 1 ? SolmeaOrganQuality::ultra : SolmeaOrganQuality::standard);
            sink.setQuality (next);
        };
        // Asks for the opposite of the last snapshot's state and leaves engineEnabled alone until
        // a refresh brings the answer.
        powerButton.onClick = [this] { sink.setEngineEnabled (! engineEnabled); };
        // Changes the accessible description and sends nothing to the sink; the description then
        // keeps that wording until the next click.
        midiButton.onClick = [this]
        {
            midiButton.setDescription (midiConnected ? "MIDI input connected and ready" : "No MIDI input connected");
        };
    }

    bool isCompact() const { return isCompactHeader (static_cast<Layout::SizeClass> (sizeClass), getWidth()); }

    // Fills the row from both ends. The cursor moves right past badge, wordmark and subtitle,
    // right moves left past power, CPU, quality and MIDI, and the preset button gets what remains
    // between them. The order of the calls is therefore the order on screen, and earlier calls win
    // when space runs out.
    void resized() override
    {
        const int w = getWidth(), h = getHeight();
        const bool compact = isCompact();
        const int pad = compact ? 5 : 10, gap = compact ? 4 : 7;
        int inner = juce::jmax (0, w - 2 * pad);

        if (rightInset > 0)
            inner = juce::jmax (0, inner - juce::jmin (inner / 2, rightInset));

        const int top = 5, rowH = juce::jmax (0, h - 10);
        int cursor = pad;
        int right = pad + inner;
        // The free space between the two ends. Widths and gaps are clamped to it, so a crowded row
        // shrinks parts to zero width instead of letting them overlap.
        auto left = [&] { return juce::jmax (0, right - cursor); };

        const int mark = juce::jmin (compact ? 34 : 48, inner);
        const int badge = compact ? 30 : 42;
        badgeArea = juce::Rectangle<int> (cursor, top, mark, rowH).withSizeKeepingCentre (badge, badge);
        cursor += mark;
        cursor += juce::jmin (gap, left());

        // Cuts a slice off the right end and moves right to its left edge, so the next call lands
        // beside it.
        auto fromRight = [&] (int width) -> juce::Rectangle<int>
        {
            const int wd = juce::jmin (width, left());
            right -= wd;
            return { right, top, wd, rowH };
        };
        auto rightGap = [&] { right -= juce::jmin (gap, left()); };

        const bool roomy = w - rightInset >= 600;

        if (compact)
        {
            // With an inset on a narrow header the wordmark goes first, and at 429 pixels or less
            // the CPU meter goes too, which leaves more room for the preset button.
            if (rightInset > 0 && w < 480)
                wordmarkArea = {};
            else
            {
                // Below 600 free pixels the wordmark takes a fifth of the width, between limits:
                // 250 wide gives 52, 300 gives 60 and 400 gives 78, since 80 is over the cap.
                const int m = roomy ? 78 : (w < 260 ? 52 : juce::jmin (w / 5, 78));
                const int ww = juce::jmin (left(), m);
                wordmarkArea = { cursor, top, ww, rowH };
                cursor += ww;
            }

            subtitleArea = {};
            powerButton.setBounds (fromRight (roomy ? 52 : 40));
            rightGap();

            if (rightInset > 0 && w <= 429)
                cpuMeterArea = {};
            else
            {
                cpuMeterArea = fromRight (roomy ? 48 : 34);
                rightGap();
            }

            qualityButton.setBounds (fromRight (roomy ? 58 : 40));
            rightGap();
            midiButton.setBounds (fromRight (roomy ? 72 : 40));
        }
        else
        {
            const int ww = juce::jmin (132, left());
            wordmarkArea = { cursor, top, ww, rowH };
            cursor += ww;
            cursor += juce::jmin (18, left());
            // The subtitle gets 130 pixels below a width of 780, then a sixth of the width up to
            // 210: 900 gives 150, and 1366 gives 210 instead of 227.
            const int sw = juce::jmin (w < 780 ? 130 : juce::jmin (w / 6, 210), left());
            subtitleArea = { cursor, top, sw, rowH };
            cursor += sw;
            cursor += juce::jmin (gap, left());

            powerButton.setBounds (fromRight (82));
            rightGap();
            cpuMeterArea = fromRight (58);
            rightGap();
            qualityButton.setBounds (fromRight (112));
            rightGap();
            midiButton.setBounds (fromRight (96));
        }

        cpuLabel.setBounds (cpuMeterArea);
        cursor += juce::jmin (gap, left());
        // In the wide layout at 1366 pixels without an inset, the cursor ends at 439 and right at
        // 987, so the preset button is 548 wide.
        presetButton.setBounds (cursor, top, left(), rowH);
        // The wording depends on the width as well as on the model, so it has to be redone after a
        // resize too.
        updateResponsiveButtonTexts();
    }

    void updateResponsiveButtonTexts()
    {
        const bool compact = isCompact();

        // An empty preset name leaves the button's present text standing, which at the start is
        // the title given in the constructor.
        if (presetName.isNotEmpty())
        {
            juce::String text;

            if (compact)
                text = getWidth() > 340 ? presetName : presetName.upToFirstOccurrenceOf (" ", false, false);
            else
                text = presetCategory.toUpperCase() + "  " + presetName;

            setButtonTextIfChanged (presetButton, text);
        }

        // Activity is tested before connection, so incoming controller data shows even when the
        // snapshot reports no connected input.
        if (midiActivity)
            setButtonTextIfChanged (midiButton, compact ? "CC" : "MIDI CC");
        else if (midiConnected)
            setButtonTextIfChanged (midiButton, compact ? "MIDI" : "MIDI READY");
        else
            setButtonTextIfChanged (midiButton, compact ? "OFF" : "MIDI OFF");

        static const char* const qualities[] = { "ECO", "STD", "ULTRA" };
        const juce::String q = quality >= 0 && quality <= 2 ? juce::String (qualities[quality]) : juce::String();
        // Cutting to three letters changes just the longest word, ULTRA to ULT. A quality outside
        // 0 to 2 gives an empty text instead of reading past the array.
        setButtonTextIfChanged (qualityButton, compact ? q.substring (0, 3) : q);
        setButtonTextIfChanged (powerButton, engineEnabled ? (compact ? "ON" : "POWER ON") : (compact ? "OFF" : "BYPASS"));
    }

    void paint (juce::Graphics& g) override
    {
        using T = EditorTokens;
        const auto b = getLocalBounds().toFloat();
        g.setGradientFill (juce::ColourGradient (T::raised.brighter (0.04f), 0.0f, 0.0f, T::canvas, 0.0f, b.getBottom(), false));
        g.fillAll();
        g.setColour (T::accent.withAlpha (0.78f));
        g.fillRect (b.withTop (b.getBottom() - 2.0f));

        if (! badgeArea.isEmpty())
        {
            const auto a = badgeArea.toFloat();
            // The badge is drawn on a grid of 11 units, so its parts scale together between the 30
            // and 42 pixel sizes. The corner radius stops at 8: 30 pixels gives 6.6, while 42
            // would give 9.24 and is cut to 8.
            const float s = a.getWidth(), u = s / 11.0f, cx = a.getCentreX();
            g.setColour (T::accentPressed);
            g.fillRoundedRectangle (a, juce::jmin (0.22f * s, 8.0f));
            g.setColour (T::accent.brighter (0.25f));
            g.drawRoundedRectangle (a.reduced (0.5f), juce::jmin (0.22f * s, 8.0f), 1.0f);
            g.setColour (T::textPrimary);
            // These two bars cross near the top of the badge: an upright one centred on cx and a
            // flat one four units wide.
            g.fillRoundedRectangle (cx - 0.55f * u, a.getY() + 1.35f * u, 1.1f * u, 4.1f * u, 0.3f * u);
            g.fillRoundedRectangle (cx - 2.0f * u, a.getY() + 2.35f * u, 4.0f * u, u, 0.3f * u);
            // The block keeps two units clear at the left, right and bottom: its top offset 2u +
            // 0.45s plus its height 0.55s - 4u comes to s - 2u. The loop below cuts it into four
            // equal fields with three lines.
            const juce::Rectangle<float> block (a.getX() + 2.0f * u, a.getY() + 2.0f * u + 0.45f * s,
                                                juce::jmax (0.0f, s - 4.0f * u), juce::jmax (0.0f, 0.55f * s - 4.0f * u));
            g.setColour (T::textPrimary.withAlpha (0.92f));
            g.fillRoundedRectangle (block, 0.35f * u);
            g.setColour (T::panel);
            for (int k = 1; k <= 3; ++k)
            {
                const float x = block.getX() + block.getWidth() * (float) k / 4.0f;
                g.drawLine (x, block.getY(), x, block.getBottom(), 1.0f);
            }
        }

        const juce::String product ("Belvarion");

        if (! wordmarkArea.isEmpty())
        {
            if (isCompact())
            {
                g.setColour (T::textPrimary);
                g.setFont (T::wordmarkFont (12.5f));
                g.drawText (product, wordmarkArea, juce::Justification::centredLeft, true);
            }
            else
            {
                const auto font = T::wordmarkFont (20.0f);
                g.setFont (font);
                const auto first = product.substring (0, 6);
                g.setColour (T::textPrimary);
                g.drawText (first, wordmarkArea, juce::Justification::centredLeft, true);
                // The second part of the name starts where the first ends, measured in the font
                // both are drawn with. The limit to the area's width keeps the trimmed rectangle
                // from going negative when the wordmark is squeezed.
                const int split = juce::roundToInt (font.getStringWidthFloat (first));
                g.setColour (T::accent);
                g.drawText (product.substring (6), wordmarkArea.withTrimmedLeft (juce::jmin (split, wordmarkArea.getWidth())),
                            juce::Justification::centredLeft, true);
                g.setColour (T::textMuted);
                g.setFont (T::stageLabelFont (10.0f));
                g.drawText ("SOLMEA ORGAN ENGINE", subtitleArea, juce::Justification::centredLeft, true);
            }
        }

        if (! cpuMeterArea.isEmpty())
        {
            const auto a = cpuMeterArea.toFloat();
            g.setColour (T::well);
            g.fillRoundedRectangle (a, 6.0f);
            g.setColour (T::outline.withAlpha (0.86f));
            g.drawRoundedRectangle (a.reduced (0.5f), 6.0f, 1.0f);
            const bool compact = isCompact();
            auto upper = cpuMeterArea.withHeight (cpuMeterArea.getHeight() / 2);
            g.setColour (T::textMuted);
            g.setFont (T::stageLabelFont (compact ? 7.0f : 8.0f));
            g.drawText ("CPU", upper, juce::Justification::centred, true);
            // The colour is chosen from the rounded number, so it agrees with the text: 79.6 reads
            // 80% and already turns to the alert colour.
            const int readout = editorRounded (cpuPercent);
            g.setColour (readout >= 80 ? T::alert : T::live);
            g.setFont (T::valueFont (compact ? 9.0f : 11.0f));
            // The lower half takes what the upper one left, so an odd height loses no pixel: 41
            // splits into 20 and 21.
            g.drawText (juce::String (readout) + "%", cpuMeterArea.withTrimmedTop (upper.getHeight()),
                        juce::Justification::centred, true);
        }
    }

    std::function<void()> onPresetsRequested;
    SolmeaOrganParameterSink& sink;
    // sizeClass holds a Layout::SizeClass as an int, and rightInset the pixels kept free at the
    // right edge. Writing either one lays out nothing, so resized has to be called afterwards.
    int sizeClass = 3, rightInset = 0;
    // Copies from the last snapshot, written by refreshFromModel. The click handlers work out
    // their requests from them, and updateResponsiveButtonTexts and paint show them.
    int quality = 1;
    bool engineEnabled = true, midiConnected = true, midiActivity = false;
    float cpuPercent = 0.0f;
    juce::String presetName, presetCategory;
    juce::TextButton presetButton, midiButton, qualityButton, powerButton;
    juce::Label cpuLabel;
    juce::Rectangle<int> badgeArea, wordmarkArea, subtitleArea, cpuMeterArea;
};

//==============================================================================================================
class LivePageComponent : public juce::Component
{
public:
    explicit LivePageComponent (SolmeaOrganParameterSink& sink)
        : drawbarsPanel ("DRAWBARS", "HARMONIC ENGINE", true)
    {
        setTitle ("Live performance page");
        setDescription ("No-scroll performance surface");
        addAndMakeVisible (drawbarsPanel);
        addAndMakeVisible (bank);
        // The capture refers to the sink object itself, not to the constructor's parameter, so the
        // sink has to live as long as this page.
        bank.onDrawbarChanged = [&sink] (int drawbar, int position) { sink.setDrawbar (drawbar, position); };

        for (int k = 0; k < 7; ++k)
        {
            // A card's kind equals its place in the array; the layout arrays in resized and
            // getLiveCard index by the same number.
            cards[(size_t) k] = std::make_unique<LivePerformanceCard> (k, sink);
            addAndMakeVisible (*cards[(size_t) k]);
        }
    }

    void paint (juce::Graphics& g) override { g.fillAll (EditorTokens::canvas); }

    void resized() override
    {
        // Reads sizeClass, so the owner has to store a new class before it triggers this layout.
        live = Layout::calculateLive (getLocalBounds(), static_cast<Layout::SizeClass> (sizeClass));
        drawbarsPanel.setBounds (live.drawbars);
        bank.setTwoRowLayout (live.twoRowDrawbars);
        // Content bounds are relative to the panel, but the bank is the panel's sibling, so the
        // panel's position is added to reach page coordinates.
        bank.setBounds (drawbarsPanel.getContentBounds() + drawbarsPanel.getPosition());

        for (size_t i = 0; i < 7; ++i)
        {
            cards[i]->setVisible (live.cardVisible[i]);
            cards[i]->setBounds (live.cards[i]);
        }
    }

    int sizeClass = 3;
    Layout::LiveLayout live;
    SolmeaOrganPanel drawbarsPanel;
    SolmeaOrganDrawbarBank bank;
    std::array<std::unique_ptr<LivePerformanceCard>, 7> cards;
};

//==============================================================================================================
class SolmeaOrganEditor::Impl : public juce::Component
{
public:
    Impl (SolmeaOrganEditor& e, SolmeaOrganParameterSink& s) : editor (e), sink (s), header (s), livePage (s)
    {
        // Children without a look of their own inherit this one through the component tree. The
        // destructor has to clear it again, because the Component base outlives the member look.
        setLookAndFeel (&look);
        setTitle ("Solmea Organ Engine");
        setDescription ("Belvarion organ performance and editing interface");

        addAndMakeVisible (header);

        for (int i = 0; i < 6; ++i)
        {
            auto& b = pageButtons[(size_t) i];
            // The loop index serves as page value, button position and, plus one, shortcut digit.
            // Changing the order of the pages therefore touches the buttons, editingPages and
            // keyPressed together.
            const auto page = static_cast<Layout::Page> (i);
            const auto name = Layout::pageName (page);
            const juce::String n (i + 1);
            b.setButtonText (name);
            b.setTitle (name + " page");
            b.setDescription ("Open " + name + " page. Shortcut " + n);
            b.setTooltip ("Open " + name + " - key " + n);
            b.setWantsKeyboardFocus (true);
            b.onClick = [this, page] { setPage (page); };
            addAndMakeVisible (b);
        }

        // The LIVE page fits its area and never scrolls, except on a page area too low to hold its drawbars and
        // every card whole: it then keeps that height and scrolls instead of squeezing the cards.
        liveViewport.setScrollBarsShown (true, false);
        liveViewport.setWantsKeyboardFocus (false);
        // The false tells the viewport not to delete the page, which is a member of this object.
        liveViewport.setViewedComponent (&livePage, false);
        addAndMakeVisible (liveViewport);

        viewport.setScrollBarsShown (true, false);
        viewport.setScrollOnDragMode (juce::Viewport::ScrollOnDragMode::all);
        viewport.setWantsKeyboardFocus (false);
        viewport.setTitle ("Scrollable advanced organ page");
        addChildComponent (viewport);

        // Slot 0 stays null because the LIVE page is a member with its own viewport. Code that
        // walks this array has to skip the null entry.
        editingPages[1] = std::make_unique<DrawbarsEditingPage> (s);
        editingPages[2] = std::make_unique<CharacterEditingPage> (s);
        editingPages[3] = std::make_unique<RotaryEditingPage> (s);
        editingPages[4] = std::make_unique<WorshipEditingPage> (s);
        auto presets = std::make_unique<PresetsEditingPage> (s);
        // The pointer is kept because refresh, which takes the preset list, is called on the
        // concrete type and not through EditingPageBase. Ownership moves to the array in the next
        // line.
        presetsPage = presets.get();
        editingPages[5] = std::move (presets);

        statusLabel.setJustificationType (juce::Justification::centredLeft);
        statusLabel.setFont (EditorTokens::stageLabelFont (9.5f));
        statusLabel.setColour (juce::Label::backgroundColourId, juce::Colours::transparentBlack);
        statusLabel.setColour (juce::Label::outlineColourId, juce::Colours::transparentBlack);
        statusLabel.setColour (juce::Label::textColourId, EditorTokens::live.withAlpha (0.85f));
        statusLabel.setTitle ("Seamless switching status");
        statusLabel.setDescription ("Organ engine is ready");
        statusLabel.setInterceptsMouseClicks (false, false);
        addAndMakeVisible (statusLabel);

        header.onPresetsRequested = [this] { setPage (Layout::Page::presets); };
        // Selecting the page first puts buttons and viewports in a consistent state; the refresh
        // after it then fills the controls without waiting for the first timer tick.
        setPage (Layout::Page::live);
        refreshFromModel();
    }

    ~Impl() override
    {
        // The pages are declared after viewport and so are destroyed before it. Detaching them
        // first means neither viewport still refers to a page while the members are being torn
        // down.
        viewport.setViewedComponent (nullptr, false);
        liveViewport.setViewedComponent (nullptr, false);
        setLookAndFeel (nullptr);
    }

    // Switches the visible page and lays everything out again. Leaving an editing page detaches it
    // without deleting it, so its component and control state are still there on return. A value
    // outside the six pages changes nothing.
    void setPage (Layout::Page page)
    {
        const int index = static_cast<int> (page);

        if (index < 0 || index >= 6)
            return;

        active = page;

        for (int i = 0; i < 6; ++i)
            pageButtons[(size_t) i].setToggleState (i == index, juce::dontSendNotification);

        if (page == Layout::Page::live)
        {
            viewport.setViewedComponent (nullptr, false);
            viewport.setVisible (false);
            liveViewport.setVisible (true);
        }
        else
        {
            liveViewport.setVisible (false);
            viewport.setVisible (true);
            viewport.setViewedComponent (editingPages[(size_t) index].get(), false);
            // An editing page opens at its top, and choosing the page that is already open scrolls
            // it back there.
            viewport.setViewPosition (0, 0);
            sizeEditingPage();
        }

        // Called directly because the window's size has not changed, so no resize would come by
        // itself.
        resized();

        // The handler can be null, for example while the editor is being built and has no window
        // yet.
        if (auto* handler = editor.getAccessibilityHandler())
            handler->notifyAccessibilityEvent (juce::AccessibilityEvent::structureChanged);
    }

    void placeLivePage (juce::Rectangle<int> pageArea)
    {
        liveViewport.setBounds (pageArea);
        const auto sizeClass = static_cast<Layout::SizeClass> (livePage.sizeClass);
        const int needed = Layout::minimumLiveHeight (pageArea.withZeroOrigin(), sizeClass);
        // When the area is too low, the page becomes as tall as needed and the vertical scroll bar
        // appears, so its thickness is taken off the width. With 300 available and 360 needed, the
        // page is 360 high and scrolls by 60; with 400 available it fills the area at full width.
        const int width = pageArea.getHeight() < needed ? pageArea.getWidth() - liveViewport.getScrollBarThickness()
                                                        : pageArea.getWidth();
        livePage.setBounds (0, 0, juce::jmax (1, width), juce::jmax (pageArea.getHeight(), needed));
    }

    void sizeEditingPage()
    {
        // The LIVE page has no entry in editingPages, so going on would dereference null.
        if (active == Layout::Page::live)
            return;

        auto& page = *editingPages[(size_t) static_cast<int> (active)];
        // Needs the viewport's final bounds, since both the width and the preferred height come
        // from them; resized sets those just before it calls this.
        const int w = juce::jmax (1, viewport.getMaximumVisibleWidth());
        const auto before = page.getBounds();
        page.setBounds (0, 0, w, Layout::preferredEditingPageHeight (active, w, viewport.getHeight()));

        // The page's header follows the visible height, which can change while the page keeps its size.
        if (page.getBounds() == before)
        {
            page.resized();
            page.repaint();
        }
    }

    void resized() override
    {
        const auto previousClass = shell.sizeClass;
        shell = Layout::calculateShell (getLocalBounds());
        // The first pass counts as a change even if the class equals the default in shell, so
        // header and LIVE page receive the real class at least once.
        const bool classChanged = ! shellLaidOut || previousClass != shell.sizeClass;

        if (classChanged)
            header.sizeClass = static_cast<int> (shell.sizeClass);

        header.setBounds (shell.header);

        if (classChanged)
        {
            // setBounds calls resized when the size differs. A new class can come with an
            // unchanged header size, so the layout is repeated here by hand.
            header.resized();
            header.repaint();
        }

        const auto nav = shell.navigation;
        int x = nav.getX();

        for (int i = 0; i < 6; ++i)
        {
            const int remaining = juce::jmax (0, nav.getRight() - x);
            // Integer division leaves a remainder, which the last button takes: a bar 400 wide
            // gives five buttons of 66 and a sixth of 70.
            const int w = i < 5 ? juce::jmin (remaining, nav.getWidth() / 6) : remaining;
            auto& b = pageButtons[(size_t) i];
            b.setBounds (x, nav.getY(), w, nav.getHeight());
            x += w;

            const auto page = static_cast<Layout::Page> (i);
            juce::String text = nav.getWidth() >= 700 ? Layout::pageName (page) : Layout::compactPageName (page);

            if (page == Layout::Page::presets && nav.getWidth() < 700 && getWidth() < 341)
                text = "SETS";

            setButtonTextIfChanged (b, text);
        }

        const auto content = shell.content;
        // The band under the page area holds the status line. It is limited to the content height,
        // so pageHeight never becomes negative.
        const int band = juce::jmin (content.getHeight(), shell.sizeClass == Layout::SizeClass::compactLandscape ? 36 : 42);
        const int pageHeight = content.getHeight() - band;

        // Has to come before placeLivePage, which reads this class to find the minimum height and
        // may start the page's own layout.
        if (classChanged)
            livePage.sizeClass = static_cast<int> (shell.sizeClass);

        const juce::Rectangle<int> pageArea (content.getX(), content.getY(), content.getWidth(), pageHeight);
        placeLivePage (pageArea);

        if (classChanged)
            livePage.resized();

        viewport.setBounds (pageArea);
        sizeEditingPage();

        // The label stays 12 pixels narrower than the content, up to 300: content 200 wide gives
        // 188, and 400 gives 300. Below 162 the width is held at 150.
        statusLabel.setBounds (content.getX() + 6, content.getY() + pageHeight + 3,
                               content.getWidth() < 162 ? 150 : juce::jmin (content.getWidth(), 312) - 12,
                               juce::jmax (0, band - 6));
        statusLabel.toFront (false);
        shellLaidOut = true;
    }

    void paint (juce::Graphics& g) override
    {
        using T = EditorTokens;
        g.fillAll (T::canvas);
        g.setColour (T::well);
        g.fillRect (shell.navigation);
        g.setColour (T::outline);
        const auto nav = shell.navigation;
        // The line lies on the edge facing the pages: the top row of a bar at the bottom, or the
        // last row of a bar above the content.
        g.drawHorizontalLine (shell.navigationAtBottom ? nav.getY() : nav.getBottom() - 1, (float) nav.getX(), (float) nav.getRight());
    }

    /** The bypass box goes over the pages: painted under them, the opaque LIVE page would hide it. */
    void paintOverChildren (juce::Graphics& g) override
    {
        using T = EditorTokens;

        if (! model.engineEnabled)
        {
            // Dims the content area and not the header or the navigation, so the power button
            // stays in plain view. This is paint alone and takes no mouse events away from the
            // pages.
            const auto content = shell.content;
            g.setColour (T::canvas.withAlpha (0.64f));
            g.fillRect (content);
            // At full size the box is 384 - 24 = 360 by 90 - 16 = 74 pixels, centred; smaller
            // content shrinks it with the same margins.
            const auto box = content.withSizeKeepingCentre (juce::jmin (content.getWidth(), 384) - 24,
                                                            juce::jmin (content.getHeight(), 90) - 16).toFloat();
            g.setColour (T::well);
            g.fillRoundedRectangle (box, 14.0f);
            g.setColour (T::outline.withAlpha (0.86f));
            g.drawRoundedRectangle (box.reduced (0.5f), 14.0f, 1.0f);
            g.setColour (T::alert);
            g.setFont (T::stageLabelFont (12.0f));
            g.drawFittedText ("ORGAN ENGINE BYPASS", box.reduced (10.0f).toNearestInt(), juce::Justification::centred, 1);
        }
    }

    void refreshFromModel()
    {
        // One snapshot is taken and used for the whole pass, so header, pages and status line show
        // the same moment.
        model = sink.getUiSnapshot();

        header.quality = static_cast<int> (model.quality);
        header.engineEnabled = model.engineEnabled;
        header.midiConnected = model.midiConnected;
        header.midiActivity = model.midiActivity;
        // A reading that is not finite becomes 0 before the limits apply, since a comparison with
        // NaN would not clamp it; 130 becomes 100.
        header.cpuPercent = juce::jlimit (0.0f, 100.0f, std::isfinite (model.cpuPercent) ? model.cpuPercent : 0.0f);
        header.presetName = model.presetName;
        header.presetCategory = model.presetCategory;
        header.updateResponsiveButtonTexts();

        header.presetButton.setTitle ("Current preset: " + model.presetName);
        header.presetButton.setDescription ("Open Presets. Category " + model.presetCategory);
        header.midiButton.setToggleState (model.midiActivity, juce::dontSendNotification);
        header.midiButton.setTitle (model.midiConnected ? "MIDI connected" : "MIDI disconnected");
        static const char* const qualityWords[] = { "ECO", "STANDARD", "ULTRA" };
        const int q = static_cast<int> (model.quality);
        header.qualityButton.setTitle ("Quality " + juce::String (q >= 0 && q <= 2 ? qualityWords[q] : ""));
        header.powerButton.setToggleState (model.engineEnabled, juce::dontSendNotification);
        header.powerButton.setTitle (model.engineEnabled ? "Organ engine enabled" : "Organ engine bypassed");
        const juce::String cpu ("CPU " + juce::String (editorRounded (header.cpuPercent)) + " percent");
        // Feeds the invisible label with the same rounded number that the header paints, so the
        // spoken and the visible value agree.
        header.cpuLabel.setText (cpu, juce::dontSendNotification);
        header.cpuLabel.setDescription (cpu);
        header.repaint (header.cpuMeterArea);

        // Without notification, because onDrawbarChanged would otherwise send the model's own
        // values back to the sink at every refresh.
        livePage.bank.setValues (model.drawbars, juce::dontSendNotification);
        livePage.bank.setMidiFeedback (model.midiDrawbar, model.midiDrawbarPickup);

        for (auto& card : livePage.cards)
            card->showSnapshot (model);

        for (auto& page : editingPages)
            if (page != nullptr)
                page->showSnapshot (model);

        // The preset page is served twice: showSnapshot in the loop above, then this call, which
        // also brings the list of presets.
        presetsPage->refresh (model, sink.getPresetSummaries());

        juce::String status;

        if (model.seamlessSwitching)
            status = "  SEAMLESS  " + juce::String (editorRounded (model.seamlessProgress * 100.0f)) + "%  " + model.statusText;
        else
            status = "  ENGINE READY  -  " + model.statusText;

        if (statusLabel.getText() != status)
            statusLabel.setText (status, juce::dontSendNotification);

        statusLabel.setColour (juce::Label::textColourId, model.seamlessSwitching ? EditorTokens::gold : EditorTokens::live);
        statusLabel.setDescription (model.statusText);
        // The whole surface is repainted because the bypass overlay depends on the new model and
        // covers all of the content.
        repaint();
    }

    SolmeaOrganEditor& editor;
    SolmeaOrganParameterSink& sink;
    // Declared before the child components, so it is destroyed after them and outlives their use
    // of it.
    SolmeaOrganLookAndFeel look;
    Layout::ShellLayout shell;
    // False until the first resized has finished, which makes that pass hand out the size class
    // whatever its value.
    bool shellLaidOut = false;
    SolmeaOrganUiSnapshot model;
    Layout::Page active = Layout::Page::live;
    HeaderComponent header;
    std::array<juce::TextButton, 6> pageButtons;
    LivePageComponent livePage;
    juce::Viewport liveViewport;
    juce::Viewport viewport;
    std::array<std::unique_ptr<EditingPageBase>, 6> editingPages;
    // Points to the object owned by editingPages[5] and stays valid as long as that entry is not
    // replaced.
    PresetsEditingPage* presetsPage = nullptr;
    juce::Label statusLabel;
};

//==============================================================================================================
SolmeaOrganEditor::SolmeaOrganEditor (SolmeaOrganParameterSink& sink)
{
    // Has to exist before setSize, whose call to resized uses impl without a check; the timer
    // starts last for the same reason.
    impl = std::make_unique<Impl> (*this, sink);
    setTitle ("Solmea Organ Engine");
    setDescription ("Responsive Belvarion organ editor");
    setWantsKeyboardFocus (true);
    setFocusContainerType (juce::Component::FocusContainerType::keyboardFocusContainer);
    addAndMakeVisible (*impl);
    setSize (1366, 768);
    startTimerHz (10);
}

SolmeaOrganEditor::~SolmeaOrganEditor()
{
    // The timer callback uses impl, so it is stopped before impl is destroyed.
    stopTimer();
    impl.reset();
}

void SolmeaOrganEditor::paint (juce::Graphics& g) { g.fillAll (EditorTokens::canvas); }
void SolmeaOrganEditor::resized() { impl->setBounds (getLocalBounds()); }

bool SolmeaOrganEditor::keyPressed (const juce::KeyPress& key)
{
    const auto c = key.getTextCharacter();

    if (c >= '1' && c <= '6' && ! key.getModifiers().isCommandDown() && ! key.getModifiers().isAltDown())
    {
        // The digit gives the page index, so '3' opens index 2. With the command or alt modifier
        // held, the key goes on to the base class and leaves those shortcuts to others.
        showPage (static_cast<Layout::Page> (c - '1'));
        return true;
    }

    return juce::Component::keyPressed (key);
}

void SolmeaOrganEditor::showPage (Layout::Page page) { impl->setPage (page); }
Layout::Page SolmeaOrganEditor::getActivePage() const { return impl->active; }
// Ends the periodic refresh alone; refreshNow still pulls a snapshot on request.
void SolmeaOrganEditor::stopModelRefresh() { stopTimer(); }
bool SolmeaOrganEditor::isModelRefreshRunning() const { return isTimerRunning(); }
void SolmeaOrganEditor::timerCallback() { impl->refreshFromModel(); }
void SolmeaOrganEditor::refreshNow() { impl->refreshFromModel(); }

void SolmeaOrganEditor::setHeaderRightInset (int inset)
{
    // Negative insets count as 0. The header keeps its size when the inset changes, so its layout
    // and painting are started by hand; an equal value returns early and costs neither.
    inset = juce::jmax (0, inset);

    if (inset == impl->header.rightInset)
        return;

    impl->header.rightInset = inset;
    impl->header.resized();
    impl->header.repaint();
}

// Returns a reference into Impl, so its contents change with the next layout and it must not be
// kept beyond the editor's life.
const Layout::ShellLayout& SolmeaOrganEditor::getShellLayout() const { return impl->shell; }
const Layout::LiveLayout& SolmeaOrganEditor::getLiveLayout() const { return impl->livePage.live; }

juce::Rectangle<int> SolmeaOrganEditor::getNavigationButtonBounds (int index) const
{
    // The bounds are in Impl's coordinates, which match the editor's because Impl fills it from
    // the origin. A wrong index gives an empty rectangle.
    return index >= 0 && index < 6 ? impl->pageButtons[(size_t) index].getBounds() : juce::Rectangle<int>();
}

juce::Rectangle<int> SolmeaOrganEditor::getLiveDrawbarBounds (int index) const
{
    // Converts the bank's origin through its parents, so the position follows the scroll offset of
    // the LIVE viewport. A wrong index returns an empty rectangle at that origin, not at 0, 0.
    const auto offset = impl->getLocalPoint (&impl->livePage.bank, juce::Point<int>());

    if (index < 0 || index > 8)
        return juce::Rectangle<int>().withPosition (offset);

    return impl->livePage.bank.getDrawbarBounds (index) + offset;
}

juce::TextButton* SolmeaOrganEditor::getNavigationButton (int index) const
{
    return index >= 0 && index < 6 ? &impl->pageButtons[(size_t) index] : nullptr;
}

juce::TextButton* SolmeaOrganEditor::getHeaderButton (const juce::String& which) const
{
    auto& h = impl->header;
    if (which == "preset") return &h.presetButton;
    if (which == "midi") return &h.midiButton;
    if (which == "quality") return &h.qualityButton;
    if (which == "power") return &h.powerButton;
    return nullptr;
}

// Areas are in the header's own coordinates. An unknown name and a part dropped for lack of room
// both give an empty rectangle.
juce::Rectangle<int> SolmeaOrganEditor::getHeaderArea (const juce::String& which) const
{
    auto& h = impl->header;
    if (which == "badge") return h.badgeArea;
    if (which == "wordmark") return h.wordmarkArea;
    if (which == "subtitle") return h.subtitleArea;
    if (which == "cpu") return h.cpuMeterArea;
    return {};
}

juce::String SolmeaOrganEditor::getStatusText() const { return impl->statusLabel.getText(); }

LivePerformanceCard* SolmeaOrganEditor::getLiveCard (int kind) const
{
    return kind >= 0 && kind < 7 ? impl->livePage.cards[(size_t) kind].get() : nullptr;
}

SolmeaOrganDrawbarBank* SolmeaOrganEditor::getLiveDrawbarBank() const { return &impl->livePage.bank; }

juce::Component* SolmeaOrganEditor::getEditingPage (Layout::Page page) const
{
    const int i = static_cast<int> (page);
    // Index 0, the LIVE page, gives null like a value out of range, because it is not an editing
    // page.
    return i >= 1 && i < 6 ? impl->editingPages[(size_t) i].get() : nullptr;
}

// Answers from the last snapshot, the same value paintOverChildren tests, so it turns true after a
// refresh and not at the click.
bool SolmeaOrganEditor::isBypassShown() const { return ! impl->model.engineEnabled; }

} // namespace belvarion::organ
