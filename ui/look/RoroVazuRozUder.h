#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The application's default look: near-black greys with a crimson accent, on the framework's fourth-generation
    look. It keeps no state: every drawing decision comes from the component being drawn (its id, a few "solmea…"
    properties, its colours, size and state). The application owns one instance and installs it as the process-wide
    default; the stage skin, the transpose knob and other looks derive from it.

    Three style families, chosen by the boolean property "solmeaDesktopShell" found on the component or its nearest
    ancestor that has it: desktop shell (true), desktop controls (true, or no ancestor has it) and classic (false).

    Message thread only, except getTypefaceForFont, which the framework may call from any thread that draws text. */
class RoroVazuRozUder : public juce::LookAndFeel_V4
{
public:
    RoroVazuRozUder();
    ~RoroVazuRozUder() override = default;

    /** The colour scheme every component colour is derived from. */
    static juce::LookAndFeel_V4::ColourScheme belvarionColourScheme();

    /** The framework's Portuguese (pt-BR) translation table, as translation-file text. */
    static juce::String portugueseTranslationText();

    /** Builds the translation table and makes it the process-wide current translation. Called once at start-up,
        before any window is shown. */
    static void installPortugueseStrings();

    //==============================================================================
    // Style families and shared drawing (static, message thread).

    /** The nearest "solmeaDesktopShell" on the component or its parents; false when none has it. */
    static bool usesDesktopShell (const juce::Component& component);
    /** The nearest "solmeaDesktopShell" on the component or its parents; true when none has it. */
    static bool usesDesktopControls (const juce::Component& component);

    /** A bold font of the given height with extra kerning 0.14, for small spaced-out captions. */
    static juce::Font stageLabel (float height);

    /** One card of the mixer console. `accent` does not change the drawing. */
    static void drawGlassCard (juce::Graphics&, juce::Rectangle<float> area, float cornerSize, bool selected,
                               juce::Colour accent, bool recessed, bool warm, bool compactCorner);

    /** The logo mark, drawn procedurally and centred in the area. */
    static void drawBelvarionMark (juce::Graphics&, juce::Rectangle<float> area);

    //==============================================================================
    // The mark of the keyboard focus (static, message thread).
    //
    // A control's own look shows that it holds the keys wherever its drawing gives it a focus look (the focus
    // outlines of buttons, boxes, fields, switches, tick boxes, faders and knobs). Where a control's drawing has no
    // focus look at all (the stage skin's roles, the classic navigation buttons and add key, see-through buttons, a
    // toggle drawn as a push button, the framework's own sliders and the classic knobs, the buttons and tabs that
    // draw themselves without one), it wears the ring instead: one mark per control, never both.

    /** The ring that shows which control holds the keys where the control's look draws no focus of its own, so the
        player sees what Return or Space would press: 2 px of the accent, drawn whole inside `area` along its edge,
        its corners rounded by `cornerSize` (at most half the shorter side). A body filled with red (`onRed`: a
        primary action, the panic key, a switch that is on) gets it in white, which stands out where the accent
        would not. */
    static void drawFocusMark (juce::Graphics&, juce::Rectangle<float> area, float cornerSize, bool onRed = false);
    /** The ring's colour, on a red body or on any other. */
    static juce::Colour focusMarkColour (bool onRed = false);
    /** A push button's ring, while it holds the keys and where its background draws no focus outline (a clear
        background, the classic navigation buttons and add key): along the body that the look draws for it (its
        bounds less 1 on every side) and with that body's corners. Nothing for a button marked by
        drawsItsOwnFocusMark, whose own painting or its owner's shows its focus. Buttons that draw themselves call
        it last. */
    static void drawButtonFocusMark (juce::Graphics&, juce::Button&);
    /** A slider's ring, while it holds the keys: round the whole slider, its value box too (the box draws no
        background of its own). The looks call it for the sliders whose drawing has no focus look. */
    static void drawSliderFocusMark (juce::Graphics&, juce::Slider&);
    /** Whether a component shows itself that it holds the keys: buttons, combo boxes, text fields and sliders do
        (through the look or their own painting), and any component marked by drawsItsOwnFocusMark. Anything else
        that takes the keys (a page, a list, a scrolled view) gets its ring from the window. */
    static bool drawsOwnFocusMark (const juce::Component&);
    /** Marks a component whose own painting, or its owner's, shows that it holds the keys (and that repaints when
        the keys come or go): the look draws it no ring. */
    static void drawsItsOwnFocusMark (juce::Component&);

    //==============================================================================
    // Navigation drawing shared by buttons, menus and the stage skin (static, message thread).

    /** Whether a desktop-controls button draws as the red primary action, given its background colour. */
    static bool isDesktopPrimaryAction (const juce::Button&, juce::Colour backgroundColour);
    /** Draws an icon button ("solmeaPlainText" or "solmeaBtnIcon"); false when the button is none. */
    static bool drawIconButtonText (juce::Graphics&, juce::TextButton&);
    /** Icon and label of a navigation button in the desktop shell. */
    static void drawDesktopNavigationContents (juce::Graphics&, juce::TextButton&, bool highlighted, bool toggleOn);
    /** The save button's text without its leading status marks. */
    static juce::String saveStatusLabel (const juce::Button&);
    /** Whether the save button tells a failure: its text starts with the warning sign ("⚠ FALHOU", "⚠ Não salvo"). */
    static bool saveStatusFailed (const juce::Button&);
    /** Whether a navigation button shows its icon alone because the label does not fit. */
    static bool navigationLabelHidden (juce::TextButton&);
    /** Draws the line icon of an id in the current colour into the square at the area's top-left corner, as wide
        as the area. Unknown ids draw nothing. */
    static void drawDesktopNavigationIcon (juce::Graphics&, const juce::String& id, juce::Rectangle<float> area,
                                           bool recording);
    /** The plain form of the framework's placeholders wrapped in "<< " and " >>". */
    static juce::String plainNoDeviceText (const juce::String& text);
    /** The laid-out text of a tooltip. */
    static juce::TextLayout desktopTooltipLayout (const juce::String& text, float maxWidth);

    /** A title-bar button of document windows; remembers its framework button type (1, 2 or 4). */
    class PremiumTitleBarButton : public juce::Button
    {
    public:
        PremiumTitleBarButton (const juce::String& name, int type);
        int getType() const noexcept { return type; }
        void paintButton (juce::Graphics&, bool highlighted, bool down) override;

    private:
        const int type;
    };

    //==============================================================================
    // The framework's drawing operations.

    void drawScrollbar (juce::Graphics&, juce::ScrollBar&, int x, int y, int width, int height, bool isVertical,
                        int thumbStart, int thumbSize, bool isMouseOver, bool isMouseDown) override;

    /** Default sans-serif → Barlow (Bold or Regular), default monospaced → JetBrains Mono SemiBold; anything else
        (or a face that could not be made) is the framework's choice. Any thread. */
    juce::Typeface::Ptr getTypefaceForFont (const juce::Font&) override;

    /** The framework's layout, with room left of the file name box for its whole label ("arquivo:" is wider than
        the "file:" the framework's layout leaves room for). */
    void layoutFileBrowserComponent (juce::FileBrowserComponent&, juce::DirectoryContentsDisplayComponent*,
                                     juce::FilePreviewComponent*, juce::ComboBox* currentPathBox,
                                     juce::TextEditor* filenameBox, juce::Button* goUpButton) override;

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool highlighted, bool down) override;
    /** The face of a button's text, from its height and its width: a button that carries "solmeaFontWidth" is taken
        as that wide (the narrowest key of its row, so that the row reads in one face). */
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    /** Whether a button takes the face of its height whatever its width: the buttons of an alert box, and those of a
        component that carries "solmeaRowFont" (a row of keys that a player must read alike, "1" beside "10"). The
        smaller and bolder faces of narrow buttons are for other rows. */
    static bool keepsRowFont (const juce::Component&);
    /** The button's label, icon or sign, then the ring (drawButtonFocusMark) where its background has no focus outline. */
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool highlighted, bool down) override;

    void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool highlighted, bool down) override;
    void drawTickBox (juce::Graphics&, juce::Component&, float x, float y, float w, float h, bool ticked,
                      bool enabled, bool highlighted, bool down) override;

    void fillTextEditorBackground (juce::Graphics&, int width, int height, juce::TextEditor&) override;
    void drawTextEditorOutline (juce::Graphics&, int width, int height, juce::TextEditor&) override;

    void drawBubble (juce::Graphics&, juce::BubbleComponent&, const juce::Point<float>& tip,
                     const juce::Rectangle<float>& body) override;
    /** Takes the framework's drop shadow off a bubble. The framework gives every bubble one when it is built and
        has no hook for the look to refuse it, so drawBubble also clears it (after the paint that found it). */
    static void setComponentEffectForBubbleComponent (juce::BubbleComponent&);

    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
    void drawPopupMenuItem (juce::Graphics&, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                            bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                            const juce::String& shortcutText, const juce::Drawable* icon,
                            const juce::Colour* textColour) override;
    void drawPopupMenuSectionHeader (juce::Graphics&, const juce::Rectangle<int>& area,
                                     const juce::String& text) override;
    juce::Font getPopupMenuFont() override;
    void drawPopupMenuUpDownArrow (juce::Graphics&, int width, int height, bool isScrollUpArrow) override;
    void getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardHeight, int& idealWidth,
                                    int& idealHeight) override;
    /** The framework sizes a section header by asking for an item of standard height −1 and then adding half the
        height and a quarter of the width; this answers so that the header comes out at the look's header size. */
    void getIdealPopupMenuItemSizeWithOptions (const juce::String& text, bool isSeparator, int standardHeight,
                                               int& idealWidth, int& idealHeight,
                                               const juce::PopupMenu::Options&) override;
    /** The size a section header should have: as wide as an item with its text, as high as the standard item
        height but at least 30. */
    void getIdealPopupMenuSectionHeaderSize (const juce::String& text, int standardHeight, int& idealWidth,
                                             int& idealHeight);
    int getPopupMenuBorderSize() override;

    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                       int buttonW, int buttonH, juce::ComboBox&) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;
    void drawLabel (juce::Graphics&, juce::Label&) override;

    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                           float maxSliderPos, juce::Slider::SliderStyle, juce::Slider&) override;
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float proportion, float startAngle,
                           float endAngle, juce::Slider&) override;
    juce::Label* createSliderTextBox (juce::Slider&) override;

    juce::Rectangle<int> getTooltipBounds (const juce::String& text, juce::Point<int> screenPosition,
                                           juce::Rectangle<int> parentArea) override;
    void drawTooltip (juce::Graphics&, const juce::String& text, int width, int height) override;

    void drawDocumentWindowTitleBar (juce::DocumentWindow&, juce::Graphics&, int width, int height, int titleSpaceX,
                                     int titleSpaceW, const juce::Image* icon, bool drawTitleTextOnLeft) override;
    juce::Button* createDocumentWindowButton (int buttonType) override;
    void positionDocumentWindowButtons (juce::DocumentWindow&, int x, int y, int width, int height,
                                        juce::Button* minimiseButton, juce::Button* maximiseButton,
                                        juce::Button* closeButton, bool positionOnLeft) override;

    void drawLevelMeter (juce::Graphics&, int width, int height, float level) override;

    /** The framework's alert box, its title and message broken into lines that the box of its screen and window
        shows whole (belvarion::alerttext), known to the self-test's control map as "alertBox". */
    juce::AlertWindow* createAlertWindow (const juce::String& title, const juce::String& message,
                                          const juce::String& button1, const juce::String& button2,
                                          const juce::String& button3, juce::MessageBoxIconType iconType,
                                          int numButtons, juce::Component* associatedComponent) override;
    /** The framework's alert box with its icon kept inside the box, in the column left of the text and level with
        the title: the framework's own drawing lets a large triangle run over the box's edge and into the title. */
    void drawAlertBox (juce::Graphics&, juce::AlertWindow&, const juce::Rectangle<int>& textArea,
                       juce::TextLayout&) override;
    /** Where an alert box of these bounds draws its icon: a square of at most 48 in the 80-pixel column the
        framework leaves left of the text, from the title's top line. */
    static juce::Rectangle<float> alertIconArea (juce::Rectangle<int> alertBounds);

private:
    /** Whether a component is marked by drawsItsOwnFocusMark. */
    static bool marksItsOwnFocus (const juce::Component&);
    /** Whether the background drawButtonBackground gives a button has no focus outline. */
    static bool drawsNoButtonFocus (const juce::Button&);
    /** The knob drawRotarySlider draws, its focus outline included, before the classic knob's ring. */
    void drawRotaryKnob (juce::Graphics&, int x, int y, int width, int height, float proportion, float startAngle,
                         float endAngle, juce::Slider&);
    /** Everything drawButtonText draws but the focus ring. */
    void drawButtonLabel (juce::Graphics&, juce::TextButton&, bool highlighted, bool down);
    void drawNavigationIconAndLabel (juce::Graphics&, juce::TextButton&);
    void drawDesktopShellFader (juce::Graphics&, int x, int y, int w, int h, float pos, juce::Slider::SliderStyle,
                                juce::Slider&);
    void drawClassicMasterFader (juce::Graphics&, int x, int y, int w, int h, float pos, juce::Slider&);
    void drawClassicVerticalFader (juce::Graphics&, int x, int y, int w, int h, float pos, juce::Slider&);
};
