/*
 * Records in View what the operator wants of the brake; nothing is sent from here. A change writes
 * the value, chooses BrakeMode and raises BrakeChanged, which the driver's poll picks up. One
 * BrakeMode serves all three kinds of request, so the latest choice replaces the one before, while
 * the values of the others stay stored.
 */
#include "devices/rollerbox/brake.h"

#include "base/message.h"
#include "core/state.h"
#include "base/text.h"
#include "ui/screen.h"

namespace {
constexpr uint8_t kRpmPlot = 12;
constexpr double kStepKmh = 0.2;
}  // namespace

void SetBrakeAccFactor(uint8_t factor) {
    View.AccFactor = factor;
    View.BrakeMode = factor != 0 ? 3 : 0;
    View.BrakeChanged = true;
}

void SetBrakeLoad(uint8_t kw) {
    View.BrakeLoad = kw;
    View.BrakeMode = kw != 0 ? 1 : 0;
    View.BrakeChanged = true;
}

void SetBrakeConstSpeed(double kmh) {
    View.ConstSpeed = kmh;
    View.BrakeMode = kmh != 0 ? 2 : 0;
    View.BrakeChanged = true;
}

bool BrakeSpeedStep(bool up) {
    if (View.BrakeMode != 2) return false;
    // At the limits and beyond, the target stays and no request is raised, yet the key counts as
    // handled.
    if (View.ConstSpeed > 10 && View.ConstSpeed < 255) {
        View.ConstSpeed += up ? kStepKmh : -kStepKmh;
        View.BrakeMode = 2;
        View.BrakeChanged = true;
    }
    msg::Tell(Num(View.ConstSpeed, 4, 1) + "km/t ");
    return true;
}

void BrakeKeyAccFactor() {
    uint8_t v = View.AccFactor;
    if (AskByte("El-bremse acc.faktor"_w, v, 0, 255)) {
        View.AccFactor = v;
        View.BrakeMode = 3;
    }
    if (View.AccFactor == 0) View.BrakeMode = 0;
    View.BrakeChanged = true;
}

void BrakeKeyLoad() {
    uint8_t v = View.BrakeLoad;
    if (AskByte("El-bremse kW belastn."_w, v, 0, 255)) {
        View.BrakeLoad = v;
        View.BrakeMode = 1;
    }
    if (View.BrakeLoad == 0) View.BrakeMode = 0;
    View.BrakeChanged = true;
}

void BrakeKeyConstSpeed(uint16_t rpm100) {
    const uint8_t x = View.CurrentX;
    const bool rpmAxis = x == 3 || (x == 1 && View.PlotSlot[View.SelectedPlot].Y == kRpmPlot);
    if (rpmAxis && rpm100 != 0) {
        // With rpm100 3000, a speed of 50 km/h is offered as 1500 rpm, and an answer of 1800 is
        // stored as 60 km/h.
        double r = View.ConstSpeed / 100.0 * rpm100;
        if (AskReal("El-bremse  [Rpm]"_w, r, 5, 0, 0, 15000)) {
            View.BrakeMode = 2;
            View.ConstSpeed = r / rpm100 * 100.0;
        }
    } else if (x == 1 || x == 2 || rpmAxis) {
        // Without an rpm at 100 km/h an rpm target cannot be converted; ask in km/h instead.
        const bool coarse = x == 1 && !rpmAxis;
        if (AskReal("El-bremse  [Km/t]"_w, View.ConstSpeed, coarse ? 4 : 5, coarse ? 0 : 1, 0, 255))
            View.BrakeMode = 2;
    }
    // An rpm answer of 0 also arrives here as speed 0 and turns the brake off.
    if (View.ConstSpeed == 0) View.BrakeMode = 0;
    View.BrakeChanged = true;
}
