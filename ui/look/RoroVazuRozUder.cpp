/*
 * Gives the application's widgets their dark colours, typefaces, focus rings and card backgrounds,
 * and supplies Portuguese for the framework's own texts. The constructor fills the look's colour
 * table, which the framework consults when it draws a component; the font and file browser
 * overrides adjust the stock behaviour and fall back on it. Per-component choices travel as named
 * properties on the components themselves: one says that a component marks its own focus, another,
 * inherited from parents, selects the desktop style. The translation table is separate from the
 * look and takes effect for the whole process once installed.
 */
#include "ui/look/RoroVazuRozUder.h"

#include "ui/look/LookRules.h"
#include "ui/look/SolmeaLiveSkin.h"

// A colour set here is a default: the framework asks the component first and turns to the look
// only when the component has no colour of its own for that id.
RoroVazuRozUder::RoroVazuRozUder()
{
    // The scheme first (the base look derives its default component colours from it), then the component colours
    // that differ from what the scheme gives.
    setColourScheme (belvarionColourScheme());

    using juce::Colour;
    // The values are ARGB, so the leading ff means opaque. These four recur in the table below;
    // several are repeated as plain numbers in belvarionColourScheme and drawGlassCard, so a
    // change of palette has to reach those places as well.
    const Colour text (0xfff5f3f4u), muted (0xffa3a1adu), widget (0xff1c1c24u), panel (0xff14141au);
    // An id missing from this table keeps the colour the scheme gave it. Were an id listed twice,
    // the later entry would win.
    const std::pair<int, Colour> colours[] = {
        { juce::TextButton::buttonColourId, widget },
        { juce::TextButton::buttonOnColourId, Colour (0xffd92b40u) },
        { juce::TextButton::textColourOffId, text },
        { juce::TextButton::textColourOnId, juce::Colours::white },
        { juce::ComboBox::backgroundColourId, Colour (0xff0d0d10u) },
        { juce::ComboBox::outlineColourId, juce::Colours::black },
        { juce::ComboBox::textColourId, text },
        { juce::ComboBox::arrowColourId, muted },
        { juce::PopupMenu::backgroundColourId, widget.withAlpha (0.99f) },
        { juce::PopupMenu::highlightedBackgroundColourId, Colour (0xff23232cu) },
        { juce::PopupMenu::textColourId, text },
        { juce::PopupMenu::headerTextColourId, muted },
        { juce::PopupMenu::highlightedTextColourId, juce::Colours::white },
        { juce::TableHeaderComponent::backgroundColourId, Colour (0xff25252eu) },
        { juce::TableHeaderComponent::textColourId, muted },
        { juce::TableHeaderComponent::outlineColourId, Colour (0xff2b2b36u) },
        { juce::TableHeaderComponent::highlightColourId, Colour (0xff30303du) },
        { juce::Slider::rotarySliderFillColourId, Colour (0xffff5a6eu) },
        { juce::Slider::thumbColourId, Colour (0xffff5a6eu) },
        { juce::Slider::trackColourId, Colour (0xff3c3c4cu) },
        { juce::Slider::backgroundColourId, widget },
        { juce::Slider::textBoxTextColourId, text },
        { juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack },
        { juce::ToggleButton::textColourId, juce::Colours::white },
        { juce::ToggleButton::tickColourId, juce::Colours::white },
        { juce::ToggleButton::tickDisabledColourId, juce::Colours::white.withAlpha (0.6f) },
        { juce::Label::textColourId, text },
        { juce::ScrollBar::thumbColourId, Colour (0xff4a4a5eu) },
        { juce::ScrollBar::trackColourId, Colour (0xff1b1b22u) },
        { juce::AlertWindow::backgroundColourId, panel },
        { juce::ListBox::backgroundColourId, panel },
        { juce::ResizableWindow::backgroundColourId, Colour (0xff0a0a0du) },
        { juce::DocumentWindow::textColourId, text },
        { juce::TextEditor::backgroundColourId, Colour (0xff1c1c23u) },
        { juce::TextEditor::textColourId, text },
        { juce::TextEditor::outlineColourId, Colour (0xff2b2b36u).withAlpha (0.75f) },
        { juce::TextEditor::focusedOutlineColourId, Colour (0xffff6b7du) },
        { juce::TextEditor::highlightColourId, Colour (0xffd92b40u).withAlpha (0.32f) },
        { juce::TextEditor::highlightedTextColourId, text },
        { juce::CaretComponent::caretColourId, text },
        { juce::TooltipWindow::backgroundColourId, widget },
        { juce::TooltipWindow::outlineColourId, Colour (0xff444456u) },
        { juce::TooltipWindow::textColourId, text },
    };

    // This has to follow setColourScheme, which fills the look's colours from the scheme again:
    // called later, it would overwrite entries made here.
    for (auto& [id, colour] : colours)
        setColour (id, colour);
}

// Takes the text colour for a mark that lies on a red fill and the light accent elsewhere. The
// caller has to say which applies, as nothing here looks at the background.
juce::Colour RoroVazuRozUder::focusMarkColour (bool onRed)
{
    return onRed ? BelvarionLook::Palette::text : BelvarionLook::Palette::lightAccent;
}

void RoroVazuRozUder::drawFocusMark (juce::Graphics& g, juce::Rectangle<float> area, float cornerSize, bool onRed)
{
    // The stroke's middle line runs 1 inside the area, so its 2 px lie within it.
    constexpr float width = 2.0f;
    // For an area of 100 x 30 the ring is 98 x 28, and its stroke covers the outermost 2 px of the
    // area without being cut off by the component's edge.
    const auto ring = BelvarionLook::insetClamped (area, 0.5f * width);

    // An area too small for the inset leaves no ring, and then nothing is drawn.
    if (ring.getWidth() <= 0.0f || ring.getHeight() <= 0.0f)
        return;

    g.setColour (focusMarkColour (onRed));
    // The radius is held between 0 and half the ring's shorter side. On a ring of 98 x 28 a
    // requested 20 becomes 14, which gives fully round ends; a larger radius would not fit the
    // shape.
    g.drawRoundedRectangle (ring, juce::jlimit (0.0f, 0.5f * juce::jmin (ring.getWidth(), ring.getHeight()), cornerSize), width);
}

namespace
{
    // The reader and the writer below share this one name, so they cannot drift apart. An
    // Identifier is pooled text, which makes the property lookup a cheap comparison.
    const juce::Identifier ownFocusMark ("solmeaOwnFocusMark");
}

bool RoroVazuRozUder::marksItsOwnFocus (const juce::Component& c)
{
    // A component that never had the property set counts as not marking its own focus.
    return (bool) c.getProperties().getWithDefault (ownFocusMark, false);
}

// Only answers the question and draws nothing. The casts also match derived classes, so a text
// button or a toggle button counts as a button. Any other kind of component has to announce itself
// through drawsItsOwnFocusMark; a caller that adds a mark can use the answer to avoid a second
// ring.
bool RoroVazuRozUder::drawsOwnFocusMark (const juce::Component& c)
{
    return dynamic_cast<const juce::Button*> (&c) != nullptr || dynamic_cast<const juce::ComboBox*> (&c) != nullptr
           || dynamic_cast<const juce::TextEditor*> (&c) != nullptr || dynamic_cast<const juce::Slider*> (&c) != nullptr
           || marksItsOwnFocus (c);
}

// The setter, despite a name so close to the question above. It flags this one component, not its
// children, and nothing here removes the flag again, so one call after construction is enough.
void RoroVazuRozUder::drawsItsOwnFocusMark (juce::Component& c)
{
    c.getProperties().set (ownFocusMark, true);
}

// Replaces only the framework's two placeholder families, default sans-serif and default
// monospaced. A font that names a real family goes to the stock lookup unchanged.
juce::Typeface::Ptr RoroVazuRozUder::getTypefaceForFont (const juce::Font& font)
{
    juce::Typeface::Ptr face;
    const auto& name = font.getTypefaceName();

    // The name compared is the placeholder a Font carries when no family was chosen, not the name
    // of an installed font. Bold picks between two sans-serif faces, whereas the monospaced family
    // has a single face here, so bold makes no difference to it. Italic is not considered in
    // either case.
    if (name == juce::Font::getDefaultSansSerifFontName())
        face = SolmeaLiveSkin::typefaceFor (font.isBold() ? SolmeaLiveSkin::Face::barlowBold
                                                          : SolmeaLiveSkin::Face::barlowRegular);
    else if (name == juce::Font::getDefaultMonospacedFontName())
        face = SolmeaLiveSkin::typefaceFor (SolmeaLiveSkin::Face::jetBrainsMonoSemiBold);

    // A face that could not be supplied is null, just as for an unmatched name, and both end in
    // the stock lookup, so text still gets a typeface.
    return face != nullptr ? face : juce::LookAndFeel_V4::getTypefaceForFont (font);
}

void RoroVazuRozUder::layoutFileBrowserComponent (juce::FileBrowserComponent& browser,
                                                  juce::DirectoryContentsDisplayComponent* list,
                                                  juce::FilePreviewComponent* preview, juce::ComboBox* currentPathBox,
                                                  juce::TextEditor* filenameBox, juce::Button* goUpButton)
{
    // The stock layout runs first because the rest only corrects the position it gave the file
    // name box.
    juce::LookAndFeel_V4::layoutFileBrowserComponent (browser, list, preview, currentPathBox, filenameBox, goUpButton);

    // The box is an optional part of the browser, and without it there is no label to make room
    // for.
    if (filenameBox == nullptr)
        return;

    // The label sits left of the box it is attached to, as wide as its text but no wider than the room there.
    for (auto* child : browser.getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child); label != nullptr && label->getAttachedComponent() == filenameBox)
        {
            // The width is measured in the font this look gives the label, so the room fits the
            // text as drawn.
            const auto font = getLabelFont (*label);
            // Adding a half before rounding keeps a fraction of a pixel from cutting the last
            // letter: 61.2 becomes 61.7 and then 62. The label's own border is added because the
            // text sits inside it.
            const int needed = juce::roundToInt (font.getStringWidthFloat (label->getText()) + 0.5f)
                               + label->getBorderSize().getLeftAndRight();
            const int margin = 20;
            const auto box = filenameBox->getBounds();

            // Only a box that starts too far left is moved, and its right edge stays put. With a
            // needed width of 70, a box from 50 to 400 then starts at 90. In a narrow browser the
            // box keeps at least 40 px: with a right edge at 100 it starts at 60 instead of 90,
            // and the label has to manage with less. The attached label follows the box by itself,
            // so it is not moved here.
            if (box.getX() < margin + needed)
                filenameBox->setBounds (box.withLeft (juce::jmin (box.getRight() - 40, margin + needed)));
        }
}

namespace
{
    /** The value of the nearest "solmeaDesktopShell" on the component or its parents, if any has it. */
    std::optional<bool> desktopShellProperty (const juce::Component& component)
    {
        static const juce::Identifier property ("solmeaDesktopShell");

        // The search begins at the component itself and the nearest value wins, so a false on a
        // child overrides a true further up. Testing for the property's presence first is what
        // tells an explicit false from a missing one. The answer depends on the parents at the
        // time of the call: a component not yet added to its window does not find the window's
        // value.
        for (auto* c = &component; c != nullptr; c = c->getParentComponent())
            if (c->getProperties().contains (property))
                return (bool) c->getProperties()[property];

        // No value at all is reported as such, because the two callers below assume opposite
        // defaults.
        return std::nullopt;
    }
}

// Without the property anywhere on the way up, the answer is no: the desktop shell has to be asked
// for.
bool RoroVazuRozUder::usesDesktopShell (const juce::Component& component)
{
    return desktopShellProperty (component).value_or (false);
}

// Reads the same property as usesDesktopShell but defaults to yes. The two differ only where the
// property is missing, which gives no shell but desktop controls; an explicit true or false gives
// the same answer from both.
bool RoroVazuRozUder::usesDesktopControls (const juce::Component& component)
{
    return desktopShellProperty (component).value_or (true);
}

juce::Font RoroVazuRozUder::stageLabel (float height)
{
    // The extra spacing is a share of the font's height, so it grows with the text: at a height of
    // 10 each letter is followed by 1.4 more. No family is named, so under this look
    // getTypefaceForFont supplies the bold sans-serif face.
    return juce::Font (height, juce::Font::bold).withExtraKerningFactor (0.14f);
}

// Fills a rounded card and draws a 1 px outline over it. The accent colour is accepted but has no
// effect.
void RoroVazuRozUder::drawGlassCard (juce::Graphics& g, juce::Rectangle<float> area, float cornerSize, bool selected,
                                     juce::Colour /*accent*/, bool recessed, bool warm, bool compactCorner)
{
    // An area with no width or height, as a component has before its first layout, draws nothing.
    if (area.getWidth() <= 0.0f || area.getHeight() <= 0.0f)
        return;

    // A compact corner overrides the caller's radius altogether, so cornerSize matters only when
    // compactCorner is false.
    const auto corner = compactCorner ? 9.0f : cornerSize;
    // The order settles which flag wins: recessed before selected, selected before warm, and the
    // plain panel colour last. A card that is both recessed and selected therefore keeps the dark
    // recessed fill and shows its selection by the outline alone.
    const auto fill = recessed ? 0xff0d0d11u : selected ? 0xff1c1c24u : warm ? 0xff1b1318u : 0xff14141au;
    g.setColour (juce::Colour (fill));
    g.fillRoundedRectangle (area, corner);

    // Here selected comes first, so the highlight shows on a recessed card as well. Warm has no
    // outline of its own and shares the plain one.
    const auto outline = selected ? juce::Colour (0xffff5a6eu).withAlpha (0.85f)
                                  : juce::Colour (recessed ? 0xff22222bu : 0xff2b2b36u);
    // The inset of half the stroke's width keeps the whole line within the filled area; drawn on
    // the edge itself, half of it would fall outside.
    g.setColour (outline);
    g.drawRoundedRectangle (BelvarionLook::insetClamped (area, 0.5f), corner, 1.0f);
}

juce::LookAndFeel_V4::ColourScheme RoroVazuRozUder::belvarionColourScheme()
{
    // The framework's dark scheme is only the starting point, and the roles set below replace its
    // colours. The constructor passes the result to setColourScheme, which derives the default
    // colours of the stock widgets from it.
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

// Builds the table in the text format the framework's LocalisedStrings reads. The left side of a
// pair must match the framework's text to the letter, punctuation included; a text without a match
// simply stays English. XFMTX, XYZ and FLNM are placeholders the framework replaces after
// translation, so they have to appear unchanged on the right side too.
juce::String RoroVazuRozUder::portugueseTranslationText()
{
    // Framework texts the player can meet: the device selector, the plug-in list and the scanner, the file chooser,
    // the alert buttons, the text editor's menu and the other small menus and placeholders of the framework's
    // widgets. The scanner's failure texts point the user at its report folder.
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
          "Falhas isoladas (crash, timeout ou incompatibilidade). O motivo exato foi salvo em ~/.config/Belvarion/PluginScan" },
        { "The following files appeared to be plugin files, but failed to load correctly",
          "Plugins recusados na validação. Consulte etapa, chamada, código e stack no relatório de scan" },
        { "If you choose to scan folders that contain non-plugin files, then scanning may take a long time, and can "
          "cause crashes when attempting to load unsuitable files.",
          "Escanear pastas com arquivos que não são plugins pode demorar muito e causar falhas ao tentar carregar "
          "arquivos inadequados." },
        { "Are you sure you want to scan the folder \"XYZ\"?", "Deseja mesmo escanear a pasta \"XYZ\"?" },
        { "Couldn't find format for the provided description", "Nenhum formato encontrado para a descrição do plugin" },
        { "No compatible plug-in format exists for this plug-in", "Não há formato compatível para este plugin" },
        { "This plug-in cannot be instantiated synchronously", "Este plugin não pode ser aberto de forma síncrona" },

        // The file chooser and its folder dialogs.
        { "file:", "arquivo:" },
        { "Open", "Abrir" },
        { "Save", "Salvar" },
        { "Choose", "Escolher" },
        { "New Folder", "Nova pasta" },
        { "Go up to parent directory", "Subir para a pasta acima" },
        { "Hard Drive", "Disco" },
        { "CD/DVD drive", "Unidade de CD/DVD" },
        { "Documents", "Documentos" },
        { "Music", "Músicas" },
        { "Pictures", "Imagens" },
        { "Desktop", "Área de trabalho" },
        { "Home folder", "Pasta pessoal" },
        { "File already exists", "O arquivo já existe" },
        { "There's already a file called: FLNM", "Já existe um arquivo chamado: FLNM" },
        { "Are you sure you want to overwrite it?", "Deseja substituí-lo?" },
        { "Overwrite", "Substituir" },
        { "Please enter the name for the folder", "Digite o nome da pasta" },
        { "Create Folder", "Criar pasta" },
        { "Couldn't create the folder!", "Não foi possível criar a pasta!" },
        { "change...", "alterar..." },
        { "Change folder...", "Alterar pasta..." },
        { "Add a folder...", "Adicionar pasta..." },
        { "(no recently selected files)", "(nenhum arquivo recente)" },
        { "Choose a new directory", "Escolha outra pasta" },
        { "Choose a new file", "Escolha outro arquivo" },
        { "click to browse for a different file", "clique para escolher outro arquivo" },

        // Alert buttons.
        { "Yes", "Sim" },
        { "No", "Não" },

        // The text editor's menu.
        { "Cut", "Recortar" },
        { "Copy", "Copiar" },
        { "Paste", "Colar" },
        { "Delete", "Excluir" },
        { "Select All", "Selecionar tudo" },
        { "Undo", "Desfazer" },
        { "Redo", "Refazer" },

        // Placeholders, table and slider menus, button tooltips.
        { "(no choices)", "(nenhuma opção)" },
        { "(nothing selected)", "(nada selecionado)" },
        { "Auto-size this column", "Ajustar esta coluna" },
        { "Auto-size all columns", "Ajustar todas as colunas" },
        { "Velocity-sensitive mode", "Modo sensível à velocidade" },
        { "Rotary mode", "Modo giratório" },
        { "Use circular dragging", "Arrastar em círculo" },
        { "Use left-right dragging", "Arrastar para os lados" },
        { "Use up-down dragging", "Arrastar para cima e para baixo" },
        { "Use left-right/up-down dragging", "Arrastar em qualquer direção" },
        { "shortcut", "atalho" },
    };

    // The format expects the language and country lines ahead of the pairs, and each pair on a
    // line of its own.
    juce::String text ("language: pt-BR\ncountries: br\n");

    // A quote inside a text is escaped, as the table's format reads it.
    const auto quoted = [] (const char* utf8) { return "\"" + juce::String::fromUTF8 (utf8).replace ("\"", "\\\"") + "\""; };

    // Both sides go through quoted, which also decodes them as UTF-8; otherwise accents, as in
    // Saída, would be read byte by byte. The folder question shows the escaping: its "XYZ" is
    // written as \"XYZ\", so the inner quotes do not end the text early.
    for (auto& p : pairs)
        text << quoted (p[0]) << " = " << quoted (p[1]) << "\n";

    return text;
}

void RoroVazuRozUder::installPortugueseStrings()
{
    // The framework takes ownership of the new object and deletes the mappings it replaces, so it
    // must not be deleted here. The false makes the lookup case-sensitive. The mappings serve the
    // whole process and are consulted when a text is translated, so strings fetched earlier keep
    // their old language; the call belongs before the first windows are built.
    juce::LocalisedStrings::setCurrentMappings (new juce::LocalisedStrings (portugueseTranslationText(), false));
}
