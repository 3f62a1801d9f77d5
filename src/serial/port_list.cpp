// COM numbers for Linux devices. A COM line of the configuration names any device (a
// /dev/serial/by-id link keeps a USB adapter on its number across replugging); without one, a
// number has a fixed default: 1..100 the UARTs ttyS0..99, 101..200 the USB adapters
// ttyUSB0..99, 201..255 the modem-class adapters ttyACM0..54. The kernel keeps an adapter's
// index while it stays plugged, so its number stays too.
#include <algorithm>
#include <set>

#include "core/settings.h"
#include "platform/serial_posix.h"
#include "serial/ports.h"

SerialPlaces SerialDirs;

namespace {

struct Family {
    const char* prefix;
    int first;  // COM number of index 0
    int count;
};
constexpr Family kFamilies[] = {{"ttyS", 1, 100}, {"ttyUSB", 101, 100}, {"ttyACM", 201, 55}};

int DefaultNumber(const std::string& name, bool& isUart) {
    for (const Family& f : kFamilies) {
        std::string p = f.prefix;
        if (name.compare(0, p.size(), p) != 0) continue;
        std::string digits = name.substr(p.size());
        if (digits.empty() || digits.size() > 3 ||
            !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return 0;
        int k = std::stoi(digits);
        isUart = f.first == 1;
        return k < f.count ? f.first + k : 0;
    }
    return 0;
}

}  // namespace

std::string ComDevicePath(int port) {
    if (port < 1 || port > 255) return "";
    if (!Cfg.COM[port].empty()) return Cfg.COM[port];
    for (const Family& f : kFamilies)
        if (port >= f.first && port < f.first + f.count)
            return SerialDirs.DevDir + "/" + f.prefix + std::to_string(port - f.first);
    return "";
}

std::vector<int> SerialPortNumbers() {
    std::vector<int> numbers;
    std::set<std::string> named;  // devices that have a COM line
    for (int n = 1; n <= 255; ++n) {
        if (Cfg.COM[n].empty() || !serdev::PathExists(Cfg.COM[n])) continue;
        numbers.push_back(n);
        named.insert(serdev::CanonicalPath(Cfg.COM[n]));
    }
    for (const std::string& name : serdev::ListSerialNames(SerialDirs.DevDir)) {
        bool isUart = false;
        int n = DefaultNumber(name, isUart);
        if (n == 0 || !Cfg.COM[n].empty()) continue;
        if (isUart && !serdev::UartPresent(SerialDirs.SysTtyDir, name)) continue;
        if (named.count(serdev::CanonicalPath(SerialDirs.DevDir + "/" + name))) continue;
        numbers.push_back(n);
    }
    std::sort(numbers.begin(), numbers.end());
    numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
    return numbers;
}

std::string SerialPortNames() {
    std::string s;
    for (int n : SerialPortNumbers()) {
        if (!s.empty()) s += ',';
        s += "COM" + std::to_string(n);
    }
    return s;
}

std::string SerialPortListText() {
    std::string names = SerialPortNames();
    std::string out = "COM";
    for (size_t i = 0; i < names.size();) {
        if (names.compare(i, 3, "COM") == 0) {
            i += 3;
            continue;
        }
        out += names[i++];
    }
    return out;
}
