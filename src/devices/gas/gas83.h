// The drivers of the analysers that are not Bosch instruments, one table of operations each.
// Type text (what Describe gives)      getter
//   "Siemens EBOX 5-gas infrarød NOx"  EboxGasDriver
//   "TEXA 4-Gasmåler "                 TexaGasDriver
//   "SGA9000 4-Gasmåler "              Sga9000GasDriver
//   "OPUS 40 4-Gasmåler "              Opus40GasDriver
//   "MGA1200 4-Gasmåler "              Mga1200GasDriver
//   "MGA1200 Rekon 4-Gasmåler "        Mga1200RekonGasDriver
//   "Allen 4 gas old protocol"         AllenOldGasDriver
//   "Allen 4 gas new protocol"         AllenNewGasDriver
//   "Protech Gastester"                ProtechGasDriver
#pragma once
#include <cstdint>

#include "devices/gas/gas83_codec.h"
#include "devices/gas/gasdriver.h"

const GasDriver& EboxGasDriver();
const GasDriver& TexaGasDriver();
const GasDriver& Sga9000GasDriver();
const GasDriver& Opus40GasDriver();
const GasDriver& Mga1200GasDriver();
const GasDriver& Mga1200RekonGasDriver();
const GasDriver& AllenOldGasDriver();
const GasDriver& AllenNewGasDriver();
const GasDriver& ProtechGasDriver();

// The drivers' own state, one reset for all (start-up and tests); opening a port also resets it.
// Only one analyser is installed, so the OPUS and EBOX drivers share one answer buffer.
constexpr size_t kGasAnswerMax = 255;
struct Gas83State {
    gas83::TexaCollector TexaFrame;  // the TEXA frame being collected
    uint8_t TexaStatus = 0;          // the TEXA's last reported status
    int64_t TexaStatusMs = 0;        // when it reported it
    int64_t TexaAskedMs = 0;         // when the last frame went to the TEXA
    bool TexaLost = false;           // a frame was refused: the request it answered is lost
    bool AllenMeasuring = false;     // set by start, cleared by stop
    uint8_t Answer[kGasAnswerMax] = {};
    uint16_t AnswerSize = 0;
};
extern Gas83State Gas83;
void ResetGas83();
