// The operation pipeline: the list comes from the dialog's selected list, from
// the saved selection or from the caller, and each operation is found in the
// operation table.
#include "api/run_operations.h"

#include <new>

#include "api/dialog_link.h"
#include "api/entry_points.h"
#include "api/operation_id.h"
#include "api/report_progress.h"
#include "api/run_report.h"
#include "api/settings_file.h"
#include "api/working_copy.h"
#include "framework/call_context.h"
#include "memory/storage_failure.h"

static_assert(kOperationNameBytes == kCallTextBytes, "an operation's name fits the call's buffer");

namespace {

int RunFound(const OperationEntry* entry, DibImage** img, OperationStep& step) {
    if (entry == nullptr)
        return 0;
    return RunEntry(*entry, *img, step);
}

} // namespace

int DispatchOperation(int operationId, DibImage** img, bool cropped, StepReport* report) {
    OperationStep step = {ReportProgress, cropped, 0.0};
    step.report = report;
    return RunFound(FindReplayedOperation(operationId), img, step);
}

namespace {

// The run's position at the end of operation index.
void ReportOperationDone(LONG index) {
    CallHostProgress(static_cast<WORD>((static_cast<long long>(index) + 1) * kRangePerOperation));
}

// One operation of a silent run: its name as the progress text, the
// operation, and the run's position at its end. host: the settings of a
// host's list, which also runs the operations only such a list holds
// (OperationUse::HostList); null for the saved selection. report, when
// given, receives the step. False when storage failed under it: what it left
// is not to be built on, and the run ends there.
bool RunSilentStep(LONG index, int operationId, DibImage** img, bool reporting,
                   const RunSettings* host, StepReport* report, bool& cropped, RotationTurn& turn) {
    CallContext& call = CurrentCall();
    call.szCurrentOperation[0] = '\0';
    LoadStringA(hModuleInstance, static_cast<UINT>(operationId), call.szCurrentOperation,
                kOperationNameBytes);
    if (reporting) {
        call.pszProgressText = call.szCurrentOperation;
        call.nProgressIndex = index;
    }
    OperationStep step = {ReportProgress, cropped, 0.0};
    if (host != nullptr) {
        step.margin = host->margin;
        step.deskew = host->deskew;
        step.turn = &turn;
    }
    step.report = report;
    // Crop and Deskew only read the image and make a new one; before any
    // other operation a working image still lent the host's page becomes a
    // copy of its own.
    if (operationId != OP_CROP && operationId != OP_DESKEW && !TakeOwnCopy(*img))
        return false;
    RunFound(host != nullptr ? FindListedOperation(operationId)
                             : FindReplayedOperation(operationId),
             img, step);
    if (operationId == OP_CROP)
        cropped = true;
    if (StorageFailure() != ERROR_SUCCESS)
        return false;
    if (reporting)
        ReportOperationDone(index);
    return true;
}

BOOL RunList(DibImage** img, const int* ids, int count, const RunSettings* host,
             RunReport* report) {
    if (count <= 0)
        return FALSE;
    HCURSOR previousCursor = SetCursor(LoadCursorA(nullptr, IDC_WAIT));
    CallContext& call = CurrentCall();
    bool reporting = call.pfnHostProgress != nullptr;
    call.nProgressTotal = reporting ? count : 0;
    call.nProgressIndex = 0;
    bool cropped = false;
    RotationTurn turn;
    bool whole = true;
    if (report != nullptr)
        report->steps.assign(static_cast<size_t>(count), StepReport());
    for (int i = 0; i < count && whole; ++i) {
        StepReport* step = report != nullptr ? &report->steps[static_cast<size_t>(i)] : nullptr;
        if (step != nullptr)
            step->operationId = ids[i];
        whole = RunSilentStep(i, ids[i], img, reporting, host, step, cropped, turn);
        if (!whole && report != nullptr)
            report->steps.resize(static_cast<size_t>(i) + 1);
    }
    SetCursor(previousCursor);
    return whole ? TRUE : FALSE;
}

} // namespace

BOOL RunOperationList(DibImage** img, const int* ids, int count) {
    const RunSettings defaults;
    return RunList(img, ids, count, &defaults, nullptr);
}

BOOL RunOperationList(DibImage** img, const int* ids, int count, const RunSettings& settings,
                      RunReport* report) {
    return RunList(img, ids, count, &settings, report);
}

BOOL RunOperations(DibImage** img, BOOL preview, BOOL fromDialog, RunReport* report) {
    if (!fromDialog) {
        std::string path = SettingsPath();
        int count = path.empty() ? 0 : ReadSavedCount(path.c_str());
        if (count <= 0)
            return FALSE;
        // Every saved operation runs, as many as the file holds, up to the
        // reader's limit (a count beyond it, from a damaged file, is held to it).
        if (count > kMaxReadOperations)
            count = kMaxReadOperations;
        int ids[kMaxReadOperations];
        for (int i = 0; i < count; ++i)
            ids[i] = ReadSavedOperation(path.c_str(), i);
        return RunList(img, ids, count, nullptr, nullptr);
    }

    LRESULT items = SelectedItemCount();
    if (items == 0 || items == LB_ERR)
        return FALSE;
    LONG count = static_cast<LONG>(items);
    if (report != nullptr) {
        try {
            report->steps.assign(static_cast<size_t>(count), StepReport());
        } catch (const std::bad_alloc&) {
            // The run goes on without its report.
            report->steps.clear();
            report = nullptr;
        }
    }

    HCURSOR previousCursor = SetCursor(LoadCursorA(nullptr, IDC_WAIT));
    CallContext& call = CurrentCall();
    bool reporting = !preview && call.pfnHostProgress != nullptr;
    call.nProgressTotal = reporting ? count : 0;
    call.nProgressIndex = 0;
    bool cropped = false;
    call.bDialogRunWatched = true;
    struct EndWatch {
        CallContext& call;
        ~EndWatch() { call.bDialogRunWatched = false; }
    } endWatch{call};

    for (LONG i = 0; i < count; ++i) {
        int operationId = 0;
        const OperationEntry* entry = SelectedItemEntry(i);
        if (entry != nullptr)
            operationId = entry->operationId;
        ReadSelectedItemName(i, call.szCurrentOperation);
        ShowOnHelpLine(call.szCurrentOperation);
        if (reporting) {
            call.pszProgressText = call.szCurrentOperation;
            call.nProgressIndex = i;
        }

        int result = 0;
        StepReport* step = report != nullptr ? &report->steps[static_cast<size_t>(i)] : nullptr;
        if (step != nullptr)
            step->operationId = operationId;
        try {
            result = DispatchOperation(operationId, img, cropped, step);
        } catch (const DialogRunStopped&) {
            // Stopped by the user: the image is as the last operation left it.
            ShowOnHelpLine("");
            SetCursor(previousCursor);
            return FALSE;
        }
        if (operationId == OP_CROP)
            cropped = true;
        // Storage failed under the operation: what it left is not to be built
        // on, and the run ends here.
        if (StorageFailure() != ERROR_SUCCESS) {
            ShowOnHelpLine("");
            SetCursor(previousCursor);
            return FALSE;
        }

        if (reporting)
            ReportOperationDone(i);
        ShowOnHelpLine("");
        if (result != 0 && preview)
            ShowAppliedImage(*img);
    }

    SetCursor(previousCursor);
    return TRUE;
}
