/*
 * Holds the global settings; a reset restores every field's header default.
 */
#include "config/settings.h"

Settings Cfg;

void ResetSettings() { Cfg = Settings{}; }
