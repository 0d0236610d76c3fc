#include "api/run_operations.h"

#include <cstring>

#include "api/entry_points.h"
#include "api/operation_id.h"
#include "api/operation_table.h"
#include "api/report_progress.h"
#include "api/settings_file.h"
#include "memory/storage_failure.h"
#include "ops/auto_density.h"
#include "ops/deskew/crop_image.h"
#include "ops/deskew/skew_measure.h"
#include "ops/descreen.h"
#include "ops/rotate_image.h"

char szCurrentOperation[kOperationNameBytes];

int DispatchOperation(int operationId, DibImage** img, bool cropped) {
    switch (operationId) {
    case OP_AUTO_DENSITY:
        return AutoDensity(*img, ReportProgress);
    case OP_CROP:
        return CropImage(*img, ReportProgress);
    case OP_DESKEW: {
        double angle = cropped ? GetLastSkewAngle() : MeasureSkew(*img);
        return RotateImage(*img, angle, ReportProgress);
    }
    case OP_DESCREEN:
        return Descreen(*img, ReportProgress);
    default:
        return 0;
    }
}

BOOL RunOperations(DibImage** img, BOOL preview, BOOL fromDialog) {
    char path[kSettingsPathBytes];
    bool havePath = BuildSettingsPath(path);

    LONG count = 0;
    if (fromDialog) {
        LRESULT items = SendMessageA(hSelectedList, LB_GETCOUNT, 0, 0);
        if (items == 0 || items == LB_ERR)
            return FALSE;
        count = static_cast<LONG>(items);
    } else {
        if (havePath)
            count = static_cast<LONG>(
                GetPrivateProfileIntA(kSettingsSection, kTotalOperationsKey, 0, path));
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
            LRESULT data = SendMessageA(hSelectedList, LB_GETITEMDATA, static_cast<WPARAM>(i), 0);
            if (data != LB_ERR && data != 0)
                operationId = reinterpret_cast<const OperationEntry*>(data)->operationId;
            szCurrentOperation[0] = '\0';
            if (SendMessageA(hSelectedList, LB_GETTEXTLEN, static_cast<WPARAM>(i), 0) <
                kOperationNameBytes)
                SendMessageA(hSelectedList, LB_GETTEXT, static_cast<WPARAM>(i),
                             reinterpret_cast<LPARAM>(szCurrentOperation));
            ShowOnHelpLine(szCurrentOperation);
        } else {
            char key[32];
            wsprintfA(key, "Operation%d", static_cast<int>(i));
            operationId = static_cast<int>(GetPrivateProfileIntA(kSettingsSection, key, 0, path));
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
            SetCursor(previousCursor);
            return FALSE;
        }

        if (reporting)
            CallHostProgress(static_cast<WORD>((static_cast<long long>(i) + 1) * 100));
        if (fromDialog)
            ShowOnHelpLine("");
        if (result != 0 && preview && fromDialog) {
            HandOverThumbnail(hAppliedImageWnd, *img);
            InvalidateRect(hAppliedImageWnd, nullptr, TRUE);
            UpdateWindow(hAppliedImageWnd);
        }
    }

    SetCursor(previousCursor);
    return TRUE;
}
