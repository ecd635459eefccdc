#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <functional>
#include <memory>

/** The rack of insert effects of one mixer channel: four effect slots in series, shown as cards ("Efeito 1" to
    "Efeito 4"). It holds no effect state: everything it shows is read, and everything it does is asked, through
    the ten hooks of `Source`, which its owner fills; it polls them eight times a second and repaints only when
    what they report changed. In bar mode it is the main window's bottom band; in stacked mode it lives in the
    channel-effects sheet. Plug-ins arrive from its browser by a click or as a drag whose text is "solmeafx:" and
    the plug-in's identifier string. Message thread only. */
class ChannelFxDock : public juce::Component,
                      public juce::DragAndDropTarget,
                      private juce::Timer
{
public:
    /** One slot's effect; an empty name means an empty slot. While `loading`, the name is the coming plug-in's. */
    struct Effect
    {
        juce::String name;
        bool bypassed = false;
        bool loading = false;
    };

    /** The owner's hooks; each may be empty, and an empty one is never called. */
    struct Source
    {
        std::function<int()> selectedChannel;
        std::function<juce::String (int)> channelName;
        std::function<Effect (int, int)> effectAt;
        std::function<juce::Array<juce::PluginDescription>()> effectPlugins;
        std::function<void (int, int, const juce::PluginDescription&)> loadEffect;
        std::function<void (int, int)> removeEffect;
        std::function<void (int, int)> openEffect;
        std::function<void (int, int)> toggleBypass;
        std::function<bool()> learnActive;
        std::function<void (int, int, juce::Rectangle<int>)> armLearn;
    };

    /** How an effect plug-in is classed; the browser's chips use the same numbers. */
    enum class Kind { other = 0, eq = 1, dynamics = 2, reverb = 3, delay = 4, modulation = 5 };

    class Browser;

    ChannelFxDock();
    ~ChannelFxDock() override;

    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void visibilityChanged() override;
    void paint (juce::Graphics&) override;
    void resized() override;
    void moved() override;
    bool isInterestedInDragSource (const SourceDetails&) override;
    void itemDragEnter (const SourceDetails&) override;
    void itemDragMove (const SourceDetails&) override;
    void itemDragExit (const SourceDetails&) override;
    void itemDropped (const SourceDetails&) override;
    void timerCallback() override;

    /** The part under a point: 0 nothing, 1 power button, 2 card body, 3 more button, 4 add card; `slot` gets the
        slot hit or −1. */
    int partAt (juce::Point<int> point, int& slot) const;
    void layoutParts();
    /** The slot a drop at this point fills, −1 for none. */
    int dropIndexAt (juce::Point<int> point) const;
    /** Loads the listed effect plug-in with this identifier into the slot (the add slot when negative). */
    void addByIdentifier (const juce::String& identifier, int slot);
    void showEffectMenu (int slot);
    /** The effect card's menu: its name, "Abrir", "Ligar" or "Desligar" (off while loading), "Tirar do canal". */
    juce::PopupMenu buildEffectMenu (const Effect&) const;
    void toggleBrowser();
    void positionBrowser();
    juce::String signature() const;
    /** The effect slot's menu result: 1 open, 2 on/off, 3 take out of the channel. */
    void applyEffectMenuResult (int channel, int slot, int result);

    static Kind kindOf (const juce::PluginDescription&);
    static juce::String kindName (Kind);

    void paintEffect (juce::Graphics&, int slot) const;
    void paintAdd (juce::Graphics&, int slot) const;
    void paintEmpty (juce::Graphics&, int slot) const;
    static void drawDashed (juce::Graphics&, juce::Rectangle<float>, juce::Colour);

    /** The power and more buttons' size for the dock's height: height − 32 within 24..36. */
    int buttonSize() const noexcept { return juce::jlimit (24, 36, getHeight() - 32); }
    int currentChannel() const { return source.selectedChannel ? source.selectedChannel() : -1; }
    Effect effectIn (int channel, int slot) const;
    Browser* getBrowser() const noexcept { return browser.get(); }

    Source source;
    std::unique_ptr<Browser> browser;
    std::array<juce::Rectangle<int>, 4> slotAreas;
    juce::Rectangle<int> headerArea;
    int hoverPart = 0;
    int hoverSlot = -1;
    int dropSlot = -1;
    int addSlot = -1;
    bool stacked = false;
    juce::String lastSignature;

    static constexpr const char* dragPrefix = "solmeafx:";

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChannelFxDock)
};

/** The pop-up list of effect plug-ins of a dock: a search field, six kind chips, rows sorted by name. A click on a
    row (or its "Adicionar") adds the plug-in to the first empty slot; dragging a row by its grip places it on a
    chosen card. Lives as a sibling of the dock in the dock's parent. Message thread only. */
class ChannelFxDock::Browser : public juce::Component,
                               public juce::ListBoxModel
{
public:
    explicit Browser (ChannelFxDock& dock);
    ~Browser() override;

    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void resized() override;
    int getNumRows() override;
    void paintListBoxItem (int, juce::Graphics&, int, int, bool) override {}
    juce::Component* refreshComponentForRow (int row, bool selected, juce::Component* existing) override;

    void refreshList();
    /** The plug-in of a row is added to the first empty slot and the browser hides. */
    void addRow (int row);
    /** The details line of a row: maker (or format), kind, and "já é o Efeito n" when the channel holds it. */
    juce::String detailsFor (const juce::PluginDescription&) const;

    class Row;

    ChannelFxDock& dock;
    juce::TextEditor searchBox;
    std::array<juce::TextButton, 6> kindChips;
    int filterKind = 0;
    juce::ListBox list;
    juce::TextButton closeButton { "Fechar" };
    juce::Array<juce::PluginDescription> shown;
    juce::Rectangle<int> titleArea, hintArea;

    JUCE_DECLARE_NON_COPYABLE (Browser)
};

/** One row of the browser: grip, name and details, and an "Adicionar" button. */
class ChannelFxDock::Browser::Row : public juce::Component
{
public:
    explicit Row (Browser& owner);

    void mouseEnter (const juce::MouseEvent&) override { repaint(); }
    void mouseExit (const juce::MouseEvent&) override { repaint(); }
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;

    Browser& owner;
    juce::TextButton addButton { "Adicionar" };
    int row = -1;
    bool dragArmed = false;
};

/** The full-window sheet with a channel's effects in the compact layout: a dimmed backdrop, a panel at the bottom
    with a title, "Concluir", a stacked dock and a hint. Never deletes itself: `onClose` asks the owner. */
class ChannelFxSheet : public juce::Component
{
public:
    explicit ChannelFxSheet (const ChannelFxDock::Source& source);

    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void resized() override;

    std::function<void()> onClose;
    ChannelFxDock dock;
    juce::TextButton doneButton;
    juce::Rectangle<int> panelArea, titleArea, hintArea;
};
