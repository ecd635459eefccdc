/*
 * Walks a tree of visible components and collects the value texts that do not fit the room they
 * are drawn in or that read like unrounded numbers. The walk hands sliders, labels and components
 * that list their own drawn values to separate checks, which all end in checkText. A slider is
 * tried with values from its whole travel, while labels and drawn values are judged by the text
 * they hold at that moment. The findings gather in one vector, a parent's before its children's,
 * and can then be turned into a readable report.
 */
#include "tests/app/ValueBoxFit.h"
#include "ui/look/DrawnValues.h"

#include <cstdlib>
#include <cxxabi.h>
#include <typeinfo>

namespace belvarion::test
{

namespace
{
    // Names a component by its class without namespaces, then its ID and name where set: a
    // juce::Slider with the ID "gain" becomes "Slider #gain".
    juce::String componentWord (juce::Component& c)
    {
        int status = 0;
        auto* demangled = abi::__cxa_demangle (typeid (c).name(), nullptr, nullptr, &status);
        juce::String word (status == 0 && demangled != nullptr ? demangled : typeid (c).name());
        // The demangler allocates its result with malloc, so it is freed here, after the text was
        // copied; freeing null after a failure does nothing.
        std::free (demangled);
        word = word.fromLastOccurrenceOf ("::", false, false);

        if (c.getComponentID().isNotEmpty())
            word << " #" << c.getComponentID();

        if (c.getName().isNotEmpty())
            word << " '" << c.getName() << "'";

        return word;
    }

    // Climbs from the component to the root and puts each parent in front, so the path reads from
    // the root down. Without the root among the parents it ends at the topmost one.
    juce::String pathOf (juce::Component& c, juce::Component& root)
    {
        juce::StringArray parts;

        for (auto* p = &c; p != nullptr; p = p->getParentComponent())
        {
            parts.insert (0, componentWord (*p));

            if (p == &root)
                break;
        }

        return parts.joinIntoString (" > ");
    }

    // The text box is the slider's first visible label child; null means there is nothing to
    // measure.
    juce::Label* textBoxOf (juce::Slider& slider)
    {
        if (slider.getTextBoxPosition() == juce::Slider::NoTextBox)
            return nullptr;

        for (auto* child : slider.getChildren())
            if (auto* label = dynamic_cast<juce::Label*> (child))
                if (label->isVisible())
                    return label;

        return nullptr;
    }

    /** Every value a slider can show: each step when there are few, else points spread along its travel. */
    juce::Array<double> valuesOf (juce::Slider& slider)
    {
        juce::Array<double> values;
        const auto range = slider.getRange();
        const auto interval = slider.getInterval();

        // An interval of 0 means a continuous slider, which has no steps to list. A range of 0 to
        // 127 in steps of 1 gives 128 values.
        if (interval > 0.0 && range.getLength() / interval <= 4000.0)
        {
            // The extra half step keeps the end value when repeated adding drifts a little past
            // it, and jmin caps what overshoots: 0 to 1 in steps of 0.35 gives 0, 0.35, 0.7 and
            // then 1 instead of 1.05.
            for (double v = range.getStart(); v <= range.getEnd() + interval * 0.5; v += interval)
                values.add (juce::jmin (v, range.getEnd()));
        }
        else
        {
            // Equal parts of the travel, not of the range, so a skewed slider is sampled as
            // densely as its thumb moves.
            for (int i = 0; i <= 2000; ++i)
                values.add (slider.proportionOfLengthToValue ((double) i / 2000.0));
        }

        // The value shown now may lie between the sampled points.
        values.add (slider.getValue());
        return values;
    }

    // One text can add two entries, one for its size and one for its digits. The flags belong to
    // the caller, who keeps them across calls to get each kind reported just once.
    void checkText (std::vector<ValueBoxMisfit>& out, const juce::String& where, const juce::String& text,
                    const juce::Font& font, juce::Point<float> room, bool& reportedFit, bool& reportedRaw)
    {
        const auto width = font.getStringWidthFloat (text);
        const auto height = font.getHeight();

        // The small allowances absorb rounding: in a room 40 px wide, a text of 40.005 px passes
        // and one of 40.02 px is reported.
        if (! reportedFit && (width > room.x + 0.01f || height > room.y + 0.5f))
        {
            out.push_back ({ where, text, width, height, room.x, room.y, false });
            reportedFit = true;
        }

        if (! reportedRaw && looksLikeRawNumber (text))
        {
            out.push_back ({ where, text, width, height, room.x, room.y, true });
            reportedRaw = true;
        }
    }

    void checkSlider (std::vector<ValueBoxMisfit>& out, juce::Slider& slider, juce::Component& root)
    {
        auto* box = textBoxOf (slider);

        // While the box is being edited it holds the user's typing, and a box without width shows
        // nothing.
        if (box == nullptr || box->isBeingEdited() || box->getWidth() <= 0)
            return;

        auto& look = box->getLookAndFeel();
        const auto font = look.getLabelFont (*box);
        // The label's border narrows the room, but the height counts in full.
        const juce::Point<float> room ((float) look.getLabelBorderSize (*box).subtractedFrom (box->getLocalBounds()).getWidth(),
                                       (float) box->getHeight());

        // The widest text the box can be asked to show decides.
        juce::String widest;
        // Below any real width, so that even an empty first text is taken as the widest.
        float widestWidth = -1.0f;
        bool reportedRaw = false, unused = true;

        for (auto v : valuesOf (slider))
        {
            const auto text = slider.getTextFromValue (v);
            const auto width = font.getStringWidthFloat (text);

            if (width > widestWidth)
            {
                widestWidth = width;
                widest = text;
            }

            // Looks for raw numbers only: the fit flag is already set and the room is boundless.
            // The first such text is reported, and the shared flag silences the rest of the
            // travel.
            checkText (out, pathOf (slider, root), text, font, { 1.0e9f, 1.0e9f }, unused, reportedRaw);
        }

        bool reportedWidth = false;
        checkText (out, pathOf (slider, root), widest, font, room, reportedWidth, reportedRaw);
    }

    /** A label that shows a value: a number on one line, in a label of its own (not a slider's or a combo
        box's, which are judged with their owners). */
    bool isValueLabel (juce::Label& label)
    {
        auto* parent = label.getParentComponent();

        // A label without a parent passes these casts, since casting null gives null.
        if (dynamic_cast<juce::Slider*> (parent) != nullptr || dynamic_cast<juce::ComboBox*> (parent) != nullptr
            || label.isBeingEdited())
            return false;

        const auto text = label.getText();
        const auto font = label.getLookAndFeel().getLabelFont (label);
        // The height limit keeps out labels with room for two lines: with a 14 px font, 27 px is
        // still a value label and 28 px is not.
        return text.containsAnyOf ("0123456789") && ! text.containsAnyOf ("\r\n")
               && (float) label.getHeight() < 2.0f * font.getHeight();
    }

    void checkLabel (std::vector<ValueBoxMisfit>& out, juce::Label& label, juce::Component& root)
    {
        if (! isValueLabel (label))
            return;

        auto& look = label.getLookAndFeel();
        const auto area = look.getLabelBorderSize (label).subtractedFrom (label.getLocalBounds());
        bool reportedFit = false, reportedRaw = false;
        checkText (out, pathOf (label, root), label.getText(), look.getLabelFont (label),
                   { (float) area.getWidth(), (float) label.getHeight() }, reportedFit, reportedRaw);
    }

    void walk (std::vector<ValueBoxMisfit>& out, juce::Component& c, juce::Component& root)
    {
        // A hidden or empty component ends its whole branch. This holds for the root too, so it
        // must be visible and have a size before the check, or the result is empty.
        if (! c.isVisible() || c.getWidth() <= 0 || c.getHeight() <= 0)
            return;

        // These tests are not exclusive: a slider that also draws values of its own goes through
        // both checks.
        if (auto* slider = dynamic_cast<juce::Slider*> (&c))
            checkSlider (out, *slider, root);

        if (auto* label = dynamic_cast<juce::Label*> (&c))
            checkLabel (out, *label, root);

        if (auto* drawer = dynamic_cast<belvarion::DrawsValues*> (&c))
        {
            for (const auto& value : drawer->getDrawnValues())
            {
                // Fresh flags for each value, so one misfit does not hide the next in the same
                // component.
                bool reportedWidth = false, reportedRaw = false;
                checkText (out, pathOf (c, root), value.text, value.font, { value.box.getWidth(), value.box.getHeight() },
                           reportedWidth, reportedRaw);
            }
        }

        for (auto* child : c.getChildren())
            walk (out, *child, root);
    }
}

// Looks at the digits after each point or comma that follows a digit. Five or more count as raw,
// and so do four that end in 0: "0.12345" and "0.1230" are raw, "0.1234" and "1,000" are not.
bool looksLikeRawNumber (const juce::String& text)
{
    for (int i = 0; i < text.length(); ++i)
    {
        if ((text[i] != '.' && text[i] != ',') || i == 0 || ! juce::CharacterFunctions::isDigit (text[i - 1]))
            continue;

        int decimals = 0;

        while (i + 1 + decimals < text.length() && juce::CharacterFunctions::isDigit (text[i + 1 + decimals]))
            ++decimals;

        // The index lands on the last decimal: in "0.1230" the point is at 1 and there are 4
        // decimals, so character 5 is the final 0.
        if (decimals >= 5 || (decimals >= 4 && text[i + decimals] == '0'))
            return true;
    }

    return false;
}

std::vector<ValueBoxMisfit> findValueBoxMisfits (juce::Component& root)
{
    std::vector<ValueBoxMisfit> out;
    walk (out, root, root);
    return out;
}

// Gives one line per misfit, with sizes to a tenth of a pixel, and an empty string when there are
// none.
juce::String describeMisfits (const std::vector<ValueBoxMisfit>& misfits)
{
    juce::String s;

    for (const auto& m : misfits)
        s << (m.raw ? "raw number " : "clipped ") << "\"" << m.text << "\" (" << juce::String (m.textWidth, 1) << " x "
          << juce::String (m.textHeight, 1) << " px in " << juce::String (m.room, 1) << " x " << juce::String (m.roomHeight, 1)
          << ") at " << m.where << "\n";

    return s;
}

} // namespace belvarion::test
