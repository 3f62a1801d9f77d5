#include "measure/correction.h"

#include <cmath>
#include <string>

#include "base/message.h"
#include "core/runinfo.h"
#include "base/text.h"
#include "core/live.h"
#include "ui/screen.h"

double DinFactor(double p, double t) { return std::sqrt((t + 273) / 293) * 1013 / p; }

double VapourPressure(double t, double rh) {
    // The constants are used in extended precision, as the factor has always been computed.
    long double e = std::exp(23.5771L - 4042.9L / (static_cast<long double>(t) + 273.15L - 37.58L));
    return static_cast<double>(e * rh / 10000);
}

double EfFactor(double p, double t, double rh) {
    double pd = p - VapourPressure(t, rh);
    return std::pow(990 / pd, 1.2) * std::pow((t + 273) / 298, 0.6);
}

double SaeFactor(double p, double t, double rh) {
    double pd = p - VapourPressure(t, rh);
    return 1.18 * (990 / pd) * std::sqrt((t + 273) / 298) - 0.18;
}

void CorrectionDialog() {
    RunInfo& ri = CurrentRunInfo;
    // An operator who leaves every prompt with Esc has changed nothing and expects nothing to
    // change; before, the proposals and the EF formula still made a new factor out of them.
    const RunInfo before = ri;
    bool answered = false;
    std::string answer = "1";  // Esc keeps EF; any answer but "0", "2" and "3" is EF too
    uint8_t method = kMethodEf;
    if (AskString("STD<0>, EF<1>, DIN<2> ?", answer, 4, CharRange(32, 255))) {
        answered = true;
        if (answer == "0") {  // standard conditions, through the EF formula
            ri.AirPressure = 990;
            ri.AirTemp = 25;
            ri.Humidity = 0;
            method = kMethodStd;
        }
        if (answer == "2") method = kMethodDin;
        if (answer == "3") method = kMethodSae;
        // The prompt names only the three old methods; the operator sees which one runs.
        msg::Tell(std::string("Metode: ") + std::string(CorrectionMethodName(method)) + " ");
    }
    const bool din = method == kMethodDin;
    double sensorP = Live.LivePressure;
    if (sensorP > -50 && sensorP < 50 && sensorP != 0) ri.AirPressure = sensorP + 1000;
    answered |= AskReal("Lufttryk", ri.AirPressure, 4, 0, 900, 1100);
    double sensorT = Live.LiveTemp1;
    if (sensorT > 0 && sensorT < 400) ri.AirTemp = sensorT / 10;
    answered |= AskReal("Temperatur", ri.AirTemp, 4, 1, -5, 60);
    double k;
    if (din) {
        k = DinFactor(ri.AirPressure, ri.AirTemp);
    } else {
        answered |= AskReal("Rel. fugt.", ri.Humidity, 4, 1, 0, 100);
        k = method == kMethodSae ? SaeFactor(ri.AirPressure, ri.AirTemp, ri.Humidity)
                                 : EfFactor(ri.AirPressure, ri.AirTemp, ri.Humidity);
    }
    if (!answered) {
        ri = before;
        return;
    }
    if (!(k >= 0.9 && k <= 1.1)) {
        ri.CorrectionFactor = 1;
        method = kMethodUnknown;  // 1 is no factor of that method's
        msg::Tell("Faktor skal være imellem 0.90 - 1.10"_w);
    } else {
        ri.CorrectionFactor = k;
        AskReal("Korrektion", ri.CorrectionFactor, 4, 3, 0.9, 1.1);
    }
    ri.Method = method;
    Live.AtmosphericK = ri.CorrectionFactor;
    ShownRunInfo.Humidity = ri.Humidity;  // the four values travel as one group
    ShownRunInfo.AirPressure = ri.AirPressure;
    ShownRunInfo.AirTemp = ri.AirTemp;
    ShownRunInfo.CorrectionFactor = ri.CorrectionFactor;
    ShownRunInfo.Method = ri.Method;
}
