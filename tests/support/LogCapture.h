/*
 * Collects log lines in memory under one mutex, so a test can search a snapshot of them while
 * other threads still log.
 */
#pragma once

#include <juce_core/juce_core.h>

#include <mutex>

namespace belvarion::test
{

/** Installs itself as the current logger for its lifetime and keeps every line written from any thread. */
class LogCapture : public juce::Logger
{
public:
    // The initialiser reads the old logger before the body replaces it. Nested captures must end
    // in reverse order, or a destroyed one becomes current again.
    LogCapture() : previous (juce::Logger::getCurrentLogger()) { juce::Logger::setCurrentLogger (this); }
    ~LogCapture() override { juce::Logger::setCurrentLogger (previous); }

    void logMessage (const juce::String& message) override
    {
        const std::lock_guard<std::mutex> l (mutex);
        collected.add (message);
    }

    juce::StringArray all() const
    {
        const std::lock_guard<std::mutex> l (mutex);
        return collected;
    }

    juce::StringArray startingWith (const juce::String& prefix) const
    {
        juce::StringArray found;

        // all() takes the mutex itself and returns a copy; holding the non-recursive mutex here
        // would deadlock.
        for (auto& line : all())
            if (line.startsWith (prefix))
                found.add (line);

        return found;
    }

    // Counts lines, not occurrences: a line with the text twice adds one.
    int countContaining (const juce::String& text) const
    {
        int n = 0;

        for (auto& line : all())
            if (line.contains (text))
                ++n;

        return n;
    }

    void clear()
    {
        const std::lock_guard<std::mutex> l (mutex);
        collected.clear();
    }

private:
    mutable std::mutex mutex;
    juce::StringArray collected;
    juce::Logger* previous = nullptr;
};

} // namespace belvarion::test
