// CSV export of the run buffer for a spreadsheet (";" between fields, decimal comma, CR LF) and
// the import of a drive-cycle log into the run buffer.
#pragma once
#include <string>

// "Gemmer " + file + " ", or "Kan ikke oprette " + file + " " (nothing written).
std::string ExportCsv();
// Asks for a *.CSV file and appends its lines to the run buffer (Shift+Alt+S).
void ImportCycleLog();
// The view of an imported cycle: one plot of its speed ("Km/t", scale 6) over time (scale 5).
void SetCycleView();
// Imports an already chosen file; false when it cannot be read.
bool ImportCycleFile(const std::string& path);

// The value with `decimals` decimals, padded on the left to `width`, "." as ",".
std::string CsvNumber(double v, int width, int decimals);
// The header line and one data row (without the line end) of sample i, T its elapsed time.
std::string CsvHeader();
std::string CsvRow(int i, double t);
// The value of a key of an import line ("kmt", "sek", "gear"); false when the key is missing.
bool CycleValue(const std::string& line, const char* key, double& value);
