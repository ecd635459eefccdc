#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

/** The "Mais" sheet: a dimmed backdrop over the whole window with a card listing tools and system pages. Every
    row stands for one of the window's navigation buttons; choosing it dismisses the sheet and clicks that button,
    so the sheet has no action of its own. The dismissal is only asked for (the owner posts the deletion), so the
    sheet is never deleted inside its own mouse handler. Message thread. */
class MoreSheet : public juce::Component
{
public:
    struct Item
    {
        juce::String componentId;   // the linked button's id; also picks the row's icon
        juce::String title;
        juce::String subtitle;
        juce::Button* target = nullptr;   // not owned
        bool tools = false;               // "FERRAMENTAS" (true) or "SISTEMA"
    };

    explicit MoreSheet (std::vector<Item> items);

    /** Run by "Fechar", a click outside the card, and a row's choice (before its button is clicked). */
    std::function<void()> onDismiss;

    /** The right edge of the "Mais" button: the card starts 8 to its right. */
    void setLeftInset (int inset) noexcept { leftInset = inset; }

    const std::vector<Item>& getItems() const noexcept { return items; }
    const std::vector<juce::Rectangle<int>>& getRowBounds() const noexcept { return rows; }
    juce::Rectangle<int> getCardBounds() const noexcept { return card; }
    juce::Rectangle<int> getTitleBounds() const noexcept { return title; }
    int getPressedRow() const noexcept { return pressedRow; }
    juce::TextButton& getCloseButton() noexcept { return closeButton; }
    /** The number of section headings: one, plus one for every row whose section differs from the row before. */
    int sectionCount() const noexcept;

    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

private:
    int rowAt (juce::Point<int>) const;
    bool startsSection (size_t row) const noexcept { return row == 0 || items[row].tools != items[row - 1].tools; }

    std::vector<Item> items;
    std::vector<juce::Rectangle<int>> rows;
    juce::TextButton closeButton { "Fechar" };
    juce::Rectangle<int> card, title;
    int leftInset = 0;
    int pressedRow = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MoreSheet)
};
