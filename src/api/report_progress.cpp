#include "api/report_progress.h"

HostProgressProc pfnHostProgress = nullptr;
LONG nProgressTotal = 0;
LONG nProgressIndex = 0;
const char* pszProgressText = nullptr;

// Products are formed in 64 bits, so that no count can overflow them; the
// host receives their low 16 bits (the range) or 32 bits (a position).
void CallHostProgress(long long position) {
    WORD range = static_cast<WORD>(static_cast<long long>(nProgressTotal) * 100);
    pfnHostProgress(0, range, static_cast<uint32_t>(position), pszProgressText);
}

void ReportProgress(LONG percent) {
    if (percent < 0)
        percent = 0;
    if (percent > 100)
        percent = 100;
    if (pfnHostProgress == nullptr || nProgressIndex >= nProgressTotal)
        return;
    long long position = static_cast<long long>(nProgressIndex) * 100 + percent;
    long long range = static_cast<long long>(nProgressTotal) * 100;
    if (position > range)
        position = range;
    CallHostProgress(position);
}
