/*
 * Holds the one Cfg; a reset replaces every setting with its member default.
 */
#include "core/settings.h"

Settings Cfg;

void ResetSettings() { Cfg = Settings{}; }
