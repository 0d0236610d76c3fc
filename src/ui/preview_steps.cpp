// The dialog steps that renew the preview. Every run starts from preview
// images made afresh from the unchanged working image, so a preview never
// accumulates the results of earlier runs.
#include <new>

#include "api/entry_points.h"
#include "api/run_report.h"
#include "api/run_operations.h"
#include "api/working_copy.h"
#include "framework/call_context.h"
#include "memory/storage_failure.h"
#include "ui/dialog_run.h"
#include "ui/dialog_hand_over.h"
#include "ui/dialog_state.h"
#include "ui/detail_view.h"
#include "ui/preview.h"

void ReleaseAfterPage() {
    CloseDetailView();
    delete Dialog.poAfterPage;
    Dialog.poAfterPage = nullptr;
    delete Dialog.poAfterSteps;
    Dialog.poAfterSteps = nullptr;
}

void RebuildThumbnails() {
    ReleaseAfterPage();
    delete Dialog.poBeforeImg;
    Dialog.poBeforeImg = nullptr;
    delete Dialog.poAfterImg;
    Dialog.poAfterImg = nullptr;
    MakeThumbnails(CurrentCall().poWorkImg, &Dialog.poBeforeImg, &Dialog.poAfterImg);
    HandOverThumbnail(Dialog.hOriginalImageWnd, Dialog.poBeforeImg);
    HandOverThumbnail(hAppliedImageWnd, Dialog.poAfterImg);
}

void ResetPreview() {
    RebuildThumbnails();
    InvalidateRect(hAppliedImageWnd, nullptr, TRUE);
    UpdateWindow(hAppliedImageWnd);
}

void RunPreview() {
    RebuildThumbnails();
    // No operation runs on a preview that memory did not allow to be made.
    if (Dialog.poAfterImg == nullptr || Dialog.poAfterImg->Header() == nullptr)
        return;
    // The operations measure and cut the page itself, not a reduction of it:
    // their boxes and angles are those OK will find. What storage refuses to
    // the copy fails the preview only, not the call.
    bool clear = StorageFailure() == ERROR_SUCCESS;
    DibImage* page = MakeWorkingCopy(CurrentCall().poWorkImg);
    if (page != nullptr && StorageFailure() == ERROR_SUCCESS) {
        Dialog.poPreviewPage = page;
        RunReport* steps = new (std::nothrow) RunReport;
        bool finished = RunFromDialog(GetParent(hAppliedImageWnd), &page, true, steps);
        Dialog.poPreviewPage = nullptr;
        if (!finished && IsWindow(GetParent(hAppliedImageWnd)))
            PostMessageA(GetParent(hAppliedImageWnd), WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                         0);
        // The run's whole result stays for the detail view.
        if (finished && StorageFailure() == ERROR_SUCCESS) {
            Dialog.poAfterPage = page;
            page = nullptr;
            Dialog.poAfterSteps = steps;
            steps = nullptr;
        }
        delete steps;
    }
    delete page;
    if (clear)
        ClearStorageFailure();
}
