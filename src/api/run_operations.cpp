// The operation pipeline: the list comes from the dialog's selected list or
// from the saved selection, and each operation is found in the operation table.
#include "api/run_operations.h"

#include "api/dialog_link.h"
#include "api/entry_points.h"
#include "api/operation_id.h"
#include "api/report_progress.h"
#include "api/settings_file.h"
#include "memory/storage_failure.h"

char szCurrentOperation[kOperationNameBytes];

int DispatchOperation(int operationId, DibImage** img, bool cropped) {
    const OperationEntry* entry = FindReplayedOperation(operationId);
    if (entry == nullptr)
        return 0;
    OperationStep step = {ReportProgress, cropped, 0.0};
    return RunEntry(*entry, *img, step);
}

BOOL RunOperations(DibImage** img, BOOL preview, BOOL fromDialog) {
    char path[kSettingsPathBytes];
    bool havePath = BuildSettingsPath(path);

    LONG count = 0;
    if (fromDialog) {
        LRESULT items = SelectedItemCount();
        if (items == 0 || items == LB_ERR)
            return FALSE;
        count = static_cast<LONG>(items);
    } else {
        if (havePath)
            count = ReadSavedCount(path);
        if (count <= 0)
            return FALSE;
        // The dialog saves at most this many operations; a larger count, from
        // a file edited by hand or damaged, is held to it.
        if (count > kMaxSavedOperations)
            count = kMaxSavedOperations;
        preview = FALSE;
    }

    HCURSOR previousCursor = SetCursor(LoadCursorA(nullptr, IDC_WAIT));
    bool reporting = !preview && pfnHostProgress != nullptr;
    nProgressTotal = reporting ? count : 0;
    nProgressIndex = 0;
    bool cropped = false;

    for (LONG i = 0; i < count; ++i) {
        int operationId = 0;
        if (fromDialog) {
            const OperationEntry* entry = SelectedItemEntry(i);
            if (entry != nullptr)
                operationId = entry->operationId;
            ReadSelectedItemName(i, szCurrentOperation);
            ShowOnHelpLine(szCurrentOperation);
        } else {
            operationId = ReadSavedOperation(path, static_cast<int>(i));
            szCurrentOperation[0] = '\0';
            LoadStringA(hModuleInstance, static_cast<UINT>(operationId), szCurrentOperation,
                        kOperationNameBytes);
        }
        if (reporting) {
            pszProgressText = szCurrentOperation;
            nProgressIndex = i;
        }

        int result = DispatchOperation(operationId, img, cropped);
        if (operationId == OP_CROP)
            cropped = true;
        // Storage failed under the operation: what it left is not to be built
        // on, and the run ends here.
        if (StorageFailure() != ERROR_SUCCESS) {
            if (fromDialog)
                ShowOnHelpLine("");
            SetCursor(previousCursor);
            return FALSE;
        }

        if (reporting)
            CallHostProgress(
                static_cast<WORD>((static_cast<long long>(i) + 1) * kRangePerOperation));
        if (fromDialog)
            ShowOnHelpLine("");
        if (result != 0 && preview && fromDialog)
            ShowAppliedImage(*img);
    }

    SetCursor(previousCursor);
    return TRUE;
}
