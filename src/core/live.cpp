/*
 * Defines the shared readings; a reset restores the member defaults, such as LiveSlip 2.0.
 */
#include "core/live.h"

LiveValues Live;

void ResetLiveValues() { Live = LiveValues{}; }
