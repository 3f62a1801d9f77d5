// Blocks of the measurements written by the earliest versions: the 616-unit scale block of
// 6-byte reals and the 84-unit vehicle data block of 83 short fields.
#include <cmath>
#include <cstring>

#include "archive/archive.h"
#include "archive/dayfile.h"
#include "base/bytes.h"
#include "base/text.h"

// Indexed by the field number 1 to 83 that ConvertOldDbase counts, so entry 0 is a filler and the
// order must follow the fields of the block. The labels are padded to 21 columns to line the
// values up; with at most 19 characters of value, a line takes 40 of its 76.
const std::string_view kVehicleLabels[84] = {
    "",
    "Lufttryk      [mbar]:"_w, "Lufttemperatur[øC]  :"_w, "Luftfugtighed [%]   :"_w,
    "Pakningssæt         :"_w, "Indsugningsventil   :"_w, "Udstødningsventil   :"_w,
    "Hoved-/plejl lejer  :"_w, "Stempler            :"_w, "Knastaksel          :"_w,
    "Plejlstang          :"_w, "Krumtapaksel        :"_w, "Topstykke           :"_w,
    "Motorblok           :"_w, "Kompressionsforhold :"_w, "Kompressions-tryk   :"_w,
    "Middel-tryk         :"_w, "Peak-tryk           :"_w, "Bemærkninger        :"_w,
    "Bemærkninger        :"_w, "Bemærkninger        :"_w, "Karburator          :"_w,
    "Venturi             :"_w, "Dyser               :"_w, "Blanderør           :"_w,
    "Indsugningsmanifold :"_w, "Udstødningsmanifold :"_w, "Udstødningssystem   :"_w,
    "Udstødningssystem   :"_w, "Bremseklodser       :"_w, "Bremsebakker        :"_w,
    "Bremsekabel         :"_w, "Bremsecylinder      :"_w, "Bremsekaliber       :"_w,
    "Dæk, mærke/type     :"_w, "Bemærkninger        :"_w, "Bemærkninger        :"_w,
    "Bemærkninger        :"_w, "Tændingsanlæg       :"_w, "Tændspole           :"_w,
    "Styrebox            :"_w, "Tomgangsregulering  :"_w, "Omdr.begrænser      :"_w,
    "Grundindstilling    :"_w, "Inds.vak. / omdr.   :"_w, "Kamvinkel 1         :"_w,
    "Kamvinkel 2         :"_w, "Krystal             :"_w, "Bemærkninger        :"_w,
    "Bemærkninger        :"_w, "Bemærkninger        :"_w, "Type                :"_w,
    "Benzintryk    [bar] :"_w, "Trykregulator       :"_w, "Indspr. dysenummer  :"_w,
    "Box 1               :"_w, "Box 2               :"_w, "Luftmængdemåler     :"_w,
    "Vakuumsensor        :"_w, "NTC-modstand        :"_w, "Lambdasonde         :"_w,
    "Ekstra              :"_w, "Eprom-nummer        :"_w, "Eprom-type          :"_w,
    "Checksum            :"_w, "Eprom-filnavn       :"_w, "Telefon nr.         :"_w,
    "Fax nr.             :"_w, "Kundenavn 1         :"_w, "Kundenavn 2         :"_w,
    "Adresse 1           :"_w, "Adresse 2           :"_w, "Bilmærke            :"_w,
    "Model / årgang      :"_w, "Chassisnummer       :"_w, "Motornummer         :"_w,
    "Km stand            :"_w, "Tændrør mærke/type  :"_w, "Platiner            :"_w,
    "Oliefilter          :"_w, "Olie mængde [liter] :"_w, "Luftfilter          :"_w,
    "Brændstoffilter     :"_w, "Ventilatorrem       :"_w,
};

// A 6-byte real: exponent byte first (bias 129), then 39 mantissa bits below an implied leading 1,
// lowest byte first, with the sign in the top bit of the last byte. Exponent 0 means zero whatever
// the rest holds. Example: 84 00 00 00 00 20 has mantissa 2^37, so 1.25 * 2^(132 - 129) = 10. A
// double holds every such value exactly.
double Real48(const uint8_t p[6]) {
    if (p[0] == 0) return 0.0;
    uint64_t mantissa = static_cast<uint64_t>(p[5] & 0x7F) << 32 | static_cast<uint64_t>(p[4]) << 24 |
                        static_cast<uint64_t>(p[3]) << 16 | static_cast<uint64_t>(p[2]) << 8 | p[1];
    double v = std::ldexp(1.0 + std::ldexp(static_cast<double>(mantissa), -39), p[0] - 129);
    return (p[5] & 0x80) ? -v : v;
}

namespace {

constexpr int kOldFirstEntry = 80;
constexpr int kOldXEntries = 8, kOldYEntries = 28;

// Entry layout: name +0, Disp +20, Gain +21, Offset +27, then three tables of 17 reals at +33,
// +135 and +237, and ScaleIdx at +339. Resetting c first leaves the defaults in whatever the entry
// does not supply.
void ConvertEntry(const uint8_t* e, ChannelDef& c) {
    c = ChannelDef{};
    c.Name = le::GetPStr(e, 20);
    c.Disp = e[20];
    c.Gain = Real48(e + 21);
    c.Offset = Real48(e + 27);
    for (int k = 1; k <= 17; ++k) {
        // The target slots count from 1, the stored reals from 0: k = 17 reads its minimum at
        // +129, just before the maxima begin at +135.
        double lo = Real48(e + 33 + 6 * (k - 1));
        double hi = Real48(e + 135 + 6 * (k - 1));
        if (lo != 0 && hi != 0) {
            c.ScaleMin[k] = lo;
            c.ScaleMax[k] = hi;
            c.ScaleDelta[k] = Real48(e + 237 + 6 * (k - 1));
        }
    }
    c.ScaleIdx = e[339];
    c.DiagnosePid = -1;
}

}  // namespace

// Of the 8 X entries only 1 to 3 are taken, and of the 28 Y entries 1 to 23 and 28; the others
// keep the defaults of OldScales. The Y entries start after all 8 X entries, including the five
// that are passed over.
void ConvertOldScales(const uint8_t block[kOldScaleUnits * kUnit], OldScales& out) {
    out = OldScales{};
    for (int i = 1; i <= 3; ++i) ConvertEntry(block + kOldFirstEntry + (i - 1) * kOldEntrySize, out.X[i]);
    const uint8_t* y = block + kOldFirstEntry + kOldXEntries * kOldEntrySize;
    for (int i = 1; i <= kOldYEntries; ++i)
        if (i <= 23 || i == 28) ConvertEntry(y + (i - 1) * kOldEntrySize, out.Y[i]);
}

// Writes one line per field that has a value, so empty fields leave no gap. Only the characters of
// the text are stored: the caller must have filled out beforehand, as the rest of each line keeps
// what was there. A block too short for the next whole field ends the loop; all 83 need 1662
// bytes.
void ConvertOldDbase(const uint8_t* block, int bytes, char out[3600]) {
    constexpr int kLine = 76;
    int line = 0;
    for (int k = 1; k <= 83; ++k) {
        const int at = 2 + (k - 1) * 20;
        if (at + 20 > bytes) break;
        std::string value = le::GetPStr(block + at, 20);
        if (value.empty()) continue;
        std::string text = std::string(kVehicleLabels[k]) + value;
        const int start = line * kLine;
        // In 3600 characters the 48th line starts at 3572 and is cut to 28 characters; a 49th
        // would start at 3648 and is dropped.
        if (start >= kVehicleTextSize) break;
        const size_t n = std::min(text.size(), static_cast<size_t>(kVehicleTextSize - start));
        std::memcpy(out + start, text.data(), n);
        ++line;
    }
}
