/*
 * Picks a glyph kind from words found in an instrument's name and paints that kind as a rounded
 * tile with a row of bars.
 */
#include "ui/console/PickerWidgets.h"

int TimbreGlyph::kindForName (const juce::String& label)
{
    const auto l = label.toLowerCase();

    struct KindWords { int kind; const char* words[4]; };
    static const KindWords table[] {
        { 1, { "electric", "rhodes", "wurli", "ep " } },
        { 2, { "organ", "orgao", "hammond", "b3" } },
        { 3, { "string", "cordas", "violin", "cello" } },
        { 4, { "pad", "ambien", "atmos", "warm" } },
        { 5, { "synth", "lead", "saw", "pluck" } },
        { 6, { "bell", "sino", "celesta", "glock" } },
        { 7, { "brass", "metais", "trumpet", "sax" } },
        { 8, { "choir", "coral", "voice", "voz" } },
    };

    // The first matching row wins, so row order matters: "Synth Pad" gives 4, because "pad" is
    // tested before "synth".
    for (auto& entry : table)
        for (auto* word : entry.words)
            if (l.contains (word))
                return entry.kind;

    return 0;
}

void TimbreGlyph::paint (juce::Graphics& g)
{
    const auto b = getLocalBounds().toFloat().reduced (1.0f);

    if (b.isEmpty())
        return;

    const auto colour = active ? juce::Colour (0xfff5f3f4u) : juce::Colour (0xff7d7b88u);
    g.setColour (colour.withAlpha (0.12f));
    g.fillRoundedRectangle (b, 6.0f);
    g.setColour (colour.withAlpha (0.8f));
    g.drawRoundedRectangle (b.reduced (0.5f), 6.0f, 1.0f);

    // A simple mark per kind: a few keys for the pianos, bars for the rest.
    const auto inner = b.reduced (b.getWidth() * 0.22f, b.getHeight() * 0.28f);
    // Kind 5 gets 3 + 1 = 4 bars and kind 0 gets 3; `kindForName` never returns 9 or more.
    const int bars = kind >= 9 ? 7 : 3 + (kind % 4);
    const float bw = inner.getWidth() / (float) bars;

    for (int i = 0; i < bars; ++i)
    {
        // Heights cycle through 45 %, 72.5 % and 100 %, shifted by the kind: kind 5 starts at 100
        // %, then 45 %, 72.5 % and 100 %.
        const float h = kind >= 9 ? inner.getHeight() : inner.getHeight() * (0.45f + 0.55f * (float) ((i + kind) % 3) / 2.0f);
        g.fillRect (inner.getX() + i * bw + bw * 0.15f, inner.getBottom() - h, bw * 0.7f, h);
    }
}
