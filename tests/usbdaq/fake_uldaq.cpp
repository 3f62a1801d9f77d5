// A stand-in for libuldaq with the entry points the program uses, loaded through the same
// dlopen path as the real library. The test steers it through the fake_* functions (found
// with dlsym as well): the counts each channel reads, error codes, whether a module is plugged,
// and it records how it was called.
#include <cstring>

namespace {

struct Descriptor {
    char productName[64];
    unsigned int productId;
    int devInterface;
    char devString[64];
    char uniqueId[64];
    char reserved[512];
};

struct Fake {
    double counts[8] = {};
    int errors[8] = {};
    int plugged = 1;
    int inventories = 0, connects = 0, releases = 0, reads = 0;
    int lastRange[8] = {}, lastMode[8] = {}, lastFlags[8] = {};
    long long lastHandle = 0;
    char lastProduct[64] = {};
} F;

constexpr long long kHandle = 0x1608;

}  // namespace

extern "C" {

void fake_reset() { F = Fake{}; }
void fake_set_count(int channel, double count) { F.counts[channel] = count; }
void fake_set_error(int channel, int code) { F.errors[channel] = code; }
void fake_set_plugged(int plugged) { F.plugged = plugged; }
int fake_calls(const char* what) {
    if (!std::strcmp(what, "inventory")) return F.inventories;
    if (!std::strcmp(what, "connect")) return F.connects;
    if (!std::strcmp(what, "release")) return F.releases;
    return F.reads;
}
int fake_last_range(int channel) { return F.lastRange[channel]; }
int fake_last_mode(int channel) { return F.lastMode[channel]; }
int fake_last_flags(int channel) { return F.lastFlags[channel]; }
const char* fake_last_product() { return F.lastProduct; }

int ulGetDaqDeviceInventory(int interfaceTypes, Descriptor* descriptors, unsigned int* count) {
    ++F.inventories;
    if (!(interfaceTypes & 1) || !F.plugged || *count == 0) {
        *count = 0;
        return 0;
    }
    std::memset(&descriptors[0], 0, sizeof(Descriptor));
    std::strcpy(descriptors[0].productName, "USB-1608FS");
    descriptors[0].productId = 0x7D;
    descriptors[0].devInterface = 1;
    std::strcpy(descriptors[0].uniqueId, "0001A2B3");
    *count = 1;
    return 0;
}

long long ulCreateDaqDevice(Descriptor d) {
    std::memcpy(F.lastProduct, d.productName, sizeof F.lastProduct);
    return d.productId == 0x7D ? kHandle : 0;
}

int ulConnectDaqDevice(long long h) {
    ++F.connects;
    return h == kHandle && F.plugged ? 0 : 6;
}

int ulReleaseDaqDevice(long long) {
    ++F.releases;
    return 0;
}

#ifndef FAKE_WITHOUT_AIN
int ulAIn(long long h, int channel, int mode, int range, int flags, double* data) {
    ++F.reads;
    F.lastHandle = h;
    if (h != kHandle) return 2;
    if (!F.plugged) return 7;
    if (channel < 0 || channel > 7) return 14;
    F.lastRange[channel] = range;
    F.lastMode[channel] = mode;
    F.lastFlags[channel] = flags;
    if (F.errors[channel] != 0) return F.errors[channel];
    *data = F.counts[channel];
    return 0;
}
#endif

}  // extern "C"
