/*
 * Shows MIDI inputs as a column of switches and the audio input level as a segmented bar. For the
 * switches, sync() is the way in: it rebuilds the rows if the identifiers differ, then reads every
 * enabled state afresh, while user clicks leave through onToggle. The bar is independent of that:
 * each timer tick hands a reading to takeLevel(), which drops small changes, and paint() turns the
 * kept level into lit segments.
 */
#include "ui/audio/MidiInputSwitches.h"

#include <cmath>

namespace belvarion::audiopage
{

void MidiInputSwitches::sync (const juce::Array<juce::MidiDeviceInfo>& devices, juce::AudioDeviceManager& manager,
                              bool receivingNow)
{
    sync (devices, [&manager] (const juce::String& id) { return manager.isMidiInputDeviceEnabled (id); }, receivingNow);
}

void MidiInputSwitches::sync (const juce::Array<juce::MidiDeviceInfo>& devices,
                              const std::function<bool (const juce::String&)>& isEnabled, bool receivingNow)
{
    juce::StringArray ids;

    for (const auto& device : devices)
        ids.add (device.identifier);

    // The order counts too, since rows and identifiers are matched by index below.
    if (ids != identifiers)
    {
        identifiers = ids;
        rows.clear();
        ++rebuilds;

        for (const auto& device : devices)
        {
            auto* row = rows.add (new juce::ToggleButton (device.name));
            row->setColour (juce::ToggleButton::textColourId, juce::Colour (0xfff5f3f4u));
            row->setMouseClickGrabsKeyboardFocus (false);
            // The identifier is copied because device refers to the caller's array, which may be
            // gone by the time of a click. The row pointer stays valid, as the row itself owns
            // this handler.
            row->onClick = [this, row, identifier = device.identifier]
            {
                if (onToggle != nullptr)
                    onToggle (identifier, row->getToggleState());
            };
            addAndMakeVisible (row);
        }

        // One row's height is kept for an empty list, where paint() writes its message.
        setSize (getWidth(), std::max (rows.size(), 1) * rowHeight);
        // setSize() calls resized() just when the size changes. Swapping one device for another
        // keeps the height, and the new rows would be left without bounds.
        resized();
    }

    int first = -1;

    for (int i = 0; i < rows.size(); ++i)
    {
        const bool enabled = isEnabled != nullptr && isEnabled (identifiers[i]);
        // With a notification, mirroring the state would come back through onToggle as if the user
        // had clicked.
        rows[i]->setToggleState (enabled, juce::dontSendNotification);

        if (enabled && first < 0)
            first = i;
    }

    if (first != firstEnabledRow || receivingNow != receiving)
    {
        firstEnabledRow = first;
        receiving = receivingNow;
        repaint();
    }
}

void MidiInputSwitches::resized()
{
    const int w = getWidth();

    for (int i = 0; i < rows.size(); ++i)
    {
        // Row 1 starts at 48 and is 36 high. The right-hand 104 px stay free for the "recebendo"
        // mark, and a component too short for a row gives it height 0.
        const int top = rowHeight * i + 4;
        rows[i]->setBounds (12, top, std::max (w - 116, 0), std::max (0, std::min (rowHeight - 8, getHeight() - top)));
    }
}

void MidiInputSwitches::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    g.setFont (juce::Font (13.0f));

    if (rows.isEmpty())
    {
        g.setColour (juce::Colour (0xffa3a1adu));
        g.drawText ("Nenhum teclado MIDI encontrado: conecte pelo USB", juce::Rectangle<int> (0, 0, w, std::min (h, rowHeight)),
                    juce::Justification::centredLeft, true);
        return;
    }

    for (int i = 0; i < rows.size(); ++i)
    {
        const auto y = (float) (rowHeight * i);
        g.setColour (juce::Colour (0xff1c1c24u));
        g.fillRoundedRectangle (0.0f, y + 2.0f, (float) w, 40.0f, 6.0f);
        g.setColour (juce::Colour (0xff2b2b36u));
        g.drawRoundedRectangle (0.5f, y + 2.5f, (float) w - 1.0f, 39.0f, 6.0f, 1.0f);
    }

    if (receiving && firstEnabledRow >= 0)
    {
        const auto green = juce::Colour (0xff3ddc84u);
        const auto y = (float) (rowHeight * firstEnabledRow);
        g.setColour (green);
        g.fillEllipse (juce::Rectangle<float> (7.0f, 7.0f).withCentre ({ (float) w - 96.0f, y + 18.5f }));
        g.drawText ("recebendo", juce::Rectangle<int> (w - 83, rowHeight * firstEnabledRow, 71, rowHeight),
                    juce::Justification::centredLeft, false);
    }
}

//==============================================================================
int InputLevelBar::segmentsFor (int width) noexcept
{
    // A segment and its gap take 9 px, but the last needs no gap, hence the + 3: a width of 96
    // gives 11 segments, ending exactly at 96.
    return std::max ((width + 3) / 9, 1);
}

int InputLevelBar::litSegments (int segments, float v) noexcept
{
    // A NaN fails the comparison as well and counts as silence.
    const float clamped = v > 0.0f ? std::min (v, 1.0f) : 0.0f;
    // The square root lifts quiet levels: of 20 segments, 0.25 lights 10 and 0.01 still lights 2.
    return (int) std::lround (segments * std::sqrt (clamped));
}

void InputLevelBar::timerCallback()
{
    takeLevel (meter != nullptr ? (float) meter->getCurrentLevel() : 0.0f);
}

void InputLevelBar::takeLevel (float v)
{
    // Compared with the last level kept, not the last reading, so a slow drift adds up until it
    // shows.
    if (std::abs (v - level) > 0.004f)
    {
        level = v;
        ++repaints;
        repaint();
    }
}

void InputLevelBar::paint (juce::Graphics& g)
{
    const int n = segmentsFor (getWidth());
    const int lit = litSegments (n, level);
    const int green = greenSegments (n);

    for (int i = 0; i < n; ++i)
    {
        const auto colour = i < lit ? (i < green ? 0xff3ddc84u : 0xffff5a6eu) : 0xff23232cu;
        g.setColour (juce::Colour (colour));
        g.fillRoundedRectangle ((float) (9 * i), 0.0f, 6.0f, (float) getHeight(), 1.5f);
    }
}

} // namespace belvarion::audiopage
