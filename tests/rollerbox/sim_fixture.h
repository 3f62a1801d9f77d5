// The program's configuration matched to a simulated rolling road, and a decoder run over the
// simulator's frames.
#pragma once
#include "config/settings.h"
#include "sim/controller.h"

inline sim::ControllerParams MatchedSimulator() {
    sim::ControllerParams p;
    p.Preamble = Cfg.BOXPREAMBLE;
    p.Model.Profile.IdleS = 1;
    const sim::RigParams& r = p.Model.Rig;
    const sim::InputParams& in = p.Inputs;
    Cfg.TRIGAFSTAND1 = r.Travel1;
    Cfg.TRIGAFSTAND2 = r.Travel2;
    Cfg.INERTIMASSE1 = r.Mass1;
    Cfg.INERTIMASSE2 = r.Mass2;
    Cfg.MOMENTOFFS = r.FrictionN;
    Cfg.VEJECELLEGAIN1 = in.LoadGain1;
    Cfg.VEJECELLEOFFSET1 = in.LoadOffset1;
    Cfg.VEJECELLEGAIN2 = in.LoadGain2;
    Cfg.VEJECELLEOFFSET2 = in.LoadOffset2;
    Cfg.IPGAIN = in.IpGain;
    Cfg.VACGAIN = in.VacGain;
    Cfg.VACOFFS = in.VacOffset;
    Cfg.VOLTGAIN1 = in.VoltGain;
    Cfg.VOLTOFFSET1 = in.VoltOffset;
    Cfg.TEMPGAIN = in.TempGain;
    Cfg.TEMPOFFSET = in.TempOffset;
    return p;
}
