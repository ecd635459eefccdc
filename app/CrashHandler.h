#pragma once

#include <juce_core/juce_core.h>

/** Installs the fatal-signal handler. The handler only writes "CRASH: excecao nao tratada; pilha:" and the
    backtrace of the crashing thread to a descriptor opened here, with write(2): no logger, lock or allocation runs
    inside it. `logFile` empty means standard output. Message thread, once. */
void belvarionInstallCrashHandler (const juce::File& logFile);
