/*
 * Holds the one shared set of latest readings and resets it to its field defaults.
 */
#include "measure/live.h"

LiveValues Live;

void ResetLiveValues() { Live = LiveValues{}; }
