#pragma once

// The role rules live with the scanner, which applies them to what a live instance shows.
#include "plugins/scan/PluginRoles.h"
