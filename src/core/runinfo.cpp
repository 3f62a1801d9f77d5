/*
 * Keeps the two run records and converts them to and from fixed little-endian bytes. The
 * full-record functions handle the averaging times and the section stamp themselves and pass the
 * vehicle and atmosphere groups to the functions that also serve those groups alone, so each group
 * has a single layout. Method takes no part in the conversion.
 */
#include "core/runinfo.h"

#include <cstring>

#include "base/bytes.h"
#include "base/text.h"

RunInfo CurrentRunInfo, ShownRunInfo;

void ResetRunInfo() {
    RunInfo r;
    r.Rpm100 = 3000;
    r.Humidity = 30;
    r.AirPressure = 990;
    r.AirTemp = 25;
    r.CorrectionFactor = 1.0;
    CurrentRunInfo = r;
    ShownRunInfo = r;
}

std::string_view CorrectionMethodName(uint8_t method) {
    switch (method) {
        case kMethodStd: return "Standardbetingelser"_w;
        case kMethodEf: return "ISO 1585 / 80/1269/EØF"_w;
        case kMethodDin: return "DIN 70020"_w;
        case kMethodSae: return "SAE J1349"_w;
        // Code 0 and codes above kMethodLast, such as 5, both end here.
        default: return "Ukendt metode"_w;
    }
}

void EncodeRunVehicle(const RunInfo& r, uint8_t out[kRunInfoVehicleSize]) {
    le::PutU16(out, r.Rpm100);
    le::PutPStr(out + 2, 12, r.Make);
    // The field size counts the length byte: 12 bytes hold 11 characters, and Model follows at 2 +
    // 12 = 14.
    le::PutPStr(out + 14, 12, r.Model);
    le::PutPStr(out + 26, 8, r.RegNo);
}

void DecodeRunVehicle(const uint8_t in[kRunInfoVehicleSize], RunInfo& r) {
    r.Rpm100 = le::GetU16(in);
    r.Make = le::GetPStr(in + 2, 12);
    r.Model = le::GetPStr(in + 14, 12);
    r.RegNo = le::GetPStr(in + 26, 8);
}

void EncodeRunAtmosphere(const RunInfo& r, uint8_t out[kRunInfoAtmosSize]) {
    le::PutF64(out, r.Humidity);
    le::PutF64(out + 8, r.AirPressure);
    le::PutF64(out + 16, r.AirTemp);
    le::PutF64(out + 24, r.CorrectionFactor);
}

void DecodeRunAtmosphere(const uint8_t in[kRunInfoAtmosSize], RunInfo& r) {
    r.Humidity = le::GetF64(in);
    r.AirPressure = le::GetF64(in + 8);
    r.AirTemp = le::GetF64(in + 16);
    r.CorrectionFactor = le::GetF64(in + 24);
}

void EncodeRunInfo(const RunInfo& r, uint8_t out[kRunInfoSize]) {
    // Zeroes the reserved bytes 24..31 and 70..71, which none of the writes below touch.
    std::memset(out, 0, kRunInfoSize);
    le::PutF64(out, r.MidTid);
    le::PutF64(out + 8, r.MidFrem);
    le::PutF64(out + 16, r.MidTilbage);
    EncodeRunVehicle(r, out + kRunInfoVehicleOffset);
    le::PutU16(out + 66, r.SectionDate);
    le::PutU16(out + 68, r.SectionTime);
    EncodeRunAtmosphere(r, out + kRunInfoAtmosOffset);
}

// r.Method keeps its earlier value, so a caller reusing a record must set it separately.
void DecodeRunInfo(const uint8_t in[kRunInfoSize], RunInfo& r) {
    r.MidTid = le::GetF64(in);
    r.MidFrem = le::GetF64(in + 8);
    r.MidTilbage = le::GetF64(in + 16);
    DecodeRunVehicle(in + kRunInfoVehicleOffset, r);
    r.SectionDate = le::GetU16(in + 66);
    r.SectionTime = le::GetU16(in + 68);
    DecodeRunAtmosphere(in + kRunInfoAtmosOffset, r);
}
