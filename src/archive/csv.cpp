/*
 * Writes the run buffer as semicolon-separated text and reads drive-cycle logs back into the same
 * buffer. On export, CsvHeader and CsvRow walk the same export flags in the same order, which
 * keeps each value under its heading; ExportCsv gathers the rows, writes them in large pieces and
 * renames the finished file. On import, ImportCycleFile picks three values from each line and
 * turns them into samples, with Arc.CycleLastTime carrying the time from line to line and from one
 * file to the next.
 */
#include "archive/csv.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "archive/archive.h"
#include "archive/dayfile.h"
#include "base/message.h"
#include "base/paths.h"
#include "base/rfile.h"
#include "ui/filebrowser.h"
#include "archive/fileio.h"
#include "archive/lock.h"
#include "core/catalogue.h"
#include "core/runinfo.h"
#include "core/state.h"
#include "base/text.h"
#include "graph/pickers.h"
#include "measure/runbuffer.h"
#include "platform/clock.h"
#include "ui/screen.h"

namespace {

constexpr int64_t kFlushBytes = 1 << 20;
// A drive-cycle log is read whole; the run buffer takes 30 000 samples, a few MB of lines.
constexpr int64_t kMaxCycleLogBytes = int64_t{64} << 20;

// The separator is a semicolon because the numbers carry a decimal comma. The flag is shared by
// the X and Y loops, so it is also right when no X column is chosen.
void Field(std::string& out, bool& first, const std::string& s) {
    if (!first) out += ';';
    first = false;
    out += s;
}

// (raw - Offset) / Gain of a Y channel
double Scaled(double raw, int y) { return (raw - Cat.YScale[y].Offset) / Cat.YScale[y].Gain; }

// The value of Y channel y for sample i; false for the channels without an export formula.
bool YValue(int y, int i, double& v, int& width, int& decimals) {
    const SampleRecord& s = RunBuf.RunSamples[i];
    const double n = ShownRunInfo.Rpm100;
    const double sp = s.Speed;
    // Torque and power below follow the engine force when that view is on, else the measured
    // force.
    const double f = View.MaxEngineView ? RunBuf.RunDerived[i][kEngineForce] : s.Force;
    // Defaults for the cases that set no format of their own.
    width = 4;
    decimals = 2;
    switch (y) {
        case 1: v = 265.258 * f / n; decimals = 1; return true;
        case 2: v = 265.258 * f / (n * 9.816); decimals = 1; return true;
        case 3: v = sp / 265032 * f; decimals = 1; return true;
        case 4: v = s.Pressure; width = 5; decimals = 0; return true;
        case 5: v = s.HC; decimals = 0; return true;
        case 6: v = s.CO / 1000.0; width = 5; decimals = 3; return true;
        case 7: v = s.O2 / 1000.0; return true;
        case 8: v = s.CO2 / 100.0; return true;
        case 9: v = s.Volt / 1000.0; return true;
        case 10: v = s.Lambda / 1000.0; decimals = 3; return true;
        case 11: v = s.Temp / 10.0; return true;
        // Speed is in hundredths of km/h and Rpm100 is the engine speed at 100 km/h: 8000 with
        // 3000 gives 2400.
        case 12: v = sp / 10000 * n; decimals = 1; return true;
        case 13: v = sp / 100; decimals = 1; return true;
        case 14: v = Scaled(s.Frq1, 14); return true;
        case 15: v = Scaled(s.Frq2, 15); return true;
        case 24: v = s.Distance; width = 5; decimals = 0; return true;
        case 25: v = s.DiagRpm; width = 5; decimals = 0; return true;
        case 26: v = s.DiagSpeed / 100.0; return true;
        case 28: v = sp / 360000 * f; decimals = 1; return true;
        case 29: v = s.Lambda / 1000.0 * 14.7; return true;
        case 50: v = s.Temp2 / 10.0; return true;
        case 51: v = Scaled(s.NO, 51); return true;
        case 52: v = Scaled(s.NO2, 52); return true;
        case 53: v = Scaled(s.Opacity, 53); return true;
        default: break;
    }
    if (y >= 16 && y <= 23) {
        // Channels 16..23 are AD[0]..AD[7]: channel 18 reads AD[2].
        v = Scaled(s.AD[y - 16], y);
        return true;
    }
    if (y >= 30 && y <= 39) {
        // The gain multiplies here, where Scaled divides by it: raw 120 with offset 40 and gain
        // 0.5 gives 40.
        v = (s.DiagSlot[y - 30] - Cat.YScale[y].Offset) * Cat.YScale[y].Gain;
        return true;
    }
    return false;
}

bool XValue(int x, int i, double t, double& v, int& decimals) {
    const SampleRecord& s = RunBuf.RunSamples[i];
    decimals = 1;
    switch (x) {
        // A gain above 0 converts the seconds; otherwise they are exported as they are.
        case 1: v = Cat.XScale[1].Gain > 0 ? t * Cat.XScale[1].Gain : t; decimals = 2; return true;
        case 2: v = s.Speed / 100.0; return true;
        case 3: v = s.Speed / 10000.0 * ShownRunInfo.Rpm100; decimals = 0; return true;
        case 4: v = s.DiagSpeed / 100.0; return true;
        case 5: v = s.DiagRpm; decimals = 0; return true;
        case 6: v = s.Distance; decimals = 0; return true;
        case 7: v = Scaled(s.Frq2, 15); return true;
        default: return false;
    }
}

// A value a spreadsheet cannot read (a gain or engine speed of 0) is left blank.
std::string Cell(bool has, double v, int width, int decimals) {
    // The blank still takes up a column, so the values behind it stay under their headings.
    return has && std::isfinite(v) ? CsvNumber(v, width, decimals) : " ";
}

}  // namespace

std::string CsvNumber(double v, int width, int decimals) {
    if (v == 0) v = 0;  // no "-0"
    char buf[64];
    // The width is a minimum, filled with blanks on the left: 7.5 with width 5 and one decimal
    // becomes "  7,5".
    std::snprintf(buf, sizeof buf, "%*.*f", width, decimals, v);
    std::string s = buf;
    for (char& c : s)
        if (c == '.') c = ',';
    return s;
}

std::string CsvHeader() {
    std::string out;
    bool first = true;
    // Flags 1..kMaxX belong to the X channels and those from kMaxX + 1 on to the Y channels. A
    // change of order here must be made in CsvRow too.
    for (int x = 1; x <= kMaxX; ++x)
        if (View.ExportFlag[x]) Field(out, first, "\"" + Cat.XScale[x].Name + "\"");
    for (int y = 1; y <= kMaxY; ++y)
        if (View.ExportFlag[kMaxX + y]) Field(out, first, "\"" + Cat.YScale[y].Name + "\"");
    return out;
}

std::string CsvRow(int i, double t) {
    std::string out;
    bool first = true;
    // Shared by all columns. A channel without a formula leaves the previous column's value in it,
    // which Cell ignores because has is false.
    double v = 0;
    int w = 5, d = 0;
    for (int x = 1; x <= kMaxX; ++x) {
        if (!View.ExportFlag[x]) continue;
        bool has = XValue(x, i, t, v, d);
        Field(out, first, Cell(has, v, 5, d));
    }
    for (int y = 1; y <= kMaxY; ++y) {
        if (!View.ExportFlag[kMaxX + y]) continue;
        bool has = YValue(y, i, v, w, d);
        Field(out, first, Cell(has, v, w, d));
    }
    return out;
}

std::string ExportCsv() {
    clk::LocalTime now = clk::Now();
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, "-%02d%02d%02d.CSV", now.hour, now.minute, now.second);
    const std::string name = DayFileName(suffix);
    // Written under a name of its own and renamed when whole, so that a program killed while
    // exporting leaves no short file under the export's name; under the lock, so that the
    // start of another program does not take the file in progress for a killed one's.
    const ArchiveLock lock(false);
    if (!lock.Ok()) return ArchiveBusyText();
    // This ending is the one IsExportTemp looks for, so ArchiveStart can remove what a killed
    // export leaves.
    const std::string tmp = name + ".tmp";
    auto createTrouble = [&] {
        std::string t = afile::OpenTroubleText("Kan ikke oprette "_w, name, true);
        return t.ends_with(' ') ? t : t + " ";
    };
    afile::Handle f(afile::Ops.Open(tmp, afile::Mode::Replace));
    if (!f.Ok()) return createTrouble();
    std::string out = CsvHeader() + "\r\n";
    int64_t at = 0;
    bool ok = true;
    // After a failed write nothing more is written, but the buffer is still emptied, so the
    // remaining rows do not pile up in memory.
    auto drain = [&](bool all) {
        if (!all && static_cast<int64_t>(out.size()) < kFlushBytes) return;
        if (ok) ok = afile::WriteAll(f.h, at, out.data(), static_cast<int64_t>(out.size()));
        at += static_cast<int64_t>(out.size());
        out.clear();
    };
    double t = 0;
    for (int i = 0; i < RunBuf.RunCount; ++i) {
        const SampleRecord& s = RunBuf.RunSamples[i];
        if (s.Speed < 0) {  // section markers restart the time
            t = 0;
            continue;
        }
        // Interval is in microseconds and is added before the row is made: two samples of 100000
        // after a marker get the times 0.1 and 0.2.
        t += s.Interval / 1e6;
        out += CsvRow(i, t);
        out += "\r\n";
        drain(false);
    }
    drain(true);
    // Synced before the rename, so that the final name does not come to stand for data the disk
    // has not taken yet.
    ok = ok && afile::Ops.Sync(f.h);
    // Close stands first so that it runs even after an earlier failure; its own failure counts
    // too.
    ok = f.Close() && ok;
    // A file the disk did not take whole must not be reported as saved.
    if (!ok) {
        // The text is made before the file is removed, while the recorded error is still that of
        // the write.
        const std::string t = afile::WriteTroubleText(name);
        afile::Ops.Remove(tmp);
        return t;
    }
    if (!afile::Ops.Rename(tmp, name)) {
        const std::string t = createTrouble();
        afile::Ops.Remove(tmp);
        return t;
    }
    afile::Ops.SyncDir(afile::FolderOf(name));
    return "Gemmer " + name + " ";
}

// --- Import ---

void SetCycleView() {
    // By the formulas above this shows speed (Y channel 13) against time (X channel 1) in slot 1;
    // the other three slots get channel 0.
    for (int i = 2; i <= 4; ++i) View.PlotSlot[i].Y = 0;
    View.SelectedPlot = 1;
    View.PlotSlot[1].Y = 13;
    Cat.YScale[13].ScaleIdx = 6;
    View.CurrentX = 1;
    Cat.XScale[1].ScaleIdx = 5;
}

// Takes what stands between the quoted key and the next quote: "kmt" 50,5 "sek" gives 50.5. Other
// characters, such as blanks and separators, are dropped. The answer is false only when the key is
// missing; an unreadable number is still found, as 0.
bool CycleValue(const std::string& line, const char* key, double& value) {
    const std::string quoted = std::string("\"") + key + "\"";
    size_t at = line.find(quoted);
    if (at == std::string::npos) return false;
    std::string digits;
    for (size_t i = at + quoted.size(); i < line.size() && line[i] != '"'; ++i) {
        const char c = line[i];
        if ((c >= '0' && c <= '9') || c == '.') digits += c;
        else if (c == ',') digits += '.';
    }
    char* end = nullptr;
    value = std::strtod(digits.c_str(), &end);
    if (digits.empty() || *end != '\0' || !std::isfinite(value)) value = 0;  // not a number: 0
    return true;
}

namespace {

// Nearest whole number when it fits the field, else 0 (a value outside its range is not stored).
template <typename T>
T Fit(double v, double lo, double hi) {
    // A NaN fails both comparisons and gives 0 as well. The limits passed in must lie within T.
    double r = std::nearbyint(v);
    return (r >= lo && r <= hi) ? static_cast<T>(r) : T(0);
}

}  // namespace

bool ImportCycleFile(const std::string& path) {
    std::string textBytes;
    {
        afile::Handle f(afile::Ops.Open(path, afile::Mode::Read));
        const int64_t size = f.Ok() ? afile::Ops.Size(f.h) : -1;
        if (size < 0 || size > kMaxCycleLogBytes) {
            // Nothing failed in this case, so the reason is recorded by hand for OpenTroubleText
            // to name.
            if (size > kMaxCycleLogBytes) afile::NoteError(rfile::kTooBig);
            std::string t = afile::OpenTroubleText("Kan ikke læse "_w, path, false);
            msg::Tell(t.ends_with(' ') ? t : t + " ");
            return false;
        }
        textBytes.resize(static_cast<size_t>(size));
        // Cut to the number of bytes really read, in case the file became shorter after its size
        // was taken.
        textBytes.resize(static_cast<size_t>(afile::ReadFull(f.h, 0, textBytes.data(), size)));
    }
    AllSections();
    size_t from = 0;
    while (from < textBytes.size()) {
        size_t eol = textBytes.find('\n', from);
        // A last line without a newline is read too; from then lies past the end and the loop
        // stops.
        if (eol == std::string::npos) eol = textBytes.size();
        const std::string line = textBytes.substr(from, eol - from);
        from = eol + 1;
        double s = 0, t = 0, g = 0;
        // Headings and blank lines lack a key and are passed over without moving CycleLastTime.
        if (!CycleValue(line, "kmt", s) || !CycleValue(line, "sek", t) || !CycleValue(line, "gear", g)) continue;
        SampleRecord r;
        // Microseconds since the previous line: from 1.0 to 1.1 s is 100000. A gap above about
        // 2147 s does not fit and becomes 0.
        r.Interval = Fit<int32_t>((t - Arc.CycleLastTime) * 1e6, -2147483647.0, 2147483647.0);
        r.Spare[0] = Fit<uint8_t>(g, 0, 255);
        bool stored = true;
        // An equal time counts as a new cycle too. The marker goes in first, made from the same
        // record, whose speed is then replaced by the real one.
        if (!(t > Arc.CycleLastTime)) {  // the time went back: a new cycle
            r.Speed = kMarkerSpeed;
            stored = StoreSample(r);
        }
        // Stored in hundredths: 50.5 km/h becomes 5050, and anything above 327.67 becomes 0.
        r.Speed = Fit<int16_t>(s * 100, -32767, 32767);
        if (stored) stored = StoreSample(r);
        Arc.CycleLastTime = t;
        // The samples already stored stay, and the answer is still true; false means that the file
        // could not be read.
        if (!stored) {
            msg::Tell("Ikke nok hukommelse");
            break;
        }
    }
    return true;
}

void ImportCycleLog() {
    std::string folder, file;
    if (!FileBrowser("*.CSV", 100, 50, folder, file) || file.empty()) return;
    // Joined without a separator, so the folder has to end in one.
    ImportCycleFile(paths::ProgramName(folder + file));
}
