/*
 * Lets page and editor tests run against the sink interface without an engine behind it. The
 * getters return copies of public fields that the test fills in, while the setters pass through
 * note(), which appends to calls in order of arrival. Setters leave the snapshot alone, so a
 * gesture shows up in a later refresh only if the test edits the snapshot itself.
 */
#pragma once

#include "ui/organeditor/SolmeaOrganParameterSink.h"

#include <string>
#include <vector>

namespace belvarion::test
{

/** A sink that records every call as a line of text and serves a snapshot the test sets. */
class FakeOrganSink final : public organ::SolmeaOrganParameterSink
{
public:
    organ::SolmeaOrganUiSnapshot snapshot;
    std::vector<organ::SolmeaOrganPresetSummary> presets;
    // Mutable because note() is const. Tests compare these strings exactly, so changing the
    // wording of an entry breaks their expectations.
    mutable std::vector<std::string> calls;

    organ::SolmeaOrganUiSnapshot getUiSnapshot() const override { return snapshot; }
    std::vector<organ::SolmeaOrganPresetSummary> getPresetSummaries() const override { return presets; }
    void setDrawbar (int d, int p) override { note ("setDrawbar " + std::to_string (d) + " " + std::to_string (p)); }

    void setParameter (organ::SolmeaOrganParameter p, float v) override
    {
        // Enums are logged as their integer value and the float with two decimals, so 0.7 ends the
        // entry as "0.70".
        note ("setParameter " + std::to_string ((int) p) + " " + juce::String (v, 2).toStdString());
    }

    void setRotaryMode (organ::SolmeaOrganRotaryMode m) override { note ("setRotaryMode " + std::to_string ((int) m)); }
    void setPercussionEnabled (bool e) override { note (std::string ("setPercussionEnabled ") + (e ? "1" : "0")); }
    void setPercussionHarmonic (int h) override { note ("setPercussionHarmonic " + std::to_string (h)); }
    void setChorusMode (int m) override { note ("setChorusMode " + std::to_string (m)); }
    void setTonewheelProfile (int p) override { note ("setTonewheelProfile " + std::to_string (p)); }
    void setAutoMixEnabled (bool e) override { note (std::string ("setAutoMixEnabled ") + (e ? "1" : "0")); }
    void setQuality (organ::SolmeaOrganQuality q) override { note ("setQuality " + std::to_string ((int) q)); }
    void setEngineEnabled (bool e) override { note (std::string ("setEngineEnabled ") + (e ? "1" : "0")); }
    void selectPreset (const juce::String& id) override { note ("selectPreset " + id.toStdString()); }

    void setPresetFavourite (const juce::String& id, bool f) override
    {
        note ("setPresetFavourite " + id.toStdString() + (f ? " 1" : " 0"));
    }

private:
    void note (std::string s) const { calls.push_back (std::move (s)); }
};

} // namespace belvarion::test
