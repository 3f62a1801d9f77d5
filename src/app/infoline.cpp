/*
 * Builds the line of text that identifies the measurement on screen and sends it to the message
 * area. The date comes from a packed marker found by ShownMarker, or from the clock when there is
 * none, and InfoLineText joins it with the vehicle and, if a correction applies, the air data.
 * Everything is read from shared state at the moment of the call, so the line has to be written
 * again after a load or a change of section.
 */
#include "app/infoline.h"

#include <cmath>
#include <cstdio>

#include "base/message.h"
#include "core/settings.h"
#include "core/runinfo.h"
#include "graph/curves.h"
#include "measure/runbuffer.h"
#include "platform/clock.h"
#include "ui/screen.h"

namespace {

// The packed date and time of the marker that dates what is on screen; false when none does.
bool ShownMarker(uint16_t& date, uint16_t& time) {
    SampleRecord r;
    // The sources are tried from the most specific to the most general: the section shown alone,
    // the shown run's own date, then the run buffer's header.
    if (Curves.ShownSection >= 0 && LoadSample(Curves.SectionFirst, r) && IsMarker(r)) {
        const SectionHeader h = MarkerHeader(r);
        date = h.Date;
        time = h.Time;
    } else if (ShownRunInfo.SectionDate != 0) {
        date = ShownRunInfo.SectionDate;
        time = ShownRunInfo.SectionTime;
    } else if (RunBuf.MarkerCount > 0) {
        date = RunBuf.Header.Date;
        time = RunBuf.Header.Time;
    } else {
        return false;
    }
    return date != 0;
}

}  // namespace

std::string MeasurementDateText() {
    int year, month, day, hour, minute;
    uint16_t date = 0, time = 0;
    if (ShownMarker(date, time)) {
        // The date holds the year since 1980 in its low 7 bits, the month in the next 4 and the
        // day above them. The time is packed alike: 654 is 5 * 128 + 14, so 14:05.
        year = 1980 + (date & 127);
        month = (date >> 7) & 15;
        day = date >> 11;
        hour = time & 127;
        minute = time >> 7;
    } else {
        const clk::LocalTime t = clk::Now();
        year = t.year;
        month = t.month;
        day = t.day;
        hour = t.hour;
        minute = t.minute;
    }
    char buf[40];
    std::snprintf(buf, sizeof buf, "%d-%d-%02d", day, month, year % 100);
    std::string s = buf;
    if (!Cfg.TIDOFF) {
        std::snprintf(buf, sizeof buf, "  %d:%02d", hour, minute);
        s += buf;
    }
    return s;
}

std::string InfoLineText() {
    std::string s = " Dato " + MeasurementDateText() + " " + ShownRunInfo.Make + " " + ShownRunInfo.Model + " " +
                    ShownRunInfo.RegNo + "   ";
    if (std::fabs(ShownRunInfo.CorrectionFactor - 1.0) > 1e-9) {
        char buf[80];
        std::snprintf(buf, sizeof buf, "%.0fmBar %.1fGr  K=%.3f", ShownRunInfo.AirPressure, ShownRunInfo.AirTemp,
                      ShownRunInfo.CorrectionFactor);
        s += buf;
        s += " ";  // the factor is named by the standard it was found by
        s += CorrectionMethodName(ShownRunInfo.Method);
    }
    return s;
}

void WriteInfoLine() { msg::Tell(InfoLineText()); }
