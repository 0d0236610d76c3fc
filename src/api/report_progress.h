// Progress of a run, reported to the host's callback as one overall position.
#pragma once

#include "lumivo.h"
#include "platform/win32.h"

// The host's range holds this much per operation, one for each per cent.
constexpr LONG kRangePerOperation = 100;

// The progress state is the call's (framework/call_context.h): pfnHostProgress,
// nProgressTotal, nProgressIndex, pszProgressText, and bDialogRunWatched, set
// while a run from the dialog goes on, so that ReportProgress also lets the
// dialog answer and be cancelled (WatchDialogRun, api/dialog_link.h).

// The progress function every operation receives (percent of its own work).
void ReportProgress(LONG percent);

// Calls the host's callback with the run's range and a position.
void CallHostProgress(long long position);
