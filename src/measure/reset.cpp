/*
 * Each module clears its own state through its own reset; the run state goes last and takes the
 * run buffer with it.
 */
#include "measure/reset.h"

#include "core/live.h"
#include "core/runinfo.h"
#include "devices/diag/diagdriver.h"
#include "devices/gas/gasdriver.h"
#include "devices/rollerbox/boxdriver.h"
#include "measure/run.h"
#include "serial/ports.h"

void ResetMeasurement() {
    ResetRunInfo();
    ResetLiveValues();
    ResetRollerBox();
    ResetGas();
    ResetDiagnosis();
    ResetPorts();
    ResetMeasureState();
}
