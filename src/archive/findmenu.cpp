// The search menu "[ Find Biler ]" and the full-screen result list with its preview of the
// vehicle text and its keys.
#include <cstdio>

#include "archive/archive.h"
#include "archive/csv.h"
#include "archive/dayfile.h"
#include "archive/index.h"
#include "archive/lock.h"
#include "archive/pack.h"
#include "base/message.h"
#include "core/state.h"
#include "base/text.h"
#include "platform/gfx.h"
#include "ui/screen.h"

namespace {

// Lines on one page of the list. Slot s stands on row s % 38 + 1, and the page breaks in
// ResultListScreen follow from the same number.
constexpr int kPageLines = 38;

std::string Pad(std::string s, size_t n) {
    // Cuts as well as fills: a field longer than its column loses its end, so the columns after it
    // stay in place.
    s.resize(n, ' ');
    return s;
}

// At position 80 the page starts at 80 - 80 % 38 = 76, and the selected line is the fifth row.
int FirstOfPage() { return Arc.ListPos - Arc.ListPos % kPageLines; }

void DrawPage() {
    ClearTextWindow();
    const int first = FirstOfPage();
    // Only the slots of the list: reading past its end would say "no more" under a full page.
    for (int t = 0; t < kPageLines && first + t <= Arc.ListLast; ++t) {
        const int slot = first + t;
        // The shown run information takes each line's vehicle, as the loader would.
        if (!ReadListEntry(slot, true)) break;
        WriteAt(1, t + 1, ResultLine(slot, Arc.IndexEntry));
    }
}

void ShowHelpBox() {
    OpenBox(15, 4, 57, " Find, hjælp "_w, "", "", 14);
    ScreenLine(" C = Sammenlign");
    ScreenLine(" H = Hent måling"_w);
    ScreenLine(" S = Slet måling"_w);
    ScreenLine(" Del = fjern måling"_w);
    ScreenLine(" E = Eksporter måling til Excel"_w);
    ScreenLine(" Pil op/ned = en linje op/ned");
    ScreenLine(" PgDn/PgUp  = side frem/tilbage");
    ScreenLine(" Home/End   = til top/bund på søgning"_w);
    WaitKeyPolling();
    CloseBox();
}

// Gives the record number stored when the list was built. False for an empty list, where ListLast
// is -1, and for a slot without a record.
bool SelectedRecord(int& record) {
    const int pos = Arc.ListPos;
    if (pos < 0 || pos > Arc.ListLast || static_cast<size_t>(pos) >= Arc.ResultList.size()) return false;
    record = Arc.ResultList[static_cast<size_t>(pos)];
    return record != kEmptySlot;
}

}  // namespace

bool AskMenuChoice(uint8_t& value, int min, int max) {
    const int c = CursorColumn(), r = CursorRow();
    // The current value is offered for editing, so that Enter alone repeats the last choice.
    std::string t = std::to_string(value);
    for (;;) {
        SetCursor(c, r);
        if (!EditLine(t, 3, CharRange('0', '9'))) return false;
        int v = -1;
        // Compared as an int before it is narrowed: 300 is turned down here, where a cast made
        // first would have produced 44. After the beep the rejected text stays in t and is edited
        // again in the same place.
        if (!t.empty() && t.size() <= 3 && std::sscanf(t.c_str(), "%d", &v) == 1 && v >= min && v <= max) {
            value = static_cast<uint8_t>(v);
            return true;
        }
        Beep(2000, 100);
    }
}

// Linux folders are long: "/home/<user>/TRIVEX/" alone can fill the 29 places of the column.
// A day file in the measurement folder is therefore shown from its year folder on, so that the
// date stays in view.
namespace {
std::string ShownFileName(const std::string& name) {
    const std::string& home = View.HomeDir;
    // Strictly longer, so that a name equal to the folder is shown whole and not as an empty
    // column.
    if (!home.empty() && name.size() > home.size() && name.compare(0, home.size(), home) == 0)
        return name.substr(home.size());
    return name;
}
}  // namespace

std::string ResultLine(int slot, const IndexRecord& r) {
    const uint8_t id2 = EntryId2(r);
    const bool text = id2 == 0x32 || id2 == 0x72 || id2 == 0xB2 || id2 == 0xF2 || id2 == 0xF3;
    char num[16];
    std::snprintf(num, sizeof num, "%3d", slot);
    std::string s(1, EntryDeleted(r) ? 'S' : ' ');
    s.push_back(text ? '*' : ' ');
    s.append(num);
    // The empty field of width 0 still gets its leading blank, which puts two blanks between file
    // name and make. Marks and slot take 5 places, so the make starts in column 38; a slot of 1000
    // or more pushes the rest of the line one place to the right.
    for (const auto& [field, width] : {std::pair{ShownFileName(EntryFileName(r)), 29}, {std::string(), 0}, {EntryMake(r), 11},
                                        {EntryModel(r), 11}, {EntryRegNo(r), 7}}) {
        s.push_back(' ');
        s.append(Pad(field, static_cast<size_t>(width)));
    }
    s.push_back(' ');
    s.append(std::to_string(EntrySizeKb(r)));
    s.append("kB");
    return s;
}

// Returns true when the search is over and the key is left for the caller's side, false when Esc
// or Q leads back to the menu in FindMenu. The list is built anew on every call, so a repeated
// search sees what has changed in the index.
bool ResultListScreen(bool fromTop) {
    BuildResultList();
    if (fromTop || Arc.ListPos < 0) Arc.ListPos = 0;
    OpenBox(1, 1, 80, "[ Find Biler ]", "", "", 42);
    DrawPage();
    for (;;) {
        // Comes before the key is read, since it also puts the selected slot's record back into
        // Arc.IndexEntry after DrawPage or a move.
        std::string preview = EntryTextPreview(Arc.ListPos);
        if (!preview.empty()) {
            // The preview is a fixed stretch of 100 bytes and may hold NULs, which are shown as
            // blanks.
            for (char& ch : preview)
                if (ch == '\0') ch = ' ';
            msg::Tell("\x02");
            msg::Tell(preview);
        }
        const int row = Arc.ListPos % kPageLines + 1;
        // Drawn with Xor, so the same call after the key takes the bar away again. Both must use
        // the same row, which is why row is worked out before the key changes ListPos.
        InvertBar(row, gfx::WriteMode::Xor, 1, 75);
        WaitKeyPolling();
        InvertBar(row, gfx::WriteMode::Xor, 1, 75);
        SetCursor(1, row);
        const uint8_t ch = KeyIn.LastChar, up = KeyIn.LastUpper, ex = KeyIn.LastExtended;
        const int before = Arc.ListPos;
        if (ch == 0) {
            switch (ex) {
                case 72:  // Up
                    if (Arc.ListPos > 0) --Arc.ListPos;
                    // Going from slot 38 to 37 lands on the last line of the page before, the only
                    // kind of step up that needs a redraw. Going down, the same holds for 37 to
                    // 38.
                    if (Arc.ListPos != before && Arc.ListPos % kPageLines == kPageLines - 1) DrawPage();
                    break;
                case 80:  // Down
                    if (Arc.ListPos < Arc.ListLast) ++Arc.ListPos;
                    if (Arc.ListPos != before && Arc.ListPos % kPageLines == 0) DrawPage();
                    break;
                case 73:  // PgUp
                    Arc.ListPos = Arc.ListPos <= kPageLines ? 0 : Arc.ListPos - kPageLines;
                    DrawPage();
                    break;
                case 81:  // PgDn
                    // With ListLast = 50, position 10 goes to 48, while position 20 has less than
                    // a page left and goes to 50. An empty list gives -1, which the next line
                    // brings back to 0.
                    Arc.ListPos = Arc.ListLast - kPageLines < Arc.ListPos ? Arc.ListLast : Arc.ListPos + kPageLines;
                    if (Arc.ListPos < 0) Arc.ListPos = 0;
                    DrawPage();
                    break;
                case 71: Arc.ListPos = 0; DrawPage(); break;  // Home
                case 79:                                       // End
                    Arc.ListPos = Arc.ListLast < 0 ? 0 : Arc.ListLast;
                    DrawPage();
                    break;
                case 83:  // Del
                    ScreenText("s");
                    msg::Tell("\x02");
                    msg::Tell("Sletter permanent ");
                    DeleteSelected();
                    DrawPage();
                    break;
                default:
                    UnreadKey();
                    CloseBox();
                    return true;
            }
            continue;
        }
        if (ch == 13 || up == 'H') {
            ScreenText("H");
            msg::Tell("\x02");
            msg::Tell("Henter ");
            LoadMeasurement(false);
        } else if (up == 'C') {
            ScreenText("C");
            msg::Tell("\x02");
            msg::Tell("Sammenligner ");
            LoadMeasurement(true);
        } else if (up == 'E') {
            ScreenText("E");
            // Exports only what was loaded by this key press; after a failed load nothing is
            // written.
            if (LoadMeasurement(false)) {
                std::string msg = ExportCsv();
                msg::Tell("\x02");
                msg::Tell(msg);
            }
        } else if (up == 'S') {
            ScreenText("S");
            int record = 0;
            const ArchiveLock lock;  // the record found again and marked in one turn
            // The order counts: SelectedRecord checks the slot, then ListedRecord replaces the
            // stored number with the place the record has now, or -1 if it is gone.
            // MarkListEntryDeleted takes the lock again inside this one.
            const bool marked = lock.Ok() && SelectedRecord(record) && (record = ListedRecord(Arc.ListPos)) >= 0 &&
                                MarkListEntryDeleted(record);
            msg::Tell("\x02");
            msg::Tell(marked ? "Markeret for sletning " : "Kan ikke markere for sletning ");
        } else if (ch == '?') {
            ShowHelpBox();
        } else if (ch == 27 || up == 'Q') {
            CloseBox();
            return false;
        } else {
            UnreadKey();
            CloseBox();
            return true;
        }
    }
}

void FindMenu() {
    // Set afresh at each opening of the menu, while make, model and registration number keep what
    // was typed last. It is compared with the day file names in the index, so part of a name will
    // do.
    Arc.SearchDate = DayFileName(".DAT");
    const CharSet printable = CharRange(32, 255);
    for (;;) {
        OpenBox(15, 14, 55, "[ Find Biler ]", "", "", 25);
        ScreenLine("     1 = På dags dato"_w);
        ScreenLine("     2 = Bilmærke"_w);
        ScreenLine("     3 = Model");
        ScreenLine("     4 = Indreg.nr.");
        ScreenLine("     5 = Vis alle");
        // Offered only when the last list had at least two hits, as ListLast is the last slot and
        // not a count. AskMenuChoice accepts 6 regardless, and the switch then shows the menu
        // again.
        if (Arc.ListLast > 0) ScreenLine("     6 = Gå til sidste"_w);
        ScreenLine("     Esc = Afbryd");
        ScreenLine("");
        ScreenText("    Valg:");
        uint8_t choice = Arc.FindChoice;
        const bool chosen = AskMenuChoice(choice, 1, 6);
        CloseBox();
        if (!chosen) return;
        Arc.FindChoice = choice;
        bool fromTop = true;
        switch (choice) {
            case 1:
                AskString("Dato der skal rapporteres fra: ", Arc.SearchDate, 30, printable);
                Arc.SearchMode = kSearchDate;
                break;
            case 2:
                // The limit of 11 is the 12-byte index field less its length byte; the 7 for the
                // registration number comes from its 8 bytes in the same way.
                AskString("Indtast vogn der skal søges på"_w, Arc.SearchMake, 11, printable);
                Arc.SearchMode = kSearchMake;
                break;
            case 3:
                AskString("Indtast model", Arc.SearchModel, 11, printable);
                Arc.SearchMode = kSearchModel;
                break;
            case 4:
                AskString("Indtast indregistreringsnr.", Arc.SearchRegNo, 7, printable);
                Arc.SearchMode = kSearchRegNo;
                break;
            case 5: Arc.SearchMode = kSearchAll; break;
            case 6:
                if (Arc.ListLast <= 0) continue;
                // Search mode and texts are left alone, so the last search is run again and the
                // position kept.
                fromTop = false;
                break;
            default: continue;
        }
        // False brings the menu back for another search.
        if (ResultListScreen(fromTop)) return;
    }
}
