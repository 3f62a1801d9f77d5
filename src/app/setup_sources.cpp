// The sources of the setup screen that belong to other parts: the printer layer and the
// diagnosis manager.
#include "app/print.h"
#include "app/setupscreen.h"
#include "devices/diag/diagdriver.h"
#include "platform/printer.h"

std::string SetupPrinterName() { return Print.PrinterName; }

std::vector<std::string> SetupPrinterNames() { return prn::ListQueues(); }

void SetupDiagnosisStatus(void (*out)(std::string_view cp1252)) { ShowDiagnosisStatus(out, true); }

void SetupDiagnosisName(std::string& out) { DescribeDiagnosis(out); }
