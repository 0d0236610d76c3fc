// The progress state of a run and the one progress function every operation
// receives, which turns an operation's percentage into the host's position.
#include "api/report_progress.h"

HostProgressProc pfnHostProgress = nullptr;
LONG nProgressTotal = 0;
LONG nProgressIndex = 0;
const char* pszProgressText = nullptr;

void CallHostProgress(LONG position) {
    // The range is computed in 16 bits.
    WORD range = static_cast<WORD>(nProgressTotal * kRangePerOperation);
    pfnHostProgress(0, range, static_cast<uint32_t>(position), pszProgressText);
}

void ReportProgress(LONG percent) {
    if (percent < 0)
        percent = 0;
    if (percent > kRangePerOperation)
        percent = kRangePerOperation;
    if (pfnHostProgress == nullptr || nProgressIndex >= nProgressTotal)
        return;
    LONG position = nProgressIndex * kRangePerOperation + percent;
    if (position > nProgressTotal * kRangePerOperation)
        position = nProgressTotal * kRangePerOperation;
    CallHostProgress(position);
}
