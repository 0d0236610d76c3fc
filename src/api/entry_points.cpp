// The two exported entry points. Each borrows the host's packed DIB as a source
// image, corrects a working copy of it and hands the copy back as a new block.
#include "api/entry_points.h"

#include <cstring>
#include <new>
#include <string>

#include "api/call_lock.h"
#include "api/dialog_link.h"
#include "api/operation_id.h"
#include "api/page_status.h"
#include "api/report_progress.h"
#include "api/run_operations.h"
#include "api/settings_file.h"
#include "ops/row_bands.h"
#include "api/working_copy.h"
#include "framework/call_context.h"
#include "framework/message_box.h"
#include "framework/module_instance.h"
#include "lumivo.h"
#include "memory/storage_failure.h"
#include "ops/auto_density.h"
#include "ops/descreen.h"
#include "ops/unsharp_mask.h"

namespace {

const char kHostTitleWord[] = "Norvane";
// Window titles are compared within this many bytes, the last one a NUL.
constexpr int kTitleBytes = 48;
// The sharpening amount of the second entry point.
constexpr int kEntryPointUnsharpAmount = 200;

// The source image and the working copy of one call (the call's poWorkImg).
struct CallImages {
    DibImage* source = nullptr;
    DibImage*& poWorkImg = CurrentCall().poWorkImg;

    // Gives the host's block back and destroys both images.
    void Finish() {
        if (source != nullptr)
            source->DetachDib();
        delete source;
        source = nullptr;
        delete poWorkImg;
        poWorkImg = nullptr;
    }

    // Hands the working image out, then finishes; null when keep is false.
    // A working image still lent the host's block is copied first.
    HGLOBAL TakeResult(bool keep) {
        HGLOBAL result = poWorkImg != nullptr && keep && TakeOwnCopy(poWorkImg)
                             ? poWorkImg->DetachDib()
                             : nullptr;
        Finish();
        if (!keep && result != nullptr) {
            GlobalFree(result);
            result = nullptr;
        }
        return result;
    }
};

// Steps common to both entry points: load the host's image, refuse
// unsupported types and build the working copy (place: now, or only once an
// operation first writes). ERROR_SUCCESS, or the reason the call ends here (a
// storage failure is recorded where it happened).
DWORD PrepareImages(HGLOBAL dib, CallImages& images, CopyPlace place) {
    images.poWorkImg = nullptr;
    images.source = new (std::nothrow) DibImage;
    if (images.source == nullptr) {
        RecordStorageFailure(ERROR_NOT_ENOUGH_MEMORY);
        return Win32CodeOf(PageStatus::StorageFailed);
    }
    const PageStatus status = MakeCheckedCopy(dib, *images.source, images.poWorkImg, place);
    switch (status) {
    case PageStatus::Done:
        return ERROR_SUCCESS;
    case PageStatus::NoBlock:
    case PageStatus::Unreadable:
        delete images.source;
        images.source = nullptr;
        break;
    case PageStatus::Refused:
        ShowMessageBox(GetFocus(), "Cannot support this image type", "Lumivo", MB_OK);
        images.Finish();
        break;
    default:
        images.Finish();
        break;
    }
    return Win32CodeOf(status);
}

// The reason a window service gave for its failure; never 0.
DWORD SystemFailure() {
    DWORD code = GetLastError();
    return code != ERROR_SUCCESS ? code : static_cast<DWORD>(ERROR_GEN_FAILURE);
}

} // namespace

BOOL CALLBACK FindHostWindow(HWND window, LPARAM result) {
    char title[kTitleBytes] = {0};
    GetWindowTextA(window, title, sizeof title);
    title[sizeof title - 1] = '\0';
    if (std::strstr(title, kHostTitleWord) != nullptr) {
        *reinterpret_cast<HWND*>(result) = window;
        return FALSE;
    }
    return TRUE;
}

namespace {

// The road of both entry points: the host's image is loaded and copied,
// correct() works on the copy and gives ERROR_SUCCESS to hand it back or the
// reason it is not, and both images are given back or destroyed on every
// path. Once storage failed anywhere in the call no image is handed back,
// whatever correct() said. reason: why the result is null.
template <typename Correct>
LumivoDib CorrectHostImage(LumivoDib dib, CopyPlace place, Correct correct, DWORD& reason) {
    reason = ERROR_INVALID_HANDLE;
    if (dib == nullptr)
        return nullptr;
    CallImages images;
    reason = ERROR_INTERNAL_ERROR;
    try {
        // Read anew by every call, so that a host may change it between calls.
        std::string settings = SettingsPathOf(ModuleInstanceHandle());
        SetQuietMessages(!settings.empty() && ReadQuiet(settings.c_str()));
        // The host's thread count, for this call; one pool serves its passes.
        CurrentCall().nRowBandThreads = settings.empty() ? 0 : ReadThreads(settings.c_str());
        RowBandPool pool;
        reason = PrepareImages(dib, images, place);
        if (reason != ERROR_SUCCESS)
            return nullptr;
        hModuleInstance = ModuleInstanceHandle();
        reason = correct();
        return images.TakeResult(reason == ERROR_SUCCESS && StorageFailure() == ERROR_SUCCESS);
    } catch (const std::bad_alloc&) {
        RecordStorageFailure(ERROR_NOT_ENOUGH_MEMORY);
    } catch (...) {
    }
    images.Finish();
    return nullptr;
}

// One call at a time (api/call_lock.h); a call nested in a call on the same
// thread is refused before it touches anything.
template <typename Correct>
LumivoDib CallEntryPoint(LumivoDib dib, HostProgressProc callback, CopyPlace place,
                         Correct correct) {
    LumivoDib result = nullptr;
    DWORD failure = ERROR_BUSY;
    {
        CallLock lock;
        if (!lock.Nested()) {
            // Every call starts from a state of its own.
            CallScope call(callback);
            ClearStorageFailure();
            DWORD reason = ERROR_SUCCESS;
            result = CorrectHostImage(dib, place, correct, reason);
            // A storage failure is the reason before any other: what failed
            // after it may have failed through it. Handing the result out can
            // fail too (its content cannot be brought back).
            failure = StorageFailure();
            if (failure != ERROR_SUCCESS && result != nullptr) {
                GlobalFree(result);
                result = nullptr;
            }
            if (failure == ERROR_SUCCESS && result == nullptr)
                failure =
                    reason != ERROR_SUCCESS ? reason : static_cast<DWORD>(ERROR_INTERNAL_ERROR);
        }
    }
    // The last thing of the call, so that nothing after it overwrites the code.
    SetLastError(failure);
    return result;
}

} // namespace

extern "C" LumivoDib LUMIVO_CALL Lumivo(LumivoDib dib, int32_t showDialog, uint32_t,
                                        HostProgressProc callback) {
    // A silent run copies the page only once an operation first writes on it:
    // Crop and Deskew read it and make a new image.
    const CopyPlace place = showDialog != 0 ? CopyPlace::New : CopyPlace::Deferred;
    return CallEntryPoint(dib, callback, place, [showDialog]() {
        HWND owner = FindDialogOwner();
        SetLastError(ERROR_SUCCESS);
        if (RegisterWindowClasses() == 0)
            return SystemFailure();
        if (showDialog != 0) {
            SetLastError(ERROR_SUCCESS);
            INT_PTR ended = ShowCorrectionDialog(owner);
            if (ended == 1)
                return static_cast<DWORD>(ERROR_SUCCESS);
            // -1: the dialog could not be made; any other end is the user's.
            return ended == -1 ? SystemFailure() : static_cast<DWORD>(ERROR_CANCELLED);
        }
        // Nothing to run but storage failing under an operation is recorded
        // as such and comes first.
        if (RunOperations(&CurrentCall().poWorkImg, FALSE, FALSE) == FALSE)
            return static_cast<DWORD>(ERROR_NOT_FOUND);
        return static_cast<DWORD>(ERROR_SUCCESS);
    });
}

extern "C" LumivoDib LUMIVO_CALL LumivoUnsharpMask(LumivoDib dib, uint32_t, uint32_t,
                                                   HostProgressProc callback) {
    return CallEntryPoint(dib, callback, CopyPlace::New, []() {
        CallContext& call = CurrentCall();
        call.szUnsharpMaskName[0] = '\0';
        LoadStringA(hModuleInstance, OP_UNSHARP_MASK, call.szUnsharpMaskName,
                    sizeof call.szUnsharpMaskName);
        call.nProgressIndex = 0;
        call.pszProgressText = call.szUnsharpMaskName;
        call.nProgressTotal = 1;
        int sharpened = UnsharpMask(call.poWorkImg, kEntryPointUnsharpAmount, ReportProgress, 1);
        if (AutoDensity(call.poWorkImg, ReportProgress) != 0)
            Descreen(call.poWorkImg, ReportProgress);
        // The unsharp mask fails only for want of its work buffers.
        return sharpened == 1 ? static_cast<DWORD>(ERROR_SUCCESS)
                              : static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY);
    });
}
