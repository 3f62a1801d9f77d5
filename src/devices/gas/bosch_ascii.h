// The Bosch ASCII analyser protocol (ETT 8.55, 8.70, 8.71, BEA 250; also what the BEA Mobil
// carries over its multiplexed line): the pure part, bytes in and values out.
//
// A command is STX, its text, ETX; the BEA 250 (and the BEA Mobil) add the check value as four
// upper-case hex digits and a NUL. The measured-values request and a typical answer:
//   02 6F 4D 6C 47 61 73 03                          STX "oMlGas" ETX
//   02 4F 4D 6C 47 61 73 20 22 43 4F 22 20 30 2E 35  STX "OMlGas "CO" 0.5
//   32 23 22 43 4F 32 22 20 31 34 2E 33 30 23 ...    2#"CO2" 14.30#...
//   ... 22 4C 61 6D 22 20 31 2E 30 31 32 23 03 41 37 33 46    "Lam" 1.012# ETX "A73F"
// The answer carries each value after its quoted key up to the next '#'; it ends with ETX and
// the analyser's four check characters, which are not verified (their algorithm is not known
// to be the commands' one on every model). Remote control on for the BEA 250, with its check:
//   02 4F 50 73 52 65 6D 20 22 6F 6E 22 03 xx xx xx xx 00
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

struct LiveValues;

namespace boschgas {

constexpr char kStx = 0x02;
constexpr char kEtx = 0x03;
constexpr size_t kAnswerMax = 255;  // the answer buffer; more is thrown away with the input

// 16-bit reflected check over every byte given (STX to ETX inclusive), polynomial 0x8940.
uint16_t BoschCrc(std::string_view bytes);
std::string Wrap(std::string_view command);         // STX command ETX
std::string WrapChecked(std::string_view command);  // STX command ETX, 4 hex digits, NUL

// Longer than 5 characters with ETX fifth from the end (ETX and four check characters).
bool AnswerComplete(std::string_view answer);

// The number of a value text: the characters up to the next '#' or the end, of which only '-',
// '.' and the digits count. False when they make no number (nothing is stored then).
bool ValueText(std::string_view after, double& value);

// Stores the values the answer carries into live (lambda cleared first, so an answer without
// it gives 0); true when the answer is a measured-values answer ("OMlGa").
bool ParseGasAnswer(std::string_view answer, LiveValues& live);

// The characters between the first STX and the next ETX; fallback when that is empty.
std::string AnswerPayload(std::string_view answer, std::string_view fallback);

// The air-pressure answer ("oMlBar"), which counts from its STX: the check characters of the
// answer before it may come first. mbar is the number at characters 9 to 12 of it (1-based,
// STX the first), 990 outside 900..1100; the result is the answer as the operator is shown it,
// without its control characters: 64 46 36 46 02 "OMlBar 1013" 03 gives 1013 and "OMlBar 1013".
std::string PressureAnswer(std::string_view answer, double& mbar);

// True when a request is due at now: the pacer moves on by one interval, or jumps to now when
// it is more than five intervals and a second behind; a clock that went back resets it.
bool RequestDue(int64_t& pacer, int64_t intervalMs, int64_t now);

}  // namespace boschgas

struct GasDriver;
const GasDriver& Ett855Driver();
const GasDriver& Ett870Driver();
const GasDriver& Ett871Driver();
const GasDriver& Bea250Driver();

// The state the Bosch ASCII drivers share (also the BEA Mobil): the answer being collected, the
// status display's busy flag and the request pacer.
struct BoschAsciiState {
    std::string Answer;
    bool StatusBusy = false;
    int64_t Pacer = 0;
};
extern BoschAsciiState BoschAscii;
void ResetBoschAscii();

// The leak-test rule of the status display: the analyser waits for the hose to be sealed.
bool LeakTestRequested(std::string_view errors, std::string_view status);
