#include "api/report_progress.h"

HostProgressProc pfnHostProgress = nullptr;
LONG nProgressTotal = 0;
LONG nProgressIndex = 0;
const char* pszProgressText = nullptr;

void CallHostProgress(LONG position) {
    // The range is computed in 16 bits.
    WORD range = static_cast<WORD>(nProgressTotal * 100);
    pfnHostProgress(0, range, static_cast<uint32_t>(position), pszProgressText);
}

void ReportProgress(LONG percent) {
    if (percent < 0)
        percent = 0;
    if (percent > 100)
        percent = 100;
    if (pfnHostProgress == nullptr || nProgressIndex >= nProgressTotal)
        return;
    LONG position = nProgressIndex * 100 + percent;
    if (position > nProgressTotal * 100)
        position = nProgressTotal * 100;
    CallHostProgress(position);
}
