// The state of one call of the library. An entry point, or a host's road
// through the library's code, makes one for the length of its call
// (CallScope); the pipeline, the operations and the storage reach it through
// CurrentCall() and leave in it what the rest of the call reads: the working
// image, the progress state, the name of the running operation, the skew
// memo that Crop leaves for Deskew and the call's first storage failure. A
// call starts from a fresh context, so nothing of an earlier call reaches it.
// Outside any call (an operation run on its own) a context of the process
// stands in.
//
// Calls are made one at a time (the entry points' call lock, a host's own
// lock), and the current context is set before the call's passes start
// their threads, so one pointer of the process serves every thread of a call.
#pragma once

#include "lumivo.h"
#include "platform/win32.h"

class DibImage;

// The call's text buffers hold this many bytes, the last one a NUL.
constexpr int kCallTextBytes = 256;

struct CallContext {
    // The entry point's working image; an operation may replace it.
    DibImage* poWorkImg = nullptr;

    // Progress: the host's callback, the operations of the run (0 silences
    // the reports), the index of the running one and the name the host is
    // shown. A run from the dialog also lets the dialog answer while it goes
    // on (bDialogRunWatched).
    HostProgressProc pfnHostProgress = nullptr;
    LONG nProgressTotal = 0;
    LONG nProgressIndex = 0;
    const char* pszProgressText = nullptr;
    bool bDialogRunWatched = false;
    // The name of the operation the pipeline runs, and the second entry
    // point's name of its work.
    char szCurrentOperation[kCallTextBytes] = {};
    char szUnsharpMaskName[kCallTextBytes] = {};

    // The skew memo: the angle in degrees of the last successful edge
    // tracing (kept in single precision: what Deskew turns by is this float
    // widened to double), and whether the border behind it, as the last Crop
    // traced it, is evidence to turn the page by. Crop leaves both for a
    // Deskew later in the same run.
    float LastSkewAngle = 0.0f;
    bool bLastSkewTrusted = false;

    // The call's first storage failure (memory/storage_failure.h), a Win32
    // code; ERROR_SUCCESS while nothing failed.
    DWORD storageFailure = ERROR_SUCCESS;

    // The threads of the call's banded passes (the host's "Threads" option),
    // 0 for the process's count (ops/row_bands.h).
    int nRowBandThreads = 0;

    // No message box is shown in the call (the host's "Quiet" option).
    bool bQuietMessages = false;
    // The message box an operation left for whoever ran it to show once it
    // has returned (framework/message_box.h): text and caption, null for none.
    const char* pszPendingBoxText = nullptr;
    const char* pszPendingBoxCaption = nullptr;
};

// The context of the call under way, or the process's when none is.
CallContext& CurrentCall();

// Makes a fresh context the current one for its lifetime; the one that was
// current before is current again when it ends.
class CallScope {
public:
    // progress: the host's callback for the call, or null.
    explicit CallScope(HostProgressProc progress = nullptr);
    ~CallScope();
    CallScope(const CallScope&) = delete;
    CallScope& operator=(const CallScope&) = delete;

    CallContext& Context() { return context_; }

private:
    CallContext context_;
    CallContext* previous_;
};
