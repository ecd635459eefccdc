/*
 * Pins down the events that a scoped host call sends to the process-wide callback: one begin when
 * it starts and one end when it finishes or is left. The tests collect the events in a vector and
 * compare kind, result and detail. The callback is shared state, so each test that sets one also
 * removes it.
 */
#include "plugins/scan/PluginHostDiagnostics.h"

#include <gtest/gtest.h>

#include <stdexcept>

using Diag = juce::PluginHostDiagnostics;

namespace
{
    // The callback holds this object's address, so a Recorder must stay where it was built. The
    // destructor body removes the callback before the events vector is destroyed.
    struct Recorder
    {
        Recorder() { Diag::setCallback ([this] (const Diag::Event& e) { events.push_back (e); }); }
        ~Recorder() { Diag::clearCallback(); }
        std::vector<Diag::Event> events;
    };
}

TEST (HostDiagnostics, AScopeReportsOneBeginAndOneEndEvenWhenFinishedTwice)
{
    Recorder rec;
    {
        // The inner block makes the scope's destructor run before the events are counted, so a
        // further end sent from there would show up.
        Diag::ScopedCall call ("activate", "VST3 IComponent::setActive(true)", true, "Plug");
        call.finish (false, 5, "first");
        call.finish (true, 0, "second");
    }

    ASSERT_EQ (rec.events.size(), 2u);
    EXPECT_EQ (rec.events[0].kind, Diag::EventKind::begin);
    // A begin has no result yet and carries success and code 0; only the end holds 5 and "first".
    EXPECT_TRUE (rec.events[0].success);
    EXPECT_EQ (rec.events[0].code, 0);
    EXPECT_EQ (rec.events[0].detail, "Plug");
    EXPECT_EQ (rec.events[1].kind, Diag::EventKind::end);
    EXPECT_FALSE (rec.events[1].success);
    EXPECT_EQ (rec.events[1].code, 5);
    EXPECT_EQ (rec.events[1].detail, "first");
    EXPECT_TRUE (rec.events[1].critical);
    EXPECT_EQ (rec.events[1].stage, "activate");
    EXPECT_EQ (rec.events[1].call, "VST3 IComponent::setActive(true)");
}

TEST (HostDiagnostics, AScopeLeftByAnExceptionReportsAnUnwoundEnd)
{
    Recorder rec;

    try
    {
        Diag::ScopedCall call ("creation", "VST3 IPluginFactory::createInstance(IComponent)", true, "Plug");
        throw std::runtime_error ("boom");
    }
    catch (const std::exception&) {}

    ASSERT_EQ (rec.events.size(), 2u);
    EXPECT_EQ (rec.events[1].kind, Diag::EventKind::end);
    EXPECT_FALSE (rec.events[1].success);
    // The lowest 64-bit value marks an end without a reported result, so it can't be mistaken for
    // an ordinary code such as 0 or 5.
    EXPECT_EQ (rec.events[1].code, std::numeric_limits<juce::int64>::min());
    EXPECT_EQ (rec.events[1].detail, "call unwound without reporting a result");
    EXPECT_TRUE (rec.events[1].critical);
}

TEST (HostDiagnostics, WhetherAScopeReportsIsDecidedWhenItStarts)
{
    std::vector<Diag::Event> events;
    {
        // Starts while no callback is set, so its finish stays silent although one is set by then.
        Diag::ScopedCall before ("unload", "VST3 IComponent::terminate", false, {});
        Diag::setCallback ([&] (const Diag::Event& e) { events.push_back (e); });
        before.finish (true, 0, {});
    }
    EXPECT_TRUE (events.empty());

    {
        Diag::ScopedCall during ("unload", "VST3 IComponent::terminate", false, {});
        // Removed while the scope is still open: its end has no receiver, which leaves the begin
        // as the single event.
        Diag::clearCallback();
    }
    EXPECT_EQ (events.size(), 1u);   // the begin only
    EXPECT_FALSE (Diag::isEnabled());

    // No callback: nothing is reported and nothing breaks.
    Diag::report (Diag::EventKind::info, "x", "y", true, 1, false, 0, {});
}
