// The recording studio's window: "Live Cam" opens it once, its hooks follow the recording, and teardown closes it.

#include "app/MainComponent.h"
#include "studio/StudioWindow.h"

void MainComponent::wireStudioButton()
{
    liveCamButton.onClick = [this] { openStudioWindow(); };
}

solmeastudio::Window* MainComponent::getStudioWindow() const
{
    return dynamic_cast<solmeastudio::Window*> (studioWindow.getComponent());
}

void MainComponent::openStudioWindow()
{
    if (auto* open = getStudioWindow())
    {
        open->toFront (true);
        return;
    }

    auto* window = new solmeastudio::Window (pianoVisualState, audioTap, &deviceManager, this,
                                             appProperties.getUserSettings());
    studioWindow = window;
    liveCamButton.setToggleState (true, juce::dontSendNotification);

    juce::Component::SafePointer<MainComponent> self (this);

    window->onRecordingChanged = [self] (bool recording)
    {
        if (self == nullptr)
            return;

        self->liveCamButton.getProperties().set ("recording", recording);
        self->liveCamButton.repaint();
    };

    window->onClosed = [self]
    {
        if (self == nullptr)
            return;

        self->liveCamButton.setToggleState (false, juce::dontSendNotification);
        self->liveCamButton.getProperties().set ("recording", false);
        self->liveCamButton.repaint();
    };

    window->toFront (true);
}

void MainComponent::closeStudioWindow()
{
    // Deleting the window deletes its panel, which waits for a recording being finalised.
    if (auto* window = getStudioWindow())
        delete window;
}
