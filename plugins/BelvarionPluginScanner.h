#pragma once

// The crash-isolated scanner that the main component installs on the known-plug-in list.
#include "plugins/scan/BelvarionPluginScanner.h"
