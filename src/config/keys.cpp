/*
 * Holds the table of configuration keys and the handlers that carry the values into Cfg, View or
 * Cat. MatchConfigKey finds the entry for a line in capitals, and its handler gets the line with
 * the key still in front. The handler takes off what it understands, often through ParseValue, and
 * what it leaves standing is reported as unknown. Since handlers write straight into shared
 * program state, the later of two lines that set the same field holds.
 */
#include "config/keys.h"

#include "base/message.h"
#include "config/reader.h"
#include "core/settings.h"
#include "core/catalogue.h"
#include "base/paths.h"
#include "core/state.h"
#include "base/text.h"
#include "platform/gfx.h"

namespace {

// ---- Index in brackets: "$", digits and A..F, ended (and the end dropped) by any other
// character; converted as a 16-bit integer.

bool ReadIndex(ConfigLine& l, int& index) {
    size_t n = 0;
    while (n < l.up.size()) {
        char c = l.up[n];
        if (c != '$' && !(c >= '0' && c <= '9') && !(c >= 'A' && c <= 'F')) break;
        ++n;
    }
    int64_t v = 0;
    bool ok = ConvertInteger(std::string_view(l.up).substr(0, n), v) && v >= -32768 && v <= 32767;
    // The ending character goes even when the number is bad: "12]" loses three characters. At the
    // end of the line there is only the index to drop.
    l.Drop(n < l.up.size() ? n + 1 : n);
    index = static_cast<int>(v);
    return ok;
}

// ---- Channel keys: ARRAY[index]<separator>SUBKEY value

enum class Sub { Name, Export, Gain, Disp, Default, Offset, DiagnosePid, Min, Max, Delta };

// The bracket is part of the last three words, so "MIN" without one is no sub-key; their lengths
// are the 4, 4 and 6 that ApplySub drops.
std::string_view SubName(Sub s) {
    switch (s) {
        case Sub::Name: return "NAME";
        case Sub::Export: return "EXPORT";
        case Sub::Gain: return "GAIN";
        case Sub::Disp: return "DISP";
        case Sub::Default: return "DEFAULT";
        case Sub::Offset: return "OFFSET";
        case Sub::DiagnosePid: return "DIAGNOSEPID";
        case Sub::Min: return "MIN[";
        case Sub::Max: return "MAX[";
        case Sub::Delta: return "DELTA[";
    }
    return "";
}

// EXPORT must stay out of this list: these channels have exportBase -1, and index 0 would write
// ahead of ExportFlag's start.
constexpr Sub kObdSubs[] = {Sub::Name, Sub::Gain, Sub::Disp, Sub::Default, Sub::Offset,
                            Sub::DiagnosePid, Sub::Min, Sub::Max, Sub::Delta};
constexpr Sub kYSubs[] = {Sub::Name, Sub::Export, Sub::Gain, Sub::Disp, Sub::Default,
                          Sub::Offset, Sub::DiagnosePid, Sub::Min, Sub::Max, Sub::Delta};
constexpr Sub kXSubs[] = {Sub::Name, Sub::Export, Sub::Gain, Sub::Disp, Sub::Offset,
                          Sub::Default, Sub::DiagnosePid, Sub::Min, Sub::Max, Sub::Delta};

// Describes one bracketed array of channels. lo and hi are both allowed indexes, and defs is
// indexed by the number in the brackets itself, so it needs hi + 1 elements.
struct ChannelArray {
    std::string_view name;
    int lo, hi;
    ChannelDef* defs;
    const Sub* subs;
    size_t subCount;
    int exportBase;  // ExportFlag element = base + index; -1: no EXPORT
};

void ScaleLimit(ConfigLine& l, double (&limits)[18]) {
    int k = 0;
    // Scales are numbered 1 to 17, the same range that DEFAULT accepts; element 0 is not written.
    if (!ReadIndex(l, k) || k < 1 || k > 17) {
        l.Clear();  // a scale number that does not exist ignores the sub-key
        return;
    }
    // What follows the bracket is read as the value of a key "X ".
    l.Prepend("X ");
    ParseValue(l, limits[k]);
}

// The line still begins with the sub-key. That suits ParseValue, which reads a key and its value;
// the bracketed sub-keys have their word cut off first so that ReadIndex starts at the digits.
void ApplySub(ConfigLine& l, Sub s, ChannelDef& c, const ChannelArray& a, int index) {
    switch (s) {
        case Sub::Name:
            // The name is everything after "NAME" and one more character, as written.
            l.Drop(l.up.size() > 4 ? 5 : 4);
            c.Name = l.raw.substr(0, 19);
            l.Clear();
            break;
        case Sub::Export:
            // YSCALE[1] sets element 7 + 1 = 8, XSCALE[1] sets element 0 + 1 = 1.
            View.ExportFlag[a.exportBase + index] = 1;
            l.Clear();
            break;
        case Sub::Gain: ParseValue(l, c.Gain); break;
        case Sub::Disp: ParseValue(l, c.Disp, 0, 8); break;
        case Sub::Default: ParseValue(l, c.ScaleIdx, 1, 17); break;
        case Sub::Offset: ParseValue(l, c.Offset); break;
        case Sub::DiagnosePid: {
            uint8_t pid = 0;
            // Read into a byte of its own first, so that DiagnosePid changes only when the value
            // is accepted.
            if (ParseValue(l, pid)) c.DiagnosePid = pid;
            break;
        }
        case Sub::Min: l.Drop(4); ScaleLimit(l, c.ScaleMin); break;
        case Sub::Max: l.Drop(4); ScaleLimit(l, c.ScaleMax); break;
        case Sub::Delta: l.Drop(6); ScaleLimit(l, c.ScaleDelta); break;
    }
}

// For "YSCALE[2].GAIN 1.5" the name takes 7 characters, ReadIndex takes "2]" and gives 2, the dot
// is dropped, and "GAIN 1.5" sets the Gain of Cat.YScaleDef[2]. A sub-key that is not in the list
// leaves the rest of the line standing.
void ChannelKey(ConfigLine& l, const ChannelArray& a) {
    l.Drop(a.name.size());
    int index = 0;
    bool ok = ReadIndex(l, index);
    if (!l.Empty()) l.Drop(1);  // the separator, whatever it is
    if (!ok || index < a.lo || index > a.hi) return;  // the rest is reported as unknown
    for (size_t i = 0; i < a.subCount; ++i)
        if (l.StartsWith(SubName(a.subs[i]))) {
            ApplySub(l, a.subs[i], a.defs[index], a, index);
            return;
        }
}

void ObdScaleKey(ConfigLine& l) { ChannelKey(l, {"OBDSCALE[", 0, 159, Cat.ObdScale, kObdSubs, std::size(kObdSubs), -1}); }
void YScaleKey(ConfigLine& l) { ChannelKey(l, {"YSCALE[", 1, kMaxY, Cat.YScaleDef, kYSubs, std::size(kYSubs), 7}); }
void XScaleKey(ConfigLine& l) { ChannelKey(l, {"XSCALE[", 1, kMaxX, Cat.XScaleDef, kXSubs, std::size(kXSubs), 0}); }

// ---- SPEEDOMETERKONTROL: the items after the key and its separator, split at single blanks.

void SpeedometerKey(ConfigLine& l) {
    // The key has 18 letters; the separator makes 19.
    std::string items = l.up.size() > 19 ? l.up.substr(19) : "";
    l.Clear();
    size_t pos = 0;
    // Fills elements 1 to 10 and ignores further items. Elements beyond the last item keep their
    // earlier values.
    for (int k = 1; k <= 10 && pos < items.size(); ++k) {
        size_t blank = items.find(' ', pos);
        std::string item = items.substr(pos, blank == std::string::npos ? std::string::npos : blank - pos);
        double v = 0;
        if (!ConvertReal(item, v)) {
            // The first item that does not convert sets its own element to 0 and ends the list: a
            // bad third item leaves 1 and 2 set, 3 at 0, and 4 to 10 as before.
            Cfg.SPEEDOMETERKONTROL[k] = 0;
            return;
        }
        Cfg.SPEEDOMETERKONTROL[k] = v;
        if (blank == std::string::npos) return;
        pos = blank + 1;
    }
}

// ---- General keys.

template <auto Field>
void Number(ConfigLine& l) { ParseValue(l, Cfg.*Field); }

template <uint8_t ViewState::*Field>
void ViewByte(ConfigLine& l) { ParseValue(l, View.*Field); }

// The file gives a colour as a small number, which ClassicColour turns into the 32-bit value kept
// in Cfg; a refused number leaves the colour alone.
template <uint32_t Settings::*Field>
void Colour(ConfigLine& l) {
    uint8_t n = 0;
    if (ParseValue(l, n)) Cfg.*Field = gfx::ClassicColour(n);
}

template <int I>
void CurveColour(ConfigLine& l) {
    uint8_t n = 0;
    if (ParseValue(l, n)) Cfg.KURVEFARVE[I] = gfx::ClassicColour(n);
}

// The upper limit is the last channel that YSCALE can define; 0 is accepted as well.
template <int I>
void PlotKey(ConfigLine& l) { ParseValue(l, View.PlotSlot[I].Y, 0, kMaxY); }

template <int I>
void PrintKey(ConfigLine& l) { ParseValue(l, Cfg.PRINT[I]); }

// The key alone switches the setting on. Nothing after it is read, so "TIDOFF 0" switches it on
// too.
template <bool Settings::*Field>
void Flag(ConfigLine& l) {
    Cfg.*Field = true;
    l.Clear();
}

// Sets the same field as STREGTYKKELSE, fixed at 3, so whichever of the two is read later holds.
void TykKey(ConfigLine& l) {
    Cfg.STREGTYKKELSE = 3;
    l.Clear();
}

void PrinterKey(ConfigLine& l) { ParseValue(l, Cfg.PRINTER, TextKind::ToEnd); }

// A text for people, not a word: taken as written, blanks and all.
void WorkshopKey(ConfigLine& l) {
    const ConfigValue v = ConfigValue::Take(l, true);
    if (!v.raw.empty()) Cfg.VAERKSTED = v.raw;
}

void HomeDirKey(ConfigLine& l) {
    std::string value;
    if (!ParseValue(l, value, TextKind::WordAsWritten)) return;
    // On failure View.HomeDir is untouched, so the message can name the folder still in use. It
    // shows the value with its slashes put right, the form whose length was measured.
    if (!paths::HomeDirFromValue(value, View.HomeDir)) {
        std::string s = "HOVEDDIR ";
        s += paths::WithTrailingSlash(paths::ToSlashes(value));
        s += " er for lang (højst "_w;
        s += std::to_string(paths::kHomeDirMax);
        s += " tegn med den sidste /, så dagfilens navn står i BILER.INX); hovedmappen forbliver "_w;
        s += View.HomeDir;
        s += "\r\n";
        CfgIo.Text(s);
    }
}

template <std::string Settings::*Field>
void PictureKey(ConfigLine& l) {
    std::string name;
    if (!ParseValue(l, name, TextKind::WordAsWritten)) return;
    name = paths::ToSlashes(name);
    // The name is turned into the system's form for the lookup and back before it is stored, since
    // Cfg holds Windows-1252; the stored name then has the case found on disk.
    std::string onDisk = paths::OnDisk(name);
    if (paths::Exists(onDisk) && !paths::IsDirectory(onDisk)) {
        Cfg.*Field = paths::ProgramName(onDisk);
    } else {
        Cfg.*Field = name;
        msg::Tell(name + " ikke fundet ");
    }
}

void InclKey(ConfigLine& l) {
    if (CfgReader.InInclude) return;  // one level only: the line is reported as unknown
    CfgIo.Text("Ok");
    std::string name;
    ParseValue(l, name, TextKind::WordAsWritten);
    // Must be set before the call, because ReadIncludeFile is given no name.
    CfgReader.IncludeName = paths::ToSlashes(name).substr(0, kMaxIncludeName);
    ReadIncludeFile();
}

// ---- Keys of the Linux installation.

void ComKey(ConfigLine& l) {
    // For "COM[3] /dev/ttyUSB0", ReadIndex takes "3]", and the rest gets the key "X " put in front
    // because ParseValue expects a key before the value. The device name keeps its case, which
    // Linux tells apart.
    l.Drop(4);
    int n = 0;
    if (!ReadIndex(l, n) || n < 1 || n > 255) return;  // the rest is reported as unknown
    l.Prepend("X ");
    ParseValue(l, Cfg.COM[n], TextKind::WordAsWritten);
}

void BoxPreambleKey(ConfigLine& l) {
    ConfigValue v = ConfigValue::Take(l);
    if (v.up.empty()) return;
    // Eight hex digits make four bytes: "0241262A" gives 02 41 26 2A. They are gathered here
    // first, so a bad pair leaves BOXPREAMBLE as it was.
    std::string bytes;
    bool ok = v.up.size() == 8;
    for (size_t i = 0; ok && i < 8; i += 2) {
        int64_t b = 0;
        ok = ConvertInteger("$" + v.up.substr(i, 2), b);
        bytes += static_cast<char>(b);
    }
    if (!ok) {
        v.Refuse(cfgerr::kHex8);
        return;
    }
    Cfg.BOXPREAMBLE = bytes;
}

// Unlike PictureKey, this stores the name without looking for it on disk, so a missing file brings
// no message here.
template <std::string Settings::*Field>
void FileKey(ConfigLine& l) {
    std::string name;
    if (ParseValue(l, name, TextKind::WordAsWritten)) Cfg.*Field = paths::ToSlashes(name);
}

template <uint8_t Settings::*Field, int Max>
void TypeKey(ConfigLine& l) { ParseValue(l, Cfg.*Field, 0, Max); }

// The first entry whose name begins the line wins, so a name that begins another must stand after
// it: VOLTOFFSET1 is ahead of VOLTOFF, which would otherwise take its lines as a flag.
const ConfigKey kKeys[] = {
    {"OBDSCALE[", ObdScaleKey},
    {"YSCALE[", YScaleKey},
    {"XSCALE[", XScaleKey},
    {"SPEEDOMETERKONTROL", SpeedometerKey},
    {"AIRMASSGAIN", Number<&Settings::AIRMASSGAIN>},
    {"PAUSETIME", Number<&Settings::PAUSETIME>},
    {"TRIVPORT", Number<&Settings::TRIVPORT>},
    {"GASPORT", Number<&Settings::GASPORT>},
    {"EXTRAPORT", Number<&Settings::EXTRAPORT>},
    {"DIAGNOSEPORT", Number<&Settings::DIAGNOSEPORT>},
    {"IVALUE", Number<&Settings::IVALUE>},
    {"PVALUE", Number<&Settings::PVALUE>},
    {"DVALUE", Number<&Settings::DVALUE>},
    {"BROFFSET", Number<&Settings::BROFFSET>},
    {"REFBREMSRPM", Number<&Settings::REFBREMSRPM>},
    {"ACCSPEED", ViewByte<&ViewState::AccFactor>},
    {"KBREMS", ViewByte<&ViewState::BrakeLoad>},
    {"MAXSPEED", Number<&Settings::MAXSPEED>},
    {"TRIVBAUD", Number<&Settings::TRIVBAUD>},
    {"GASBAUD", Number<&Settings::GASBAUD>},
    {"DIAGNOSEBAUD", Number<&Settings::DIAGNOSEBAUD>},
    {"HOVEDDIR", HomeDirKey, false, true},
    {"MIDFREM", Number<&Settings::MIDFREM>},
    {"MIDTID", Number<&Settings::MIDTID>},
    {"MIDTILBAGE", Number<&Settings::MIDTILBAGE>},
    {"CODELAY", Number<&Settings::CODELAY>},
    {"HCDELAY", Number<&Settings::HCDELAY>},
    {"CO2DELAY", Number<&Settings::CO2DELAY>},
    {"O2DELAY", Number<&Settings::O2DELAY>},
    {"NODELAY", Number<&Settings::NODELAY>},
    {"LADELAY", Number<&Settings::LADELAY>},
    {"INERTIMASSE1", Number<&Settings::INERTIMASSE1>},
    {"VEJECELLEGAIN1", Number<&Settings::VEJECELLEGAIN1>},
    {"VEJECELLEOFFSET1", Number<&Settings::VEJECELLEOFFSET1>},
    {"INERTIMASSE2", Number<&Settings::INERTIMASSE2>},
    {"VEJECELLEGAIN2", Number<&Settings::VEJECELLEGAIN2>},
    {"VEJECELLEOFFSET2", Number<&Settings::VEJECELLEOFFSET2>},
    {"MOMENTOFFS", Number<&Settings::MOMENTOFFS>},
    {"TRIGAFSTAND1", Number<&Settings::TRIGAFSTAND1>},
    {"TRIGAFSTAND2", Number<&Settings::TRIGAFSTAND2>},
    {"VCUTOFF", Number<&Settings::VCUTOFF>},
    {"VACOFFS", Number<&Settings::VACOFFS>},
    {"VACGAIN", Number<&Settings::VACGAIN>},
    {"EXTAFROFFSET", Number<&Settings::EXTAFROFFSET>},
    {"EXTAFRGAIN", Number<&Settings::EXTAFRGAIN>},
    {"IPGAIN", Number<&Settings::IPGAIN>},
    {"VOLTGAIN1", Number<&Settings::VOLTGAIN1>},
    {"VOLTOFFSET1", Number<&Settings::VOLTOFFSET1>},
    {"TEMPGAIN", Number<&Settings::TEMPGAIN>},
    {"TEMPOFFSET", Number<&Settings::TEMPOFFSET>},
    {"TEKSTFARVE", Colour<&Settings::TEKSTFARVE>},
    {"TEKSTBAGFARVE", Colour<&Settings::TEKSTBAGFARVE>},
    {"TALFARVE", Colour<&Settings::TALFARVE>},
    {"BAGFARVE", Colour<&Settings::BAGFARVE>},
    {"GRIDFARVE", Colour<&Settings::GRIDFARVE>},
    {"KURVEFARVE1", CurveColour<1>},
    {"KURVEFARVE2", CurveColour<2>},
    {"KURVEFARVE3", CurveColour<3>},
    {"KURVEFARVE4", CurveColour<4>},
    {"KURVEFARVE5", CurveColour<5>},
    {"KURVEFARVE6", CurveColour<6>},
    {"KURVEFARVE7", CurveColour<7>},
    {"KURVEFARVE8", CurveColour<8>},
    {"FONTSIZE", Number<&Settings::FONTSIZE>},
    {"GRAFDELAY", Number<&Settings::GRAFDELAY>},
    {"PLOT1", PlotKey<1>},
    {"PLOT2", PlotKey<2>},
    {"PLOT3", PlotKey<3>},
    {"PLOT4", PlotKey<4>},
    {"PRINT1", PrintKey<1>},
    {"PRINT2", PrintKey<2>},
    {"PRINT3", PrintKey<3>},
    {"PRINT4", PrintKey<4>},
    {"PRINT5", PrintKey<5>},
    {"PRINT6", PrintKey<6>},
    {"PRINT7", PrintKey<7>},
    {"PRINT8", PrintKey<8>},
    {"PRINTER", PrinterKey},
    {"TYK", TykKey},
    {"STREGTYKKELSE", Number<&Settings::STREGTYKKELSE>},
    {"TIDOFF", Flag<&Settings::TIDOFF>},
    {"VOLTOFF", Flag<&Settings::VOLTOFF>},
    {"TIMERESET", Flag<&Settings::TIMERESET>},
    {"BMPBILLEDE", PictureKey<&Settings::BMPBILLEDE>, false, true},
    {"BMPLOGO", PictureKey<&Settings::BMPLOGO>, false, true},
    {"INCL", InclKey, false, true},
    // Linux installation: device types, serial devices, controller command preamble.
    {"BOXTYPE", TypeKey<&Settings::BOXTYPE, 7>, true},
    {"GASTYPE", TypeKey<&Settings::GASTYPE, 17>, true},
    {"DIAGTYPE", TypeKey<&Settings::DIAGTYPE, 2>, true},
    {"COM[", ComKey, true},
    {"BOXPREAMBLE", BoxPreambleKey, true},
    // The files the flash programmers send (checked when a programmer starts).
    {"FLASHRAM", FileKey<&Settings::FLASHRAM>, true, true},
    {"FLASHVER20X", FileKey<&Settings::FLASHVER20X>, true, true},
    {"FLASHVER30X", FileKey<&Settings::FLASHVER30X>, true, true},
    {"FLASHCARDDIR", FileKey<&Settings::FLASHCARDDIR>, true, true},
    {"RECORDDIR", FileKey<&Settings::RECORDDIR>, true, true},
    // The report's header (F7).
    {"VAERKSTED", WorkshopKey, true, true},
};

}  // namespace

const ConfigKey* ConfigKeys(size_t& count) {
    count = std::size(kKeys);
    return kKeys;
}

// upperLine must be in capitals like the names in the table. A line shorter than a name compares
// unequal, and what follows the name is left to the handler. The result is nullptr when no key
// fits.
const ConfigKey* MatchConfigKey(std::string_view upperLine) {
    for (const ConfigKey& k : kKeys)
        if (upperLine.substr(0, k.name.size()) == k.name) return &k;
    return nullptr;
}
