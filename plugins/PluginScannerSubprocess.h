#pragma once

// The scanner worker that a process started with "belvarion-plugin-scan" becomes, and the installer of the
// application's own plug-ins that every normal start runs.
#include "plugins/scan/PluginScannerSubprocess.h"
#include "plugins/BundledPlugins.h"
