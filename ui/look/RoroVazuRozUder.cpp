#include "ui/look/RoroVazuRozUder.h"

RoroVazuRozUder::RoroVazuRozUder()
{
    setColourScheme (belvarionColourScheme());
}

juce::LookAndFeel_V4::ColourScheme RoroVazuRozUder::belvarionColourScheme()
{
    auto scheme = juce::LookAndFeel_V4::getDarkColourScheme();
    using UI = juce::LookAndFeel_V4::ColourScheme::UIColour;
    scheme.setUIColour (UI::windowBackground, juce::Colour (0xff0a0a0du));
    scheme.setUIColour (UI::widgetBackground, juce::Colour (0xff1c1c24u));
    scheme.setUIColour (UI::menuBackground, juce::Colour (0xff14141au));
    scheme.setUIColour (UI::outline, juce::Colour (0xff2b2b36u));
    scheme.setUIColour (UI::defaultText, juce::Colour (0xfff5f3f4u));
    scheme.setUIColour (UI::defaultFill, juce::Colour (0xffd92b40u));
    scheme.setUIColour (UI::highlightedText, juce::Colours::white);
    scheme.setUIColour (UI::highlightedFill, juce::Colour (0xffd92b40u));
    scheme.setUIColour (UI::menuText, juce::Colour (0xfff5f3f4u));
    return scheme;
}

juce::String RoroVazuRozUder::portugueseTranslationText()
{
    // Framework texts of the device selector, the plug-in list and the scanner. The last three translations point
    // the user at the scanner's report folder.
    static const char* const pairs[][2] = {
        { "Audio device type:", "Tipo de driver:" },
        { "Device:", "Dispositivo:" },
        { "Output:", "Saída:" },
        { "Input:", "Entrada:" },
        { "Active output channels:", "Saídas ativas:" },
        { "Active input channels:", "Entradas ativas:" },
        { "Sample rate:", "Taxa de amostragem:" },
        { "Audio buffer size:", "Tamanho do buffer:" },
        { "Control Panel", "Painel do driver" },
        { "Opens the device's own control panel", "Abre o painel de controle da interface" },
        { "Reset Device", "Resetar" },
        { "Resets the audio interface - sometimes needed after changing a device's properties in its custom control panel",
          "Reinicia a interface de áudio" },
        { "Test", "Testar" },
        { "Plays a test tone", "Toca um tom de teste" },
        { "Active MIDI inputs:", "Entradas MIDI ativas:" },
        { "Bluetooth MIDI", "MIDI Bluetooth" },
        { "Scan for bluetooth MIDI devices", "Procurar dispositivos MIDI Bluetooth" },
        { "MIDI Output:", "Saída MIDI:" },
        { "No MIDI inputs available", "nenhum teclado MIDI encontrado: conecte pelo USB" },
        { "(no audio output channels found)", "(sem canais de saída)" },
        { "(no audio input channels found)", "(sem canais de entrada)" },
        { "none", "nenhum" },
        { "Show advanced settings...", "Mostrar avançadas..." },
        { "Error when trying to open audio device!", "Erro ao abrir o dispositivo de áudio!" },
        { "OK", "OK" },
        { "Name", "Nome" },
        { "Format", "Formato" },
        { "Category", "Categoria" },
        { "Manufacturer", "Fabricante" },
        { "Description", "Descrição" },
        { "Options...", "Opções..." },
        { "Scan", "Escanear" },
        { "Cancel", "Cancelar" },
        { "Clear list", "Limpar lista" },
        { "Scan for new or updated XFMTX plug-ins", "Escanear plugins XFMTX novos ou atualizados" },
        { "Remove all XFMTX plug-ins", "Remover todos os plugins XFMTX" },
        { "Remove selected plug-in from list", "Remover o plugin selecionado" },
        { "Remove plug-in from list", "Remover o plugin da lista" },
        { "Remove any plug-ins whose files no longer exist", "Remover plugins que não existem mais" },
        { "Show folder containing selected plug-in", "Abrir a pasta do plugin selecionado" },
        { "Show folder containing plug-in", "Abrir a pasta do plugin" },
        { "Select folders to scan...", "Escolha as pastas para escanear..." },
        { "Scanning for plug-ins...", "Procurando plugins..." },
        { "Searching for all possible plug-in files...", "Vasculhando os arquivos de plugin..." },
        { "Testing", "Testando" },
        { "Scan complete", "Escaneamento concluído" },
        { "Plugin Scanning", "Escaneamento de plugins" },
        { "Deactivated after failing to initialise correctly",
          "Desativado: consulte etapa, chamada e código no relatório de scan" },
        { "The following files encountered fatal errors during validation",
          "Falhas isoladas (crash, timeout ou incompatibilidade). O motivo exato foi salvo em Library/Logs/Belvarion/PluginScan" },
        { "The following files appeared to be plugin files, but failed to load correctly",
          "Plugins recusados na validação. Consulte etapa, chamada, código e stack no relatório de scan" },
    };

    juce::String text ("language: pt-BR\ncountries: br\n");

    for (auto& p : pairs)
        text << "\"" << juce::String::fromUTF8 (p[0]) << "\" = \"" << juce::String::fromUTF8 (p[1]) << "\"\n";

    return text;
}

void RoroVazuRozUder::installPortugueseStrings()
{
    juce::LocalisedStrings::setCurrentMappings (new juce::LocalisedStrings (portugueseTranslationText(), false));
}
