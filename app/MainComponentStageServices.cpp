#include "app/MainComponent.h"

void MainComponent::activateEmergencyPiano() {}
void MainComponent::runStageDiagnostic() {}
void MainComponent::showAutoPatchBuilder() {}
void MainComponent::showPlaybackFileChooser() {}
