// Start values for the measurement and everything below it that it drives. Main, the test
// fixtures and the benchmarks share this one list, so a new table is reset everywhere at once.
#pragma once

// Run info, live values, the roller box, the gas analyser, the diagnosis source, the port table
// and the run itself. Settings, view state and the screen come first and are the caller's: they
// are set before the screen opens, and this leaves them alone.
void ResetMeasurement();
