// Installation settings: one field per configuration key, named as the key is spelled in the
// configuration file. Defaults are set by ResetSettings before the file is read; nothing is
// written back to the file.
#pragma once
#include <cstdint>
#include <string>

struct Settings {
    double AIRMASSGAIN = 0;
    int32_t PAUSETIME = 30000;
    uint8_t TRIVPORT = 0, GASPORT = 0, EXTRAPORT = 0, DIAGNOSEPORT = 0;
    uint16_t IVALUE = 2000, PVALUE = 65000, DVALUE = 65000, BROFFSET = 0;
    double REFBREMSRPM = 0;
    // ACCSPEED and KBREMS feed AccFactor and BrakeLoad of the view state directly.
    double MAXSPEED = 0;
    int32_t TRIVBAUD = 9600, GASBAUD = 0, DIAGNOSEBAUD = 0;
    // HOVEDDIR feeds HomeDir of the view state.
    double MIDFREM = 0, MIDTID = 0, MIDTILBAGE = 0;
    double CODELAY = 5, HCDELAY = 5, CO2DELAY = 5, O2DELAY = 6, NODELAY = 0, LADELAY = 0.5;
    double INERTIMASSE1 = 1588, VEJECELLEGAIN1 = 0, VEJECELLEOFFSET1 = 0;
    double INERTIMASSE2 = 0, VEJECELLEGAIN2 = 0, VEJECELLEOFFSET2 = 0;
    double MOMENTOFFS = 60;
    double TRIGAFSTAND1 = 0.137, TRIGAFSTAND2 = 0;
    double VCUTOFF = 40;
    double VACOFFS = 32767, VACGAIN = 1;
    double EXTAFROFFSET = 32767, EXTAFRGAIN = 0;
    double IPGAIN = 0.85;
    double VOLTGAIN1 = 1, VOLTOFFSET1 = 32767;
    double TEMPGAIN = 1, TEMPOFFSET = 32767;
    uint32_t TEKSTFARVE = 0xFFFF00, TALFARVE = 0xFFFF00, GRIDFARVE = 0xFF0000;
    uint32_t TEKSTBAGFARVE = 0, BAGFARVE = 0;  // accepted, not used
    uint32_t KURVEFARVE[16] = {0,        0xADD8E6, 0xFF8080, 0xFFFFFF, 0x00FFFF, 0x90EE90, 0xA8A8A8, 0xFFFF00,
                               0x0000FF, 0xADD8E6, 0xFF8080, 0xFFFFFF, 0x00FFFF, 0x90EE90, 0xA8A8A8, 0xFFFF00};  // [1..15]
    uint8_t FONTSIZE = 4;
    uint16_t GRAFDELAY = 0;     // accepted, not used
    uint8_t PRINT[9] = {};      // PRINT1..PRINT8, accepted, not used
    std::string PRINTER;  // upper case, up to the ';'
    uint16_t STREGTYKKELSE = 1;  // TYK sets 3
    bool TIDOFF = false, VOLTOFF = false, TIMERESET = false;
    std::string BMPBILLEDE, BMPLOGO;
    double SPEEDOMETERKONTROL[11] = {0, 80, 100, 0, 0, 0, 0, 0, 0, 0, 0};  // [1..10]
    // Linux installation keys.
    // BOXTYPE 1..7, GASTYPE 1..17, DIAGTYPE 1..2 number the driver lists in table order; 0 none.
    uint8_t BOXTYPE = 0, GASTYPE = 0, DIAGTYPE = 0;
    std::string COM[256];  // COM[n]=DEVICE; empty = /dev/ttyS(n-1)
    // The 4-byte preamble that opens the controller's software identification command
    // (BOXPREAMBLE=1B1B4944 in the file).
    std::string BOXPREAMBLE = std::string("\x1B\x1BID", 4);
    // The controller programs the flash programmers send, as files (paths as written): the RAM
    // program of the KTR805 processor, the KTR805 Ver20x and Ver30x firmware images, and the
    // folder of the KTR600 logger card's parameter files (empty: the current folder).
    std::string FLASHRAM, FLASHVER20X, FLASHVER30X, FLASHCARDDIR;
    // A folder that gets a log of every port's traffic for each program run (as written; empty:
    // none unless --record names one).
    std::string RECORDDIR;
    // The workshop's own header on the report (F7), as written up to a ";" (letters æøå kept).
    std::string VAERKSTED;
};

extern Settings Cfg;
void ResetSettings();
