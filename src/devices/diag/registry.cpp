// The diagnosis sources DIAGTYPE numbers, one row each.
#include "core/settings.h"
#include "devices/diag/diagdriver.h"
#include "devices/diag/eobd.h"
#include "devices/diag/tester.h"

namespace {

constexpr DiagTypeRow kDiagTypes[] = {
    {kDiagTypeEobd, &EobdDriver, true},     // 1: an ELM-type EOBD adapter
    {kDiagTypeTester, &TesterDriver, false},  // 2: the KTR804/KTR805 serial tester
};

}  // namespace

const DiagTypeRow* FindDiagType(uint8_t type) {
    for (const DiagTypeRow& r : kDiagTypes)
        if (r.Type == type) return &r;
    return nullptr;
}

void StartDiagnosis() {
    const DiagTypeRow* row = FindDiagType(Cfg.DIAGTYPE);
    DiagMgr.Type = row ? row->Type : 0;
    InstallDiagnosis(row ? *row->Driver() : NullDiagDriver(), row && row->Eobd);
}
