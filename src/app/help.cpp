// The help screen: the key summary inside a full-screen box.
#include "app/app.h"
#include "base/text.h"
#include "ui/screen.h"

namespace {
// These lines are text only: the keys themselves are bound in dispatch.cpp, so a changed binding
// has to be changed here as well. Shifted digits are listed by key, while YForChar sees the
// character they produce; <SHIFT>5 here is '%' there. The two columns are laid out with blanks, so
// a changed text on the left must keep its length or the right-hand entry moves. The size is
// written out: a line beyond 39 does not compile, and one too few leaves an empty line at the end.
constexpr std::string_view kHelp[39] = {
    " Y-Akse:   1 : Nm         Start:    D : Data på bilen                     "_w,
    "    <SHIFT>1 : Kgm                  R : Kør i ønsket gear ved 3000 omdr.  "_w,
    "           2 : Hk-Nm         <SHIFT>R : Indtast omdr. ved 100 km/t        "_w,
    "           3 : Hk                   K : Korrektion ( 0.9 - 1.1 )          "_w,
    "    <SHIFT>3 : kW                   I : Database indtastning              "_w,
    "           4 : mbar                 G : Gem måling                        "_w,
    "           5 : HC            <SHIFT>G : Exporter excel.csv fil            "_w,
    "    <SHIFT>5 : Opacitet       <ALT> S : Slet måling på skærm              "_w,
    "           6 : CO             <ALT> H : Visning af maxværdier motoreffekt "_w,
    "    <SHIFT>6 : NO            <SHIFT>H : Visning af maksimum hjuleffekt    "_w,
    "           7 : O2                                                         "_w,
    "    <SHIFT>7 : NO2            <ALT> M : Tilpas Midlingstid                "_w,
    "           8 : CO2            <ALT> T : Starter en Tidsmåling             "_w,
    "           9 : Volt                 S : Start/Stop gasmåler               "_w,
    "           0 : Temperatur    <SHIFT>S : Vis Gastesterstatus               "_w,
    "   <SHIFT>F1 : Lambda         <ALT> A : Acc.faktor for elbremse           "_w,
    "     <ALT>F1 : AFR            <ALT> B : Indtast fast Bremseværdi          "_w,
    "   <SHIFT>F2 : Km/t           <ALT> K : Konstant bremsehastighed          "_w,
    "    <CTRL>F1 : Frekvens 1                                                 "_w,
    "    <CTRL>F2 : Frekvens 2           F : Find en måling                    "_w,
    "<CTRL>F3-F10 : Analog[1..8]         H : Hent måling                       "_w,
    "     <ALT> 4 : Diag Km/t            N : Næste måling fra datasøgning      "_w,
    "     <ALT> 5 : Diag Rpm      <SHIFT>N : Næste måling sammenlignes         "_w,
    "     <ALT> 9 : Strækning            T : Tidligere måling fra datasøgning  "_w,
    "     <ALT>F3 : Omdrejninger  <SHIFT>T : Tidligere måling sammenlignes     "_w,
    "   <CTRL>0-9 : Diagnose             L : Print måling                      "_w,
    "                             <SHIFT>L : Vælg printer                      "_w,
    "                                    P : Pak/slet målinger                 "_w,
    "                                  INS : Tilføj et ekstra vindue           "_w,
    " X-Akse:  F1 : Tid                DEL : Fjerner sidste valgte vindue      "_w,
    "          F2 : Km/t                                                       "_w,
    "          F3 : Omdrejninger       INS : I EOBD vindue: vælg dataværdi     "_w,
    "          F4 : Distance            F5 : Speedometerkontrol program        "_w,
    "     <ALT> 2 : Diagnose Km/t        O : Opsætning af program              "_w,
    "     <ALT> 3 : Diagnose Rpm   <ALT> C : Visning af Trivexboks input       "_w,
    "     <ALT>F2 : Frekvens 2     <ALT> P : Trivex COMport terminal           "_w,
    "                             <SHIFT>P : Diagnose terminal                 "_w,
    "                                                                          "_w,
    "                            <ALT> X/Q : Afslut Trivex                     "_w,
};
}  // namespace

// Lines are counted from 1, so 1 gives the first entry and 39 the last; 0, 40 or a negative number
// gives an empty view. The views point at constant text and stay valid as long as the program
// runs.
std::string_view HelpLine(int i) { return i >= 1 && i <= 39 ? kHelp[i - 1] : std::string_view(); }

// It draws and returns without waiting for a key, so the next key is dispatched as usual.
// CharacterCommand and ExtendedCommand also call it to fill the screen after the menus and the
// speedometer check.
void ShowHelp() {
    OpenBox(1, 1, 80, "Diverse", "Trivex2000", "Akser", 42);
    for (auto line : kHelp) {
        // The entries hold no line break of their own, so each is followed by a carriage return
        // and line feed to start the next one at the left edge.
        ScreenText(line);
        ScreenText("\r\n");
    }
}
