// The serial diagnosis tester: the KTR804/KTR805 controller boards answering engine and vehicle
// speed on a serial port, 19200 baud 8N1 unless DIAGNOSEBAUD says otherwise.
//
//   request  1B 1B 4C 43 17 08 00 00 00 00       the logger card's preamble, command 17 08
//   answer   114 bytes; bytes 54..55 the engine speed count, 62..63 the vehicle speed in
//            0.01 km/h, both high byte first; the rest is not used. For example
//            ... [54] 0C 80 ... [62] 1F 40 ...   3200 counts = 3011 rpm, 80.00 km/h
//
// The engine count is in units of 65536/61656 rpm (the board's timer); the request is sent again
// after every answer, so the tester answers at its own pace. Fewer than 114 bytes stay queued
// until the rest has arrived.
#pragma once
#include <cstddef>
#include <cstdint>

struct DiagDriver;

namespace tester {

constexpr size_t kAnswerSize = 114;
constexpr size_t kRequestSize = 10;
constexpr uint8_t kCardPreamble[4] = {0x1B, 0x1B, 0x4C, 0x43};  // shared with the logger card
constexpr int32_t kDefaultBaud = 19200;

void BuildRequest(uint8_t out[kRequestSize]);

struct Reading {
    uint16_t Rpm = 0;
    uint16_t Speed = 0;  // 0.01 km/h
};
Reading DecodeAnswer(const uint8_t answer[kAnswerSize]);

}  // namespace tester

const DiagDriver* TesterDriver();
