// trivex-sim: the simulated rolling road on a pseudo-terminal, speaking the protocol of the
// controller generation that --boxtype names (the program's BOXTYPE, 2..7; 7 unless given).
// Prints the device path it serves
// on the first line of standard output and runs until it is interrupted. Faults can be typed on
// standard input, one per line: check, mark, short, silence MS, garbage N (before a frame),
// split N (garbage inside a frame), flood MS (noise at the line's rate), noise (a block of noise
// that passes the frame check), restart; also
// throttle X (0..1, below 0 back to the profile) and status. With --gas TYPE a simulated gas
// analyser is served on a second pseudo-terminal (its path on the second line of standard
// output), its values following the engine power of the simulated car; its faults are typed as
// gas silence MS, gas garbage N, gas split, gas check, gas error 0|1, gas leak 0|1,
// gas notready N. With --elm or --tester a simulated diagnosis source follows the same car on a
// pseudo-terminal of its own (its path on the next line of standard output); "stall MS" then
// makes the adapter deaf and dumb for a while. With --airmass a simulated air-mass
// meter runs beside it on a pseudo-terminal of its own (its path on the next line of standard
// output); --airmass-clean leaves out its fault cycle. For the flash
// loader: flashfail N, flashdrop N, flashstall N, flasherror N (block numbers from 0),
// flashcycle (power off and on) and flashstatus. --number-frames puts each frame's number (from
// 1, low 16 bits) into the analogue word AD2, which no generation uses, to trace what the program
// stores to the frames sent. --start-delay S keeps the car standing for S seconds of model time
// before its first idle and pull, so that what the other simulators follow (engine load, speed)
// holds still.
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>

#include "core/settings.h"
#include "sim/gas_sim.h"
#include "sim/elm.h"
#include "sim/airmass.h"
#include "sim/replay.h"
#include "sim/sim.h"
#include "sim/tester.h"

namespace {

volatile std::sig_atomic_t stopRequested = 0;
sim::ElmLine* Adapter = nullptr;
sim::TesterLine* Tester = nullptr;
void OnSignal(int) { stopRequested = 1; }

void Usage() {
    std::cerr << "usage: trivex-sim [--boxtype 2..7] [--link PATH] [--com N] [--truth FILE.csv] [--preamble HEX8] [--rpm100 N]\n"
                 "  [--top KMH] [--idle KMH] [--start-delay S] [--slip F] [--mass KG] [--travel M] [--gain N_PER_COUNT]\n"
                 "  [--offset COUNTS] [--tick-start N] [--pulse-start N] [--no-repeat] [--ident TEXT]\n"
                 "  [--number-frames]\n"
                 "  [--gas GASTYPE] [--gas-com N]\n"
                 "  [--elm | --tester] [--diag-com N] [--no-spaces] [--two-ecus]\n"
                 "  [--airmass] [--airmass-clean] [--airmass-com N]\n"
                 "   or: trivex-sim --replay LOG [--port N] [--quit]\n";
}

// Turns pairs of hex digits into bytes, so "A55A" gives the two bytes A5 and 5A. An odd length is
// refused before out is touched; a bad pair leaves the bytes before it in out, and an empty string
// succeeds with an empty result.
bool ParseHex(const std::string& hex, std::string& out) {
    if (hex.size() % 2 != 0) return false;
    out.clear();
    for (size_t i = 0; i < hex.size(); i += 2) {
        char* end = nullptr;
        const std::string byte = hex.substr(i, 2);
        const long v = std::strtol(byte.c_str(), &end, 16);
        // strtol stops at the first character that is no hex digit: for "4G" end points at the G
        // instead of the terminator, and the pair is refused.
        if (*end != 0) return false;
        out.push_back(static_cast<char>(v));
    }
    return true;
}

bool GasCommand(sim::GasServe* g, std::istringstream& in) {
    std::string word;
    int arg = 0;
    in >> word >> arg;
    if (word == "silence") sim::GasServeInject(g, sim::GasFault::Silence, arg);
    else if (word == "garbage") sim::GasServeInject(g, sim::GasFault::Garbage, arg);
    else if (word == "split") sim::GasServeInject(g, sim::GasFault::Split);
    else if (word == "check") sim::GasServeInject(g, sim::GasFault::BadCheck);
    else if (word == "error") sim::GasServeInject(g, sim::GasFault::Error, arg);
    else if (word == "leak") sim::GasServeInject(g, sim::GasFault::LeakTest, arg);
    else if (word == "notready") sim::GasServeInject(g, sim::GasFault::NotReady, arg);
    else return false;
    return true;
}

// The processor's flash loader: faults for the next programming, its state, a power cycle.
void FlashCommand(sim::Simulator* s, const std::string& word, int arg) {
    sim::H8Boot h = sim::SimH8(s);
    sim::H8Faults f = h.Faults;
    if (word == "flashfail") f.FailBlock = arg;
    else if (word == "flashdrop") f.DropByteInBlock = arg;
    else if (word == "flashstall") f.StallAtBlock = arg;
    else if (word == "flasherror") f.FlashErrorBlock = arg;
    else if (word == "flashcycle") {
        sim::SimH8PowerCycle(s);
        return;
    } else if (word == "flashstatus") {
        std::fprintf(stderr, "loader: RAM program %zu bytes, %d blocks written, %s\n", h.RamProgram.size(),
                     h.BlocksWritten, h.Finished ? "finished" : sim::H8Active(h) ? "running" : "firmware");
        return;
    } else {
        std::fprintf(stderr, "unknown command: %s\n", word.c_str());
        return;
    }
    sim::SimSetH8Faults(s, f);
}

void Command(sim::Simulator* s, sim::GasServe* gas, const std::string& line) {
    std::istringstream in(line);
    std::string word;
    double arg = 0;
    in >> word;
    if (word == "gas") {
        if (!gas || !GasCommand(gas, in)) std::fprintf(stderr, "unknown gas command: %s\n", line.c_str());
        return;
    }
    in >> arg;
    if (word == "check") sim::SimInject(s, sim::Fault::BadCheck);
    else if (word == "mark") sim::SimInject(s, sim::Fault::WrongMark);
    else if (word == "short") sim::SimInject(s, sim::Fault::ShortFrame);
    else if (word == "silence") sim::SimInject(s, sim::Fault::Silence, static_cast<int>(arg));
    else if (word == "garbage") sim::SimInject(s, sim::Fault::Garbage, static_cast<int>(arg));
    else if (word == "restart") sim::SimInject(s, sim::Fault::CounterRestart);
    else if (word == "split") sim::SimInject(s, sim::Fault::GarbageInFrame, static_cast<int>(arg));
    else if (word == "flood") sim::SimInject(s, sim::Fault::Flood, static_cast<int>(arg));
    else if (word == "noise") sim::SimInject(s, sim::Fault::CheckedNoise);
    else if (word == "throttle") sim::SimSetThrottle(s, arg);
    else if (word == "stall" && Adapter) {
        std::lock_guard<std::mutex> g(Adapter->Runner.Lock);
        sim::ElmStall(Adapter->Device, arg / 1000.0);
    }
    else if (word.starts_with("flash")) FlashCommand(s, word, static_cast<int>(arg));
    else if (word == "status") {
        const auto truth = sim::SimTruth(s);
        const auto brake = sim::SimBrake(s);
        std::fprintf(stderr, "t=%.1f s  period word %u  brake %02X %02X (%d commands)  frames %zu", sim::SimTime(s),
                     sim::SimPeriodWord(s), brake.B1, brake.B2, brake.Commands, truth.size());
        if (!truth.empty())
            std::fprintf(stderr, "  %.2f km/h  %.0f N  %.2f kW", truth.back().SpeedKmh, truth.back().WheelForceN,
                         truth.back().WheelPowerKw);
        std::fprintf(stderr, "\n");
    } else if (!word.empty()) {
        std::fprintf(stderr, "unknown command: %s\n", word.c_str());
    }
}

}  // namespace

// trivex-sim --replay LOG [--port N] [--quit]: the recorded far side of the log's ports.
int ReplayMain(int argc, char** argv) {
    sim::ReplayOptions o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--replay" && i + 1 < argc) o.Log = argv[++i];
        else if (a == "--port" && i + 1 < argc) o.Port = std::atoi(argv[++i]);
        else if (a == "--quit") o.Quit = true;
        else {
            std::cerr << "usage: trivex-sim --replay LOG [--port N] [--quit]\n";
            return 2;
        }
    }
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    return sim::ReplayRun(o, stopRequested);
}

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (std::string(argv[i]) == "--replay") return ReplayMain(argc, argv);
    sim::ControllerParams p;
    p.Preamble = Settings{}.BOXPREAMBLE;
    std::string link, truthFile;
    int com = 9;  // only for the configuration lines printed at the start
    int gasType = 0, gasCom = 10;
    int diagCom = 11;  // beside the gas analyser's COM10
    bool elm = false, tester = false;
    sim::ElmParams ep;
    bool airmass = false;
    int airmassCom = 8;
    sim::MeterParams meterParams;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool hasValue = i + 1 < argc;
        auto num = [&] { return std::strtod(argv[++i], nullptr); };
        if (a == "--no-repeat") p.Model.Profile.Repeat = false;
        else if (a == "--number-frames") p.NumberFrames = true;
        else if (a == "--elm") elm = true;
        else if (a == "--tester") tester = true;
        else if (a == "--no-spaces") ep.Spaces = false;
        else if (a == "--two-ecus") ep.TwoEcus = true;
        else if (a == "--airmass") airmass = true;
        else if (a == "--airmass-clean") airmass = true, meterParams.Faults = false;
        else if (!hasValue) { Usage(); return 2; }
        else if (a == "--boxtype") {
            p.BoxType = std::atoi(argv[++i]);
            if (p.BoxType < 2 || p.BoxType > 7) { Usage(); return 2; }
        }
        else if (a == "--link") link = argv[++i];
        else if (a == "--com") com = std::atoi(argv[++i]);
        else if (a == "--gas") gasType = std::atoi(argv[++i]);
        else if (a == "--gas-com") gasCom = std::atoi(argv[++i]);
        else if (a == "--diag-com") diagCom = std::atoi(argv[++i]);
        else if (a == "--airmass-com") airmass = true, airmassCom = std::atoi(argv[++i]);
        else if (a == "--truth") truthFile = argv[++i];
        else if (a == "--preamble") { if (!ParseHex(argv[++i], p.Preamble)) { Usage(); return 2; } }
        else if (a == "--ident") p.Identification = argv[++i];
        else if (a == "--rpm100") p.Model.Engine.Rpm100 = num();
        else if (a == "--top") p.Model.Profile.TopKmh = num();
        else if (a == "--idle") p.Model.Profile.IdleKmh = num();
        else if (a == "--start-delay") p.Model.Profile.StartDelayS = num();
        else if (a == "--slip") p.Model.Rig.Slip = num();
        else if (a == "--mass") p.Model.Rig.Mass1 = num();
        else if (a == "--travel") p.Model.Rig.Travel1 = p.Model.Rig.Travel2 = num();
        else if (a == "--gain") p.Inputs.LoadGain1 = p.Inputs.LoadGain2 = num();
        else if (a == "--offset") p.Inputs.LoadOffset1 = p.Inputs.LoadOffset2 = num();
        else if (a == "--tick-start") p.TickStart = static_cast<uint32_t>(std::strtoul(argv[++i], nullptr, 0));
        else if (a == "--pulse-start") p.PulseStart = static_cast<uint32_t>(std::strtoul(argv[++i], nullptr, 0));
        else { Usage(); return 2; }
    }

    sim::Simulator* s = sim::SimCreate(p);
    std::string path;
    if (!sim::SimOpenPty(s, path)) {
        std::fprintf(stderr, "trivex-sim: %s\n", path.c_str());
        sim::SimDestroy(s);
        return 1;
    }
    if (!link.empty()) {
        unlink(link.c_str());
        if (symlink(path.c_str(), link.c_str()) != 0) std::perror(link.c_str());
    }
    if (!truthFile.empty() && !sim::SimWriteTruthCsv(s, truthFile)) std::perror(truthFile.c_str());
    std::printf("%s\n", path.c_str());
    std::fflush(stdout);
    // Configuration lines that make the program read this rolling road back as it is.
    const sim::RigParams& r = p.Model.Rig;
    const sim::InputParams& in = p.Inputs;
    std::string preambleHex;
    for (unsigned char ch : p.Preamble) {
        char h[3];
        std::snprintf(h, sizeof h, "%02X", ch);
        preambleHex += h;
    }
    std::fprintf(stderr,
                 "; configuration for trivex:\nBOXTYPE=%d\nTRIVPORT=%d\nCOM[%d]=%s\nBOXPREAMBLE=%s\n"
                 "TRIGAFSTAND1=%g\nTRIGAFSTAND2=%g\nINERTIMASSE1=%g\nINERTIMASSE2=%g\nMOMENTOFFS=%g\n"
                 "VEJECELLEGAIN1=%g\nVEJECELLEOFFSET1=%g\nVEJECELLEGAIN2=%g\nVEJECELLEOFFSET2=%g\nIPGAIN=%g\n",
                 p.BoxType, com, com, link.empty() ? path.c_str() : link.c_str(), preambleHex.c_str(), r.Travel1, r.Travel2,
                 r.Mass1, r.Mass2, r.FrictionN, in.LoadGain1, in.LoadOffset1, in.LoadGain2, in.LoadOffset2, in.IpGain);
    if (p.BoxType <= 5)  // the KTR600 boxes read lambda from an external controller
        std::fprintf(stderr, "EXTAFRGAIN=%g\nEXTAFROFFSET=%g\n", in.ExtLambdaGain, in.ExtLambdaOffset);

    sim::GasServe* gas = nullptr;
    if (gasType != 0) {
        std::string gasPath;
        gas = sim::GasServeOpen(gasType, gasPath);
        if (!gas) {
            std::fprintf(stderr, "trivex-sim: %s\n", gasPath.c_str());
            sim::SimDestroy(s);
            return 1;
        }
        sim::GasServeLoadSource(gas, sim::SimEngineLoad, s);
        std::printf("%s\n", gasPath.c_str());
        std::fflush(stdout);
        std::fprintf(stderr, "; the gas analyser:\nGASTYPE=%d\nGASPORT=%d\nCOM[%d]=%s\n", gasType, gasCom, gasCom,
                     gasPath.c_str());
    }

    if (elm || tester) {
        std::string diagPath;
        bool ok;
        if (elm) {
            Adapter = sim::ElmCreate(ep, sim::ElmVehicle{sim::SimVehicle, s});
            ok = sim::ElmOpen(Adapter, diagPath) && sim::ElmStart(Adapter);
        } else {
            Tester = sim::TesterCreate(sim::ElmVehicle{sim::SimVehicle, s});
            ok = sim::TesterOpen(Tester, diagPath) && sim::TesterStart(Tester);
        }
        if (!ok) {
            std::fprintf(stderr, "trivex-sim: %s\n", diagPath.c_str());
            return 1;
        }
        std::printf("%s\n", diagPath.c_str());
        std::fflush(stdout);
        std::fprintf(stderr, "DIAGTYPE=%d\nDIAGNOSEPORT=%d\nCOM[%d]=%s\n", elm ? 1 : 2, diagCom, diagCom,
                     diagPath.c_str());
    }
    sim::Meter* meter = nullptr;
    if (airmass) {
        meter = sim::MeterCreate(meterParams);
        std::string meterPath;
        if (!sim::MeterOpenPty(meter, meterPath)) {
            std::fprintf(stderr, "trivex-sim: %s\n", meterPath.c_str());
            sim::MeterDestroy(meter);
            sim::SimDestroy(s);
            return 1;
        }
        std::printf("%s\n", meterPath.c_str());
        std::fflush(stdout);
        std::fprintf(stderr, "; the air-mass meter:\nEXTRAPORT=%d\nCOM[%d]=%s\n", airmassCom, airmassCom,
                     meterPath.c_str());
        sim::MeterStart(meter);
    }

    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    sim::SimStart(s);
    std::string pending;
    bool stdinOpen = true;
    while (!stopRequested) {
        pollfd f{STDIN_FILENO, POLLIN, 0};
        if (!stdinOpen || poll(&f, 1, 100) <= 0) {
            if (!stdinOpen) usleep(100000);
            continue;
        }
        char buf[256];
        const ssize_t n = read(STDIN_FILENO, buf, sizeof buf);
        if (n <= 0) {
            stdinOpen = false;
            continue;
        }
        pending.append(buf, static_cast<size_t>(n));
        for (size_t nl; (nl = pending.find('\n')) != std::string::npos; pending.erase(0, nl + 1))
            Command(s, gas, pending.substr(0, nl));
    }
    sim::GasServeClose(gas);  // before the controller its load source reads
    sim::ElmDestroy(Adapter);
    sim::TesterDestroy(Tester);
    sim::MeterDestroy(meter);
    sim::SimDestroy(s);
    if (!link.empty()) unlink(link.c_str());
    return 0;
}
