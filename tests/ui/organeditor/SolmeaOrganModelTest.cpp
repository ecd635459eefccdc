/*
 * Checks the data the organ editor rests on, without building any page. A default snapshot has to
 * hold its preset texts and settings with all parameter values at zero. The mapping from editor
 * controls to catalogue rows has to be one to one, except for a named few that have no row and
 * answer -1.
 */
#include "ui/organeditor/SolmeaOrganParameterSink.h"
#include "ui/organeditor/VedizurSolmeaOrganUiSink.h"
#include "organ/OrganParameters.h"

#include <set>

#include <gtest/gtest.h>

using namespace belvarion::organ;

TEST (SolmeaOrganUiSnapshot, DefaultsDescribeTheSoftWorshipPresetReadyToPlay)
{
    const SolmeaOrganUiSnapshot s;
    EXPECT_EQ (s.drawbars, (std::array<int, 9> { 7, 3, 8, 6, 2, 3, 1, 0, 1 }));
    EXPECT_EQ (s.rotaryMode, SolmeaOrganRotaryMode::slow);
    EXPECT_EQ (s.quality, SolmeaOrganQuality::standard);
    EXPECT_EQ (s.presetId, "soft-worship");
    EXPECT_EQ (s.presetName, "Soft Vavazoz");
    EXPECT_EQ (s.presetCategory, "Vavazoz");
    EXPECT_EQ (s.statusText, "Ready to play");
    EXPECT_TRUE (s.engineEnabled);
    EXPECT_EQ (s.percussionHarmonic, 3);
    EXPECT_EQ (s.chorusMode, 5);
    // -1 stands for no drawbar, since 0 would be a valid index into the nine.
    EXPECT_EQ (s.midiDrawbar, -1);
    EXPECT_FLOAT_EQ (s.cpuPercent, 14.0f);

    for (float v : s.parameters)
        EXPECT_EQ (v, 0.0f);

    // count is the end marker and no control, so asking for it yields 0.
    EXPECT_EQ (s.parameter (SolmeaOrganParameter::count), 0.0f);
}

TEST (SolmeaOrganParameter, EveryMappedControlNamesACatalogueRowAndTheKeptOnesNone)
{
    // These five have no catalogue row; giving one of them a row means taking it out of this set.
    const std::set<SolmeaOrganParameter> kept { SolmeaOrganParameter::amplifier, SolmeaOrganParameter::cabinet,
                                                SolmeaOrganParameter::acceleration, SolmeaOrganParameter::deceleration,
                                                SolmeaOrganParameter::texture };
    std::set<int> ids;

    for (int p = 0; p < solmeaOrganParameterCount; ++p)
    {
        const auto control = static_cast<SolmeaOrganParameter> (p);
        const int id = VedizurSolmeaOrganUiSink::catalogueIdFor (control);
        SCOPED_TRACE (p);

        if (kept.count (control) > 0)
            EXPECT_EQ (id, -1);
        else
        {
            EXPECT_GE (id, 0);
            // insert reports false for an id already in the set, so two controls sharing a valid
            // row fail here.
            EXPECT_TRUE (ids.insert (id).second) << "two controls write one row";
        }
    }

    EXPECT_EQ (VedizurSolmeaOrganUiSink::catalogueIdFor (SolmeaOrganParameter::count), -1);
    EXPECT_EQ (VedizurSolmeaOrganUiSink::catalogueIdFor (SolmeaOrganParameter::drive),
               solmeaorgan::organParameterIdForKey ("organ.drive.amount"));
}
