// The sources of the setup screen that belong to other layers: the printer layer and the
// diagnosis manager. Until those exist these give what a null driver gives.
#include "app/setupscreen.h"
#include "core/settings.h"
#include "devices/diag/diagdriver.h"

std::string SetupPrinterName() { return Cfg.PRINTER; }

std::vector<std::string> SetupPrinterNames() { return {}; }

void SetupDiagnosisStatus(void (*out)(std::string_view cp1252)) { out("NA"); }

void SetupDiagnosisName(std::string& out) { DiagMgr.Driver.Name(out); }
