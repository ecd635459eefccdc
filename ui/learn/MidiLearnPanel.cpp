/*
 * Turns each step of MIDI learning into a message made of a stage, a badge title, a headline and a
 * detail line. The show methods only word the message; setContent stores it, passes it to
 * accessibility clients and repaints. The mapping count and keyboard state are kept separately and
 * survive a change of message. On each paint, layoutParts derives the rectangles from the current
 * size and accentFor picks the colour from the stage, so no geometry is cached.
 */
#include "ui/learn/MidiLearnPanel.h"

#include "ui/look/RoroVazuRozUder.h"

#include <cmath>

namespace
{
    // Literals with accents or arrows must go through this, because juce::String's plain char
    // constructor expects ASCII.
    juce::String learnPanelUtf8 (const char* text) { return juce::String::fromUTF8 (text); }
}

MidiLearnPanel::MidiLearnPanel()
{
    // Neither the panel nor its children take clicks; they reach whatever lies behind it.
    setInterceptsMouseClicks (false, false);
    showChooseTarget();
}

// The single route by which a message changes, so the drawn text and the accessible title and
// description cannot drift apart.
void MidiLearnPanel::setContent (Stage s, const juce::String& t, const juce::String& h, const juce::String& d)
{
    stage = s;
    title = t;
    headline = h;
    detail = d;
    setTitle (t + ": " + h);
    setDescription (d);
    repaint();
}

void MidiLearnPanel::showChooseTarget()
{
    setContent (Stage::chooseTarget, "PASSO 1", learnPanelUtf8 ("CLIQUE no controle que você quer comandar"),
                learnPanelUtf8 ("Fader, knob ou botão — clique no console para selecionar"));
}

// Second step for a knob or fader. An empty name falls back to a generic headline, as it does in
// showPlayNote, which shares the stage but asks for a key or pad.
void MidiLearnPanel::showMoveHardware (const juce::String& name)
{
    setContent (Stage::waiting, "PASSO 2", name.isNotEmpty() ? name + " selecionado" : juce::String ("Controle selecionado"),
                "Agora mova um knob ou fader do seu teclado");
}

void MidiLearnPanel::showPlayNote (const juce::String& name)
{
    setContent (Stage::waiting, "PASSO 2", name.isNotEmpty() ? name + " selecionado" : juce::String ("Tom do Pad selecionado"),
                learnPanelUtf8 ("Agora toque a tecla — ou aperte o pad / pedal"));
}

void MidiLearnPanel::showUnmappedNote (int note, const juce::String& d)
{
    // The last argument sets the octave number of middle C, so note 60 reads "C3" and note 61
    // "C#3".
    setContent (Stage::done, "LIBERADA",
                "Nota " + juce::MidiMessage::getMidiNoteName (note, true, true, 3) + " voltou a tocar normalmente", d);
}

// Reports a mapping as a headline and a trail of details. Target "Volume", CC 7, channel 1, value
// 64, saved and with no device name gives "Volume  ←  CC 7" over "Controlador MIDI / Ch 1 / Valor
// 64/127 / salvo automaticamente". The channel is printed as passed in, with nothing added.
void MidiLearnPanel::showReceipt (const juce::String& target, const juce::String& device, int channel, int number,
                                  bool isNote, bool saved, int value)
{
    auto d = (device.isNotEmpty() ? device : juce::String ("Controlador MIDI")) + " / Ch " + juce::String (channel);

    // A negative value means none is known and leaves the part out; zero is a real value and is
    // shown.
    if (value >= 0)
        d << " / Valor " << value << "/127";

    d << (saved ? " / salvo automaticamente" : " / ativo somente nesta sessao");
    // An unsaved mapping uses the warning stage, so it gets the red accent even though the detail
    // calls it active for this session.
    setContent (saved ? Stage::done : Stage::warning, saved ? "SALVO" : "NAO SALVOU",
                target + learnPanelUtf8 ("  ←  ") + (isNote ? "Nota " : "CC ") + juce::String (number), d);
}

void MidiLearnPanel::showActivity (const juce::String& target, int number, int value)
{
    // Scales 0..127 to a rounded percentage: 64 gives 50 and 127 gives 100.
    const auto percent = (int) std::lround ((double) value * 100.0 / 127.0);
    setContent (Stage::information, "ATIVO", "CC " + juce::String (number) + " controlando " + target,
                "Sinal recebido  " + juce::String (percent) + "%");
}

void MidiLearnPanel::showPickup (const juce::String& target, int number)
{
    setContent (Stage::information, "PICKUP", "CC " + juce::String (number) + " pronto para " + target,
                "Aproxime o controle da posicao atual para evitar salto");
}

// Only asks the question; nothing is erased here.
void MidiLearnPanel::showClearConfirmation()
{
    setContent (Stage::confirmation, "CONFIRMAR", "Apagar todos os mapeamentos MIDI?",
                "Toque em Confirmar no cabecalho para apagar");
}

void MidiLearnPanel::showAviso (const juce::String& h, const juce::String& d)
{
    setContent (Stage::warning, learnPanelUtf8 ("ATENÇÃO"), h, d);
}

void MidiLearnPanel::setMappingCount (int count)
{
    // An unchanged count costs no repaint, so callers may report it as often as they like.
    if (count == mappingCount)
        return;

    mappingCount = count;
    repaint();
}

// Repaints only if the connection or the name differs from what is stored.
void MidiLearnPanel::setKeyboard (bool connected, const juce::String& deviceName)
{
    if (connected == keyboardConnected && deviceName == connectedDeviceName)
        return;

    keyboardConnected = connected;
    connectedDeviceName = deviceName;
    repaint();
}

juce::Colour MidiLearnPanel::accentFor (Stage s)
{
    // Every stage is listed and there is no default, so a compiler can warn when a new one is
    // added. The stages that break out share the amber below.
    switch (s)
    {
        case Stage::warning: return juce::Colour (0xffff5a6eu);
        case Stage::done:
        case Stage::information: return juce::Colour (0xff3ddc84u);
        case Stage::chooseTarget:
        case Stage::waiting:
        case Stage::confirmation: break;
    }

    return juce::Colour (0xffffb648u);
}

//==============================================================================
MidiLearnPanel::Parts MidiLearnPanel::layoutParts() const
{
    Parts parts;
    const int w = getWidth(), h = getHeight();

    if (w <= 0 || h <= 0)
        return parts;

    // Up to 41 px high there is room for one line only: the badge text takes x 10 to 90, and the
    // headline the rest less a 10 px right margin.
    if (h <= 41)
    {
        parts.oneLine = true;
        parts.badge = { 10, 0, 80, h };
        parts.headline = { 90, 0, juce::jmax (0, w - 100), h };
        return parts;
    }

    const bool narrow = w < 560;
    auto content = juce::Rectangle<int> (13, 5, juce::jmax (0, w - 26), juce::jmax (0, h - 10));
    parts.content = content;

    // The complement of `narrow`: from 560 px up the device column is shown, below that its space
    // goes to the text.
    if (w > 559)
    {
        // 21% of the width, held within 122..178: 560 gives 122, 700 gives 147 and 900 gives 178.
        const int column = juce::jmin (content.getWidth(), juce::jlimit (122, 178, (int) std::lround (w * 0.21)));
        parts.deviceColumn = content.removeFromLeft (column);
        content.removeFromLeft (10);
    }

    // Each removal shrinks `content`, so the order decides who gets space first: the device
    // column, then the count, then the badge, with the text left the remainder.
    parts.countColumn = content.removeFromRight (juce::jmin (76, content.getWidth()));
    const int badgeWidth = narrow ? 80 : 72;
    parts.badge = content.removeFromLeft (juce::jmin (badgeWidth, content.getWidth())).withSizeKeepingCentre (juce::jmin (badgeWidth, content.getWidth()), juce::jmin (26, content.getHeight()));
    content.removeFromLeft (narrow ? 8 : 11);
    content.removeFromRight (8);
    const int headlineHeight = juce::jmin (24, content.getHeight());
    // Centres headline and detail as a 40 px block. At height 60 the headline runs from 10 to 34
    // and the detail to 50. At height 42 the block starts at the top margin and the detail is cut
    // to 8 px.
    const int textTop = content.getY() + juce::jmax (0, (content.getHeight() - headlineHeight - 16) / 2);
    parts.headline = { content.getX(), textTop, content.getWidth(), headlineHeight };
    parts.detail = { content.getX(), parts.headline.getBottom(), content.getWidth(),
                     juce::jmax (0, juce::jmin (16, content.getBottom() - parts.headline.getBottom())) };
    return parts;
}

void MidiLearnPanel::paint (juce::Graphics& g)
{
    if (getWidth() <= 0 || getHeight() <= 0)
        return;

    const auto accent = accentFor (stage);
    const auto bounds = getLocalBounds().toFloat();
    // Must match the threshold in layoutParts, since it picks the fonts and the text fitting for
    // those rectangles.
    const bool narrow = getWidth() < 560;

    g.setColour (juce::Colour (0xff21212au));
    g.fillRoundedRectangle (bounds, 7.0f);
    g.setColour (juce::Colours::white.withAlpha (0.08f));
    g.drawRoundedRectangle (bounds.reduced (0.5f), 7.0f, 1.0f);
    g.setColour (accent.withAlpha (0.85f));
    // A 2 px accent strip on the left edge, kept 8 px from the top and bottom to clear the rounded
    // corners.
    g.fillRoundedRectangle (juce::Rectangle<float> (0.0f, 8.0f, 2.0f, juce::jmax (0.0f, bounds.getHeight() - 16.0f)), 1.0f);

    const auto parts = layoutParts();
    const auto textColour = juce::Colour (0xfff5f3f4u);

    if (parts.oneLine)
    {
        g.setColour (accent);
        g.setFont (juce::Font (10.0f, juce::Font::bold));
        g.drawText (title, parts.badge, juce::Justification::centredLeft, true);
        g.setColour (textColour);
        g.setFont (juce::Font (12.0f));
        g.drawText (headline, parts.headline, juce::Justification::centredLeft, true);
        return;
    }

    if (! parts.deviceColumn.isEmpty())
    {
        auto column = parts.deviceColumn;
        const auto dotColour = keyboardConnected ? juce::Colour (0xff3ddc84u) : juce::Colour (0xffff1744u);
        const auto dot = juce::Rectangle<float> (4.0f, 4.0f, 8.0f, 8.0f)
                             .withCentre ({ (float) column.getX() + 6.0f, (float) column.getCentreY() - 7.0f });
        g.setColour (dotColour.withAlpha (0.22f));
        g.fillEllipse (dot.expanded (3.0f));
        g.setColour (dotColour);
        g.fillEllipse (dot);

        // The 16 px indent clears the dot's halo, which ends 13 px into the column.
        auto text = column.withTrimmedLeft (16);
        g.setFont (RoroVazuRozUder::stageLabel (8.5f));
        g.setColour (juce::Colours::white.withAlpha (0.48f));
        g.drawText (keyboardConnected ? "MIDI CONECTADO" : "SEM TECLADO",
                    text.withHeight (14).withCentre ({ text.getCentreX(), column.getCentreY() - 7 }), juce::Justification::centredLeft, true);
        g.setFont (juce::Font (12.0f, juce::Font::bold));
        g.setColour (juce::Colours::white.withAlpha (keyboardConnected ? 0.86f : 0.52f));
        // The stored device name is shown only while the keyboard is connected; after a
        // disconnection the USB hint takes its place.
        const bool named = keyboardConnected && connectedDeviceName.isNotEmpty();
        g.drawText (named ? connectedDeviceName : juce::String ("Conecte via USB"),
                    text.withHeight (16).withCentre ({ text.getCentreX(), column.getCentreY() + 8 }), juce::Justification::centredLeft, true);
    }

    if (! parts.badge.isEmpty())
    {
        const auto badge = parts.badge.toFloat();
        g.setColour (accent.withAlpha (0.14f));
        g.fillRoundedRectangle (badge, 4.0f);
        g.setColour (accent.withAlpha (0.72f));
        g.drawRoundedRectangle (badge.reduced (0.5f), 4.0f, 1.0f);
        g.setColour (accent);
        g.setFont (RoroVazuRozUder::stageLabel (9.0f));
        g.drawText (title, parts.badge, juce::Justification::centred, true);
    }

    g.setColour (textColour);
    g.setFont (juce::Font (14.5f, juce::Font::bold));

    // A narrow panel squeezes the text to 78% of its width before shortening it, while a wide one
    // keeps the letter shapes and ends overlong text with an ellipsis.
    if (narrow)
        g.drawFittedText (headline, parts.headline, juce::Justification::centredLeft, 1, 0.78f);
    else
        g.drawText (headline, parts.headline, juce::Justification::centredLeft, true);

    g.setColour (juce::Colour (0xffa3a1adu).withAlpha (0.78f));
    g.setFont (juce::Font (narrow ? 10.5f : 11.0f));

    if (narrow)
        g.drawFittedText (detail, parts.detail, juce::Justification::centredLeft, 1, 0.78f);
    else
        g.drawText (detail, parts.detail, juce::Justification::centredLeft, true);

    if (! parts.countColumn.isEmpty())
    {
        const auto column = parts.countColumn;
        g.setColour (juce::Colours::white.withAlpha (0.08f));
        // A divider on the column's left edge, 4 px short at both ends.
        g.fillRect (column.getX(), column.getY() + 4, 1, juce::jmax (0, column.getHeight() - 8));
        g.setColour (mappingCount >= 1 ? juce::Colour (0xff3ddc84u) : juce::Colour (0xffa3a1adu));
        g.setFont (juce::Font (17.0f, juce::Font::bold));
        g.drawText (juce::String (mappingCount), column.withHeight (22).withCentre ({ column.getCentreX(), column.getCentreY() - 6 }),
                    juce::Justification::centred, false);
        g.setColour (juce::Colours::white.withAlpha (0.42f));
        g.setFont (RoroVazuRozUder::stageLabel (8.0f));
        // Only exactly one mapping takes the singular; zero reads "MAPAS".
        g.drawText (mappingCount == 1 ? "MAPA" : "MAPAS",
                    column.withHeight (12).withCentre ({ column.getCentreX(), column.getCentreY() + 11 }), juce::Justification::centred, false);
    }
}
