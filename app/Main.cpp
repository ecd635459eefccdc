/*
 * Registers the function that makes the application object, then hands control to the framework's
 * main.
 */
#include "app/BelvarionApplication.h"

juce::JUCEApplicationBase* juce_CreateApplication()
{
    return new BelvarionApplication();
}

int main (int argc, char* argv[])
{
    juce::JUCEApplicationBase::createInstance = &juce_CreateApplication;
    return juce::JUCEApplicationBase::main (argc, (const char**) argv);
}
