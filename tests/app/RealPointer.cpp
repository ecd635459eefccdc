/*
 * Turns pointer and key requests into XTEST calls, and questions to the started program into
 * signals whose answers are read from its logged lines. SIGUSR1 brings one line for each showing
 * control, closed by an end marker, and SIGUSR2 brings a single line once the windows have drawn.
 * The waits are built on the first question and repeat it until a condition holds or the time is
 * up. Both questions and the wait for a line read the same stream, so a line one of them takes but
 * does not use goes to the shared list, where a later wait can still find it.
 */
#include "tests/app/RealPointer.h"
#include "tests/app/XTestPointer.h"

#include <algorithm>
#include <csignal>

namespace belvarion::test
{

namespace
{
    /** Reads one "QA_CONTROL: text="…" id="…" x=… y=… w=… h=…" line. */
    std::optional<ScreenControl> parseControl (const juce::String& line)
    {
        if (! line.startsWith ("QA_CONTROL: text=\""))
            return std::nullopt;

        // For text="Salvar" id="save" x=10 this leaves Salvar" id="save" x=10, so the separator is
        // found at 6 and the text is its first 6 characters. The last separator is taken, so
        // quotes inside the text do not cut it short.
        const auto rest = line.fromFirstOccurrenceOf ("text=\"", false, false);
        const auto idAt = rest.lastIndexOf ("\" id=\"");

        if (idAt < 0)
            return std::nullopt;

        ScreenControl c;
        c.text = rest.substring (0, idAt).replace ("\\n", "\n");
        // The separator is six characters long: quote, space, i, d, equals sign, quote.
        const auto afterId = rest.substring (idAt + 6);
        c.id = afterId.upToFirstOccurrenceOf ("\"", false, false);

        // The space before the key keeps it from matching the tail of a longer word. A key that is
        // absent reads as 0.
        auto number = [&afterId] (const char* key)
        { return afterId.fromFirstOccurrenceOf (juce::String (" ") + key + "=", false, false).getIntValue(); };

        c.bounds = { number ("x"), number ("y"), number ("w"), number ("h") };
        c.holdsKeys = afterId.contains (" keys=1");
        return c;
    }
}

//==============================================================================
bool RealPointer::available()
{
    return xtest::ready();
}

juce::String RealPointer::unavailableReason()
{
    // Filled by the same check that decides the result, so the reason belongs to this very answer.
    std::string why;
    return xtest::ready (&why) ? juce::String() : juce::String (why) + ": the real-pointer click checks need it";
}

bool RealPointer::moveTo (juce::Point<int> screen)
{
    return xtest::moveTo (screen.x, screen.y, waitBoundMs);
}

bool RealPointer::click (juce::Point<int> screen, int restMs)
{
    // A move that fails ends here, so nothing is pressed at whatever the pointer was left over.
    if (! moveTo (screen))
        return false;

    juce::Thread::sleep (restMs);
    return clickHere();
}

bool RealPointer::clickHere()
{
    if (! press())
        return false;

    // A hand's press lasts a moment: the program reads the press before the release comes.
    juce::Thread::sleep (12);
    return release();
}

bool RealPointer::press() { return xtest::button (1, true); }
bool RealPointer::release() { return xtest::button (1, false); }
bool RealPointer::typeKey (const char* keyName) { return xtest::key (keyName); }
void RealPointer::letGoOfTheServer() { xtest::forget(); }

//==============================================================================
void ControlsOnScreen::keep (const juce::String& line)
{
    // Without a list from the test the line is dropped, and waitForLine cannot find it later.
    if (other != nullptr)
        other->add (line);
}

std::vector<ScreenControl> ControlsOnScreen::now (int timeoutMs)
{
    // An answer without controls and no answer at all both come back empty here. A caller that
    // must tell them apart uses answer() directly.
    auto controls = answer (timeoutMs);
    return controls.has_value() ? *controls : std::vector<ScreenControl>();
}

std::optional<std::vector<ScreenControl>> ControlsOnScreen::answer (int timeoutMs)
{
    std::vector<ScreenControl> controls;
    app.sendSignal (SIGUSR1);

    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    juce::String line;

    // Each read gets only the time still left, so a steady flow of other lines cannot stretch the
    // wait past its limit.
    while (juce::Time::getMillisecondCounter() < end
           && app.readLine (line, (int) (end - juce::Time::getMillisecondCounter())))
    {
        if (line == "QA_CONTROL_END")
            return controls;

        if (auto c = parseControl (line))
            controls.push_back (*c);
        else
            keep (line);
    }

    // Controls read before the time ran out are discarded: half a list would make the rest look
    // gone.
    return std::nullopt;
}

std::optional<ScreenControl> ControlsOnScreen::waitForMatch (const std::function<bool (const ScreenControl&)>& matches,
                                                            int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    // The question is asked at least once, even with a limit of 0. The limit is looked at only
    // between rounds, and a round waits up to waitBoundMs for its answer, so the call can outlast
    // timeoutMs.
    do
    {
        for (const auto& c : now())
            if (matches (c))
                return c;

        juce::Thread::sleep (pollMs);
    }
    while (juce::Time::getMillisecondCounter() < end);

    return std::nullopt;
}

std::optional<ScreenControl> ControlsOnScreen::waitFor (const juce::String& text, const juce::String& id, int timeoutMs)
{
    // With a text given, the id only narrows the match when it is not empty. With no text, the id
    // alone decides.
    return waitForMatch ([&] (const ScreenControl& c)
                         { return text.isNotEmpty() ? c.text == text && (id.isEmpty() || c.id == id) : c.id == id; },
                         timeoutMs);
}

juce::String ControlsOnScreen::noticeStartingWith (const juce::String& prefix, int timeoutMs)
{
    const auto notice = waitForMatch ([&prefix] (const ScreenControl& c) { return c.id == "stageToast" && c.text.startsWith (prefix); },
                                      timeoutMs);
    return notice.has_value() ? notice->text : juce::String();
}

bool ControlsOnScreen::waitUntilGone (const juce::String& text, int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    do
    {
        // Only an answer tells that the control has gone: a question left unanswered tells nothing.
        if (const auto shown = answer (waitBoundMs);
            shown.has_value() && std::none_of (shown->begin(), shown->end(), [&text] (const ScreenControl& c) { return c.text == text; }))
            return true;

        juce::Thread::sleep (pollMs);
    }
    while (juce::Time::getMillisecondCounter() < end);

    return false;
}

bool ControlsOnScreen::waitUntilDrawn (int timeoutMs)
{
    app.sendSignal (SIGUSR2);
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    juce::String line;

    // Its answer is not kept with the other lines: an earlier one must not pass for the next.
    while (juce::Time::getMillisecondCounter() < end
           && app.readLine (line, (int) (end - juce::Time::getMillisecondCounter())))
    {
        // Only this line is consumed. Everything logged before it, such as the diagnostic line,
        // stays available to waitForLine.
        if (line == "QA_DRAWN")
            return true;

        keep (line);
    }

    return false;
}

bool ControlsOnScreen::click (const juce::String& text, const juce::String& id, int timeoutMs)
{
    const auto control = waitFor (text, id, timeoutMs);
    return control.has_value() && RealPointer::click (control->bounds.getCentre());
}

bool ControlsOnScreen::waitForLine (const juce::String& text, int timeoutMs)
{
    // Earlier questions may already have taken the line off the stream, so the kept lines are
    // searched first. They are not removed, so a line seen long ago also satisfies the wait.
    if (other != nullptr)
        for (const auto& seen : *other)
            if (seen.contains (text))
                return true;

    juce::StringArray lines;
    const bool found = app.waitForLineContaining (text, timeoutMs, &lines);

    // The lines passed over are kept on a time-out too, so a failed wait loses nothing for the
    // next one.
    for (const auto& l : lines)
        keep (l);

    return found;
}

} // namespace belvarion::test
