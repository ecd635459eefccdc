#pragma once

#include "ui/organeditor/SolmeaOrganEditingPage.h"

namespace belvarion::organ
{

/** The CHARACTER page: the tonewheel profile, then the generator, the contacts and the amplifier as knobs; three
    columns from 940 pixels of width, three rows below. */
class CharacterEditingPage : public EditingPageBase
{
public:
    explicit CharacterEditingPage (SolmeaOrganParameterSink& sink);

    void showSnapshot (const SolmeaOrganUiSnapshot&) override;
    void resized() override;

    SolmeaOrganSegmentedControl& getProfileControl() noexcept { return profileControl; }
    ParameterGroup& getTonewheelGroup() noexcept { return tonewheelGroup; }
    ParameterGroup& getContactsGroup() noexcept { return contactsGroup; }
    ParameterGroup& getAmplifierGroup() noexcept { return amplifierGroup; }

private:
    SolmeaOrganParameterSink& sink;
    SolmeaOrganSegmentedControl profileControl;
    ParameterGroup tonewheelGroup, contactsGroup, amplifierGroup;
};

} // namespace belvarion::organ
