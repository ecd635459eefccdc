/*
 * Turns the measurements of a stage test into Portuguese lines for the player. The device part
 * adds two lines without a running device and four with one, the MIDI part adds one, and the
 * verdict comes last. The verdict is worked out from the input and not from the lines, so a new
 * check needs both a line and a term in `ready`.
 */
#include "app/StageDiagnosticReport.h"
#include "audio/host/DeviceNames.h"
#include "audio/host/HousekeepingTexts.h"

#include <cmath>

namespace belvarion::stage
{

juce::String StageDiagnosticReport::text() const
{
    return headline + "\n" + lines.joinIntoString ("\n");
}

StageDiagnosticReport makeStageDiagnosticReport (const StageDiagnosticInput& in)
{
    // The literals carry accents in UTF-8, which juce::String's plain char constructor does not
    // decode.
    const auto u = [] (const char* text) { return juce::String::fromUTF8 (text); };
    StageDiagnosticReport report;

    if (! in.deviceRunning)
    {
        report.lines.add (u ("Áudio: nenhum aparelho aberto — abra Áudio e MIDI e escolha a placa"));
        report.lines.add (u ("Tom de teste: não tocado (sem aparelho de áudio)"));
    }
    else
    {
        auto name = prettifyDeviceName (in.deviceName);

        // A name that tidies to nothing falls back to the one the device reported.
        if (name.isEmpty())
            name = in.deviceName;

        report.lines.add (u ("Áudio: ") + name + (in.deviceType.isNotEmpty() ? " (" + in.deviceType + ")" : juce::String()));

        // The latency text is kept up to its first " ·", or whole if it has none. A load of 0.237
        // reads as 24%.
        auto timing = juce::String ((juce::int64) std::lround (in.sampleRate)) + u (" Hz · bloco ") + juce::String (in.blockSize)
                      + " (" + belvarion::audiohost::latencyText (in.sampleRate, in.blockSize).upToFirstOccurrenceOf (u (" ·"), false, false)
                      + u (") · carga ") + juce::String ((juce::int64) std::lround (in.cpuUsage * 100.0)) + "%";

        report.lines.add (timing);

        // A failure is a block the computer did not hand the device in time: the player hears it as a short cut.
        if (in.xruns <= 0)
            report.lines.add (u ("Falhas de áudio: nenhuma desde que o aparelho abriu"));
        else
            report.lines.add (u ("Falhas de áudio: ") + juce::String (in.xruns) + u (" desde que o aparelho abriu, ")
                              + juce::String (in.xrunsDuringTest) + u (" durante o teste — cada uma é um corte curto no som "
                                                                        "(o computador não entregou o áudio a tempo); se "
                                                                        "aumentarem, escolha um bloco maior em Áudio e MIDI "
                                                                        "e feche outros programas"));

        // Told apart from `deviceRunning`: a device can be open and still not ask for blocks. A
        // level of -20 is shown with a typographic minus.
        report.lines.add (in.blocksFlowed ? u ("Tom de teste: 440 Hz a ") + juce::String (in.toneLevelDb).replace ("-", u ("−"))
                                                + u (" dBFS por 1 s nas ") + juce::String (in.outputChannels)
                                                + u (in.outputChannels == 1 ? " saída" : " saídas")
                                          : u ("Tom de teste: o aparelho não está processando áudio"));
    }

    if (in.midiInputs.isEmpty())
    {
        report.lines.add (u ("MIDI: nenhuma entrada vista — confira o cabo do teclado"));
    }
    else
    {
        juce::StringArray names;

        // Names and open flags are paired by index. juce::Array returns false past its end, so an
        // input without a flag reads as closed.
        for (int i = 0; i < in.midiInputs.size(); ++i)
            names.add (in.midiInputs[i] + (in.midiInputOpen[i] ? juce::String() : u (" (fechada)")));

        report.lines.add ("MIDI: " + names.joinIntoString (", "));
    }

    bool anyOpen = false;

    // One open input is enough; with no flags at all this stays false and the report cannot be
    // ready.
    for (auto open : in.midiInputOpen)
        anyOpen = anyOpen || open;

    // Only failures during the test count: 3 since the device opened and 0 during the test still
    // give ready, although the failure line reports the 3.
    report.ready = in.deviceRunning && in.blocksFlowed && anyOpen && in.xrunsDuringTest <= 0;
    report.headline = report.ready ? u ("TUDO PRONTO PARA TOCAR") : u ("ATENÇÃO: confira os itens abaixo");
    return report;
}

} // namespace belvarion::stage
