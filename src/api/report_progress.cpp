// The progress state of a run and the one progress function every operation
// receives, which turns an operation's percentage into the host's position.
#include "api/report_progress.h"

#include "api/dialog_link.h"
#include "framework/call_context.h"

// Products are formed in 64 bits, so that no count can overflow them; the
// host receives their low 16 bits (the range) or 32 bits (a position).
void CallHostProgress(long long position) {
    const CallContext& call = CurrentCall();
    WORD range =
        static_cast<WORD>(static_cast<long long>(call.nProgressTotal) * kRangePerOperation);
    call.pfnHostProgress(0, range, static_cast<uint32_t>(position), call.pszProgressText);
}

void ReportProgress(LONG percent) {
    if (percent < 0)
        percent = 0;
    if (percent > kRangePerOperation)
        percent = kRangePerOperation;
    const CallContext& call = CurrentCall();
    if (call.bDialogRunWatched)
        WatchDialogRun(percent);
    if (call.pfnHostProgress == nullptr || call.nProgressIndex >= call.nProgressTotal)
        return;
    long long position = static_cast<long long>(call.nProgressIndex) * kRangePerOperation + percent;
    long long range = static_cast<long long>(call.nProgressTotal) * kRangePerOperation;
    if (position > range)
        position = range;
    CallHostProgress(position);
}
