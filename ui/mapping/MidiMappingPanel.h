#pragma once

// The MIDI mapping page: every command a MIDI control can drive, with what drives it now, narrowed by category and
// search text. One command is selected at a time; the page then arms learn for it, edits its binding by hand
// (message type, channel, number, device, mode) and asks its owner to save it, or asks to delete its binding. It
// also offers device detection, quick on-screen mapping, import, export and a guarded "clear everything".
//
// The page holds no mapping state of its own: its owner builds the command list from the live maps, hands it over
// with setCommands, answers the callbacks and reports progress through the status methods. The page only shows,
// filters, selects and edits copies.
//
// Thread contract: message thread only.

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>

class MidiMappingPanel : public juce::Component, private juce::Timer
{
public:
    /** What a command drives; the page uses it for the row icon and the identity test only. */
    enum class TargetKind : int
    {
        LayerVolume = 0,
        LayerReverb = 1,
        LayerCompression = 2,
        PadCutoff = 3,
        PadVolume = 4,
        MasterVolume = 5,
        Parameter = 6,
        Panic = 7,
        NextScene = 8,
        PreviousScene = 9,
        LoadScene = 10,
        PadProgram = 11,
        TapTempo = 12,
        SustainToggle = 13,
        PadSynthToggle = 14,
        NordControl = 15,
        MixerAction = 16,
        None = 17
    };

    /** The kind of the status line, which picks its colour. */
    enum class Status : int { Idle = 0, Busy = 1, Listening = 2, Success = 3, Warning = 4, Error = 5 };

    /** One row of the page. The owner makes them; the page copies them. */
    struct Command
    {
        juce::String label;
        juce::String category;
        juce::String bindingKind { "CC" };
        juce::String deviceName;
        juce::String bindingText;
        int channel = 1;
        int number = -1;
        int mode = 1;
        TargetKind kind = TargetKind::None;
        int value = -1;
        int slotIndex = -2;
        int parameterIndex = -1;
        int insertIndex = -1;
        juce::String parameterId;
        juce::String parameterName;
        juce::String processorIdentity;
        bool hasStoredTarget = false;
        int storedSlotIndex = -2;
        int storedParameterIndex = -1;
        int storedInsertIndex = -1;
        juce::String storedParameterId;
        juce::String storedParameterName;
        juce::String storedProcessorIdentity;
        juce::String storedSource;
        juce::String storedSourceName;
        int storedChannel = 0;
        int storedNumber = -1;
        bool storedIsNote = false;
        bool isBound = false;
        bool hasDuplicateBinding = false;
        bool needsRevalidation = false;
        int subIndex = -1;

        /** Same processor place and the same parameter (by id, or by name when neither has an id). */
        static bool sameSelectedParameterIdentity (const Command& a, const Command& b);
        /** Same binding, same target and the same stored mapping; names, category and flags do not count. */
        static bool sameStableIdentity (const Command& a, const Command& b);
    };

    struct Category
    {
        juce::String name;
        int count = 0;
    };

    static constexpr int numCategories = 10;

    MidiMappingPanel();
    ~MidiMappingPanel() override;

    //==============================================================================
    // The owner's operations.
    void setCommands (juce::Array<Command> list);
    void setDevice (const juce::String& name, bool connected);
    void setStatus (const juce::String& text, Status kind);
    void showMapped (const juce::String& target, int channel, int number, bool saved, bool isNote);
    void showActivity (const juce::String& target, int channel, int controller, int value);
    void showPickup (const juce::String& target, int channel, int controller);
    void showConflict (const juce::String& text);
    void setLearning (bool on, bool notify);

    /** Active mappings shown in the toolbar badge; the owner writes it, then repaints `getToolbarArea()`. */
    int mappingCount = 0;

    //==============================================================================
    // Callbacks the owner assigns; an unset one is skipped.
    std::function<void (bool on)> onLearningChanged;
    std::function<void()> onDetectDevices;
    std::function<void()> onQuickMap;
    std::function<void()> onImport;
    std::function<void()> onExport;
    std::function<void (bool confirmed)> onClearAll;
    std::function<void (const Command&)> onSelect;
    std::function<void (const Command&)> onDelete;
    std::function<void (const Command&)> onArm;
    std::function<void (const Command&)> onSave;

    //==============================================================================
    /** Row height, capacity and maximum scroll for `rowCount` rows in a rows area `areaHeight` high. */
    struct RowGeometry
    {
        int rowHeight = 29;
        int capacity = 1;
        int maximumScroll = 0;
    };
    static RowGeometry rowGeometryFor (int areaHeight, int rowCount);

    /** The seven table columns for a width: x offsets from the left edge and widths. */
    struct Column
    {
        int x = 0;
        int width = 0;
    };
    static std::array<Column, 7> tableColumns (int width);

    /** The pill width for a text in an area `areaWidth` wide. */
    static int pillWidth (const juce::String& text, int areaWidth);

    // State for the owner and for tests.
    const juce::Array<Command>& getCommands() const noexcept { return commands; }
    const juce::Array<int>& getVisibleRows() const noexcept { return visibleRows; }
    const std::array<Category, numCategories>& getCategories() const noexcept { return categories; }
    int getSelectedIndex() const noexcept { return selectedIndex; }
    int getSelectedCategory() const noexcept { return selectedCategory; }
    int getScrollOffset() const noexcept { return scrollOffset; }
    int getHoveredRow() const noexcept { return hoveredRow; }
    const juce::String& getStatusText() const noexcept { return statusText; }
    Status getStatus() const noexcept { return status; }
    bool isLearning() const noexcept { return learning; }
    bool isClearConfirmPending() const noexcept { return clearConfirmPending; }
    bool isDeviceConnected() const noexcept { return deviceConnected; }
    const juce::String& getDetectedDeviceName() const noexcept { return detectedDeviceName; }
    int getTimerHz() const noexcept { return timerHz; }

    juce::Rectangle<int> getHeroArea() const noexcept { return heroArea; }
    juce::Rectangle<int> getToolbarArea() const noexcept { return toolbarArea; }
    juce::Rectangle<int> getCategoriesArea() const noexcept { return categoriesArea; }
    juce::Rectangle<int> getTableArea() const noexcept { return tableArea; }
    juce::Rectangle<int> getDetailsArea() const noexcept { return detailsArea; }
    juce::Rectangle<int> getDeviceArea() const noexcept { return deviceArea; }
    juce::Rectangle<int> getTableHeaderArea() const noexcept { return tableHeaderArea; }
    juce::Rectangle<int> getTableRowsArea() const noexcept { return tableRowsArea; }
    juce::Rectangle<int> getStatusArea() const noexcept { return statusArea; }
    const juce::Array<juce::Rectangle<int>>& getCategoryCells() const noexcept { return categoryCells; }
    const juce::Array<juce::Rectangle<int>>& getFieldCells() const noexcept { return fieldCells; }

    juce::TextEditor& getSearchBox() noexcept { return searchBox; }
    juce::TextButton& getDetectButton() noexcept { return detectButton; }
    juce::TextButton& getQuickMapButton() noexcept { return quickMapButton; }
    juce::TextButton& getLearnButton() noexcept { return learnButton; }
    juce::TextButton& getImportButton() noexcept { return importButton; }
    juce::TextButton& getExportButton() noexcept { return exportButton; }
    juce::TextButton& getClearButton() noexcept { return clearButton; }
    juce::TextButton& getArmButton() noexcept { return armButton; }
    juce::TextButton& getSaveButton() noexcept { return saveButton; }
    juce::ComboBox& getTypeBox() noexcept { return typeBox; }
    juce::ComboBox& getChannelBox() noexcept { return channelBox; }
    juce::ComboBox& getNumberBox() noexcept { return numberBox; }
    juce::ComboBox& getDeviceBox() noexcept { return deviceBox; }
    juce::ComboBox& getControlBox() noexcept { return controlBox; }
    juce::ComboBox& getModeBox() noexcept { return modeBox; }

    /** The timer's step, callable by tests with the clock they choose. */
    void timerStep (juce::uint32 nowMs);

    //==============================================================================
    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;

private:
    void timerCallback() override;
    void startTimerAt (int hz);
    void stopTimerNow();

    void rebuildCategoryCounts();
    void rebuildVisibleRows();
    void updateDetails();
    void repaintStatus();
    void scrollToPointer (int y);

    void learnButtonClicked();
    void clearButtonClicked();
    void saveButtonClicked();

    // Painting (MidiMappingPanelPaint.cpp).
    void drawCard (juce::Graphics&, juce::Rectangle<int> area, float radius, bool accent) const;
    void drawHero (juce::Graphics&) const;
    void drawStatus (juce::Graphics&) const;
    void drawToolbar (juce::Graphics&) const;
    void drawCategories (juce::Graphics&);
    void drawTable (juce::Graphics&) const;
    void drawDetails (juce::Graphics&) const;
    static void drawCommandIcon (juce::Graphics&, juce::Rectangle<int> area, TargetKind kind, bool selected);
    static void drawPill (juce::Graphics&, juce::Rectangle<int> area, const juce::String& text, juce::Colour colour);
    static void drawCell (juce::Graphics&, juce::Rectangle<int> area, const juce::String& text);

    juce::Array<Command> commands;
    juce::Array<int> visibleRows;
    std::array<Category, numCategories> categories;
    juce::Array<juce::Rectangle<int>> categoryCells, fieldCells;
    juce::Rectangle<int> heroArea, toolbarArea, categoriesArea, tableArea, detailsArea, deviceArea, tableHeaderArea,
                         tableRowsArea, statusArea;
    juce::String detectedDeviceName, statusText;
    bool deviceConnected = false;
    bool learning = false;
    bool clearConfirmPending = false;
    bool draggingScrollbar = false;
    int selectedCategory = 0;
    int selectedIndex = -1;
    int hoveredRow = -1;
    int scrollOffset = 0;
    Status status = Status::Idle;
    juce::uint32 clearDeadlineMs = 0;
    juce::uint32 statusSinceMs = 0;
    juce::uint32 learnSinceMs = 0;
    int timerHz = 0;

    juce::TextEditor searchBox;
    juce::TextButton detectButton { "Detectar dispositivos" };
    juce::TextButton quickMapButton { "Mapear na tela" };
    juce::TextButton learnButton { "Modo de aprendizado" };
    juce::TextButton importButton { "Importar" };
    juce::TextButton exportButton { "Exportar" };
    juce::TextButton clearButton { "Limpar mapas" };
    juce::TextButton armButton { "Armar" };
    juce::TextButton saveButton;
    juce::ComboBox typeBox, channelBox, numberBox, deviceBox, controlBox, modeBox;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiMappingPanel)
};
