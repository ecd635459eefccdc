// The panel model's Nord map on the MIDI side: stored panel actions are decoded and named by the real action codes,
// and at restore an action whose mode the control lacks is dropped.

#include "midi/NordPanelModelMap.h"
#include "tests/midi/MidiTestFixtures.h"

namespace belvarion::test::midi
{

struct NordPanelModelMapTest : public MidiSideFixture
{
    void SetUp() override
    {
        MidiSideFixture::SetUp();
        installNordPanelMap (&nordPanelModelMap());
    }

    void TearDown() override
    {
        installNordPanelMap (nullptr);
        MidiSideFixture::TearDown();
    }
};

TEST_F (NordPanelModelMapTest, StoredActionsAreNamedByTheirControls)
{
    const std::pair<int, const char*> cases[] = {
        { 1068, "Nord STORE \xc2\xb7 STORE AS" },
        { 3057, "Nord PIANO MODEL +" },
        { 2072, "Nord PROGRAMA -" },
        { 78, "Nord PROGRAMA 1" },
        { 145, "Nord MOD 1 RM" },
        { 1069, "Nord" }, // LIBRARY ORGAN has no SHIFT function
        { 57, "Nord" },   // a dial is stepped, not pressed
    };

    for (const auto& [arg, name] : cases)
        EXPECT_EQ (nomeDaAcaoDeNota ({ actionNordPanel, arg }), juce::String::fromUTF8 (name)) << arg;

    NordPanelTarget target;
    ASSERT_TRUE (decodeNordPanelActionArg (1143, target));
    EXPECT_EQ (target.code, 143);
    EXPECT_EQ (target.controlId, 143u);
    EXPECT_EQ (target.mode, 2);
    EXPECT_FALSE (isValidNordPanelActionArg (2003)); // a knob is not stepped
    EXPECT_FALSE (isValidNordPanelActionArg (1));    // the pitch stick has no code
}

TEST_F (NordPanelModelMapTest, RestoreDropsModesTheControlLacks)
{
    ASSERT_TRUE (folder.getChildFile ("midi-cc-map.xml")
                     .replaceWithText ("<MIDIMAP schema=\"1\" complete=\"1\" entryCount=\"4\" explicitEmpty=\"0\">"
                                       "<CCACAO source=\"k\" channel=\"1\" cc=\"20\" action=\"11\" arg=\"1068\"/>"
                                       "<CCACAO source=\"k\" channel=\"1\" cc=\"21\" action=\"11\" arg=\"1069\"/>"
                                       "<CCACAO source=\"k\" channel=\"1\" cc=\"22\" action=\"11\" arg=\"3057\"/>"
                                       "<CCACAO source=\"k\" channel=\"1\" cc=\"23\" action=\"11\" arg=\"57\"/></MIDIMAP>"));
    start();

    EXPECT_EQ (side->state().controllerActionMap.size(), 2u);
    EXPECT_TRUE (host.hasLog ("MIDI MAP: 2 mapeamento(s) restaurado(s), 0 legado(s) ambiguo(s) descartado(s)"));
}

} // namespace belvarion::test::midi
