#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** The card shown over the main window when the brand is clicked: logo, name and version, the owner and the
    maker's contact, and four buttons (privacy policy, a chat with the maker, close, and the diagnostic log). Its
    owner places, scales and deletes it; the card lays itself out at its natural 428 × 512 whatever transform the
    owner applies. Message thread. */
class AboutPanel : public juce::Component
{
public:
    static constexpr int naturalWidth = 428, naturalHeight = 512;

    /** What the panel shows and opens. The defaults are the product's own; a test or a rebranded build may set
        others before construction. */
    struct Links
    {
        juce::String privacyPolicyUrl { "https://belvarion.app/politica-de-privacidade.html" };
        juce::String chatUrl { "https://wa.me/5511987654321" };
        juce::String ownerName { "Belvarion Tecnologia Musical" };
        juce::String contactLine { "WhatsApp +55 11 98765-4321" };
    };

    AboutPanel();
    explicit AboutPanel (Links links);

    /** Run by "Fechar"; the owner posts the panel's deletion from it. */
    std::function<void()> onClose;
    /** How a link is opened: the default browser unless the owner (or a test) says otherwise. */
    std::function<void (const juce::URL&)> openLink = [] (const juce::URL& url) { url.launchInDefaultBrowser(); };

    /** How the log's folder is shown in the system's file browser; true when it could be opened. The system's
        file browser unless a test says otherwise. */
    std::function<bool (const juce::File&)> revealFolder = [] (const juce::File& folder) { return folder.startAsProcess(); };

    /** Copies the log for the maker: the log file's path and text when the program logs to a file (and shows the
        file's folder), otherwise a line saying there is no file log in this mode. Then says on the card what it
        did (`getDiagnosticResult`). */
    void sendDiagnosticLog();

    /** What the last press of the diagnostic button did, as the card shows it under the contact line; empty
        before the first press. */
    juce::String getDiagnosticResult() const { return diagnosticResult.getText(); }

    /** The clipboard text the diagnostic button produces for a logger. */
    static juce::String diagnosticText (juce::Logger* logger);

    const Links& getLinks() const noexcept { return links; }
    const juce::Image& getLogo() const noexcept { return logo; }

    juce::TextButton& getPrivacyButton() noexcept { return privacyButton; }
    juce::TextButton& getContactButton() noexcept { return contactButton; }
    juce::TextButton& getCloseButton() noexcept { return closeButton; }
    juce::TextButton& getDiagnosticButton() noexcept { return diagnosticButton; }

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    const Links links;
    juce::Image logo;
    juce::TextButton privacyButton { "Privacidade" };
    juce::TextButton contactButton { "Falar no WhatsApp" };
    juce::TextButton closeButton { "Fechar" };
    juce::TextButton diagnosticButton;
    juce::Label diagnosticResult;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AboutPanel)
};
