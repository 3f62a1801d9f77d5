// The USB analogue module as a box driver (controller type 1): no rollers and no brake; it
// samples its four inputs on the measuring pace (usbdaq_values.h has the channels).
//
// libuldaq is loaded when the driver opens: the soname libuldaq.so.1, or the file named by the
// environment variable TRIVEX_ULDAQ_LIB. The device is the first USB module the library finds;
// it is opened on the first reading and again after the module was unplugged.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "devices/rollerbox/boxdriver.h"

const BoxDriver& UsbDaqBoxDriver();

struct UsbDaqState {
    void* Library = nullptr;
    std::string LibraryName;            // as loaded, for the messages
    // The library's entry points (nullptr when missing).
    void* GetInventory = nullptr;
    void* CreateDevice = nullptr;
    void* ConnectDevice = nullptr;
    void* ReleaseDevice = nullptr;
    void* AIn = nullptr;
    long long Device = 0;               // DaqDeviceHandle, 0 = none open
    int64_t LastConnectMs = -1000000;   // the last attempt to open the device
    uint16_t Sampling = 0;              // period in ms, 0 = not sampling
    int64_t PaceMs = 0;
    uint16_t Raw[4] = {};               // the last counts read
};
extern UsbDaqState UsbDaq;
void ResetUsbDaq();  // closes the device and the library

// Reads the four channels into the live values; the error text, empty on success. A failed
// reading leaves the converted values as they were.
std::string UsbReadChannels();

void UsbDaqServiceScreen();
// The screen's lines for the last reading: the four channels raw and converted, or the error.
std::vector<std::string> UsbCalibrationLines(const std::string& error);
