// The serial port table: the one place where ports are opened, configured, watched and used.
// Drivers name a port by its COM number (1..255) and never hold a device themselves. A port
// that fails is closed and reopened by ServicePorts at most every 10 000 ms. All operations are
// non-blocking polls or short idle-time-out reads on the program thread.
#pragma once
#include <cstdint>
#include <string>

struct PortRecord {
    bool CloseRequested = false;
    bool Active = false;
    int64_t LastStartMs = 0;
    int32_t Baud = 0;
    int32_t DataBits = 8;
    int32_t StopBits = 0;  // 0 one, 2 two
    bool HardwareFlow = false;
    char Parity = 'N';
    std::string Owner;
};

constexpr int kMaxPortObjects = 4;
constexpr int64_t kRestartIntervalMs = 10000;

void ResetPorts();  // closes every device and clears the table (start-up and tests)

void StartCom(uint8_t port, int32_t baud, char parity, uint8_t dataBits, uint8_t stopBits,
              bool hardwareFlow, bool verbose, const std::string& owner);
void StopCom(int port);
void SetComSuspended(int signedPort);
void ServicePorts();
bool PortIsOpen(int port);
int16_t PortLastError(int port);
void PortErrorText(int port, std::string& out);
void PortDeviceName(int port, std::string& out);
const PortRecord& PortRecordOf(int port);
void SetRts(int port, bool on);
uint16_t BytesWaiting(int port);
bool HasInput(int port);
bool ReadByte(int port, uint8_t& b);
void Drain(int port);
void ReadUntilEtx(int port, int16_t idleTimeoutMs, std::string& out);
void ReadCount(int port, uint16_t idleTimeoutMs, uint8_t count, std::string& out);
int16_t ReadBlock(int port, uint8_t* buffer, uint16_t count, int64_t idleTimeoutMs);
void SendByte(int port, uint8_t b);
void SendText(int port, const std::string& s);
void SendBuffer(int port, const uint8_t* buffer, uint16_t count);
bool AllSent(int port);
std::string BinStr(uint16_t value, uint8_t bits);
std::string HexStr(uint32_t value, uint8_t bits);
void PortTerminal(int port, int lastRow);

// The COM numbers whose device exists, with their device paths (port choice, setup screen).
std::string SerialPortListText();
