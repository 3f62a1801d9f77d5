// The information line: what the shown measurement is (when, which vehicle, under what air).
#pragma once
#include <string>

// Day "-" month "-" two-digit year of the shown measurement, then "  " hour ":" minute unless
// TIDOFF is set. The section shown alone gives its marker; otherwise the last marker loaded or
// measured; today when there is none.
std::string MeasurementDateText();
// " Dato " + date text + make, model, reg. no. + "   " and, when the correction factor is not
// 1, pressure, temperature and factor; written to the message area.
std::string InfoLineText();
void WriteInfoLine();
