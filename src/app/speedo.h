// The speedometer check: up to ten points, each a speedometer reading and the roller speed at
// which the speedometer showed it. The brake can hold the rollers where, judged by the points
// taken so far, the speedometer should show the current point's reading.
#pragma once
#include <cstdint>
#include <string>

constexpr int kSpeedoPoints = 10;

struct SpeedoState {
    double SpeedoPoint[kSpeedoPoints] = {};    // km/h on the speedometer; 0 = point not used
    double RollerAtPoint[kSpeedoPoints] = {};  // km/h on the rollers; 0 = not taken
    int16_t CurrentPoint = 0;
    double LastShownSpeed = -1.0;
};
extern SpeedoState Speedo;
void ResetSpeedo();  // points from SPEEDOMETERKONTROL, nothing taken

// Mean roller / speedometer over the points where both are set; 0.94 without such a point.
double SpeedRatio();
// In constant-speed brake mode, the brake target becomes the current point's expected roller
// speed.
void SpeedoBrakeTarget();
// Point i's line of the table (Windows-1252), as drawn in the enlarged grid.
std::string SpeedoLine(int i);

void SpeedometerCheck();  // F5; returns on Esc or Q
