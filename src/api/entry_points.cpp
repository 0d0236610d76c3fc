// The two exported entry points. Each borrows the host's packed DIB as a source
// image, corrects a working copy of it and hands the copy back as a new block.
#include "api/entry_points.h"

#include <cstring>
#include <new>

#include "api/call_lock.h"
#include "api/dialog_link.h"
#include "api/operation_id.h"
#include "api/report_progress.h"
#include "api/run_operations.h"
#include "api/working_copy.h"
#include "framework/message_box.h"
#include "framework/module_instance.h"
#include "lumivo.h"
#include "memory/storage_failure.h"
#include "ops/auto_density.h"
#include "ops/descreen.h"
#include "ops/unsharp_mask.h"

namespace {

char szUnsharpMaskName[kOperationNameBytes];

const char kHostTitleWord[] = "Norvane";
// Window titles are compared within this many bytes, the last one a NUL.
constexpr int kTitleBytes = 48;
// The sharpening amount of the second entry point.
constexpr int kEntryPointUnsharpAmount = 200;

// The source image and the working copy of one call.
struct CallImages {
    DibImage* source = nullptr;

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
    HGLOBAL TakeResult(bool keep) {
        HGLOBAL result = poWorkImg != nullptr ? poWorkImg->DetachDib() : nullptr;
        Finish();
        if (!keep && result != nullptr) {
            GlobalFree(result);
            result = nullptr;
        }
        return result;
    }
};

// Steps common to both entry points: load the host's image, build the working
// copy and refuse unsupported types. False when the call ends here.
bool PrepareImages(HGLOBAL dib, CallImages& images) {
    poWorkImg = nullptr;
    images.source = new (std::nothrow) DibImage;
    if (images.source == nullptr) {
        RecordStorageFailure(ERROR_NOT_ENOUGH_MEMORY);
        return false;
    }
    if (!images.source->LoadDib(dib)) {
        delete images.source;
        images.source = nullptr;
        return false;
    }
    DibImage* source = images.source;
    poWorkImg = MakeWorkingCopy(source);
    // A copy whose rows storage failed to take is not worked on.
    if (poWorkImg == nullptr || StorageFailure() != ERROR_SUCCESS) {
        images.Finish();
        return false;
    }

    if (source->Type() != IT_RGB24 && source->Type() != IT_GRAY256) {
        ShowMessageBox(GetFocus(), "Cannot support this image type", "Lumivo", MB_OK);
        images.Finish();
        return false;
    }
    return true;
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
// correct() works on the copy and says whether it is handed back, and both
// images are given back or destroyed on every path. Once storage failed
// anywhere in the call no image is handed back, whatever correct() said.
template <typename Correct>
LumivoDib CorrectHostImage(LumivoDib dib, HostProgressProc callback, Correct correct) {
    pfnHostProgress = callback;
    if (dib == nullptr)
        return nullptr;
    CallImages images;
    try {
        if (!PrepareImages(dib, images))
            return nullptr;
        hModuleInstance = ModuleInstanceHandle();
        bool keep = correct();
        return images.TakeResult(keep && StorageFailure() == ERROR_SUCCESS);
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
LumivoDib CallEntryPoint(LumivoDib dib, HostProgressProc callback, Correct correct) {
    LumivoDib result = nullptr;
    DWORD failure = ERROR_BUSY;
    {
        CallLock lock;
        if (!lock.Nested()) {
            ClearStorageFailure();
            result = CorrectHostImage(dib, callback, correct);
            failure = StorageFailure();
            // Handing the result out can fail too (its content cannot be
            // brought back).
            if (failure != ERROR_SUCCESS && result != nullptr) {
                GlobalFree(result);
                result = nullptr;
            }
        }
    }
    // The last thing of the call, so that nothing after it overwrites the code.
    SetLastError(failure);
    return result;
}

} // namespace

extern "C" LumivoDib LUMIVO_CALL Lumivo(LumivoDib dib, int32_t showDialog, uint32_t,
                                        HostProgressProc callback) {
    return CallEntryPoint(dib, callback, [showDialog]() {
        HWND owner = GetDesktopWindow();
        EnumWindows(FindHostWindow, reinterpret_cast<LPARAM>(&owner));
        if (RegisterWindowClasses() == 0)
            return false;
        if (showDialog != 0)
            return DialogBoxParamA(hModuleInstance, "ZephineDialog", owner, MainDialogProc, 0) == 1;
        return RunOperations(&poWorkImg, FALSE, FALSE) != FALSE;
    });
}

extern "C" LumivoDib LUMIVO_CALL LumivoUnsharpMask(LumivoDib dib, uint32_t, uint32_t,
                                                   HostProgressProc callback) {
    return CallEntryPoint(dib, callback, []() {
        szUnsharpMaskName[0] = '\0';
        LoadStringA(hModuleInstance, OP_UNSHARP_MASK, szUnsharpMaskName, sizeof szUnsharpMaskName);
        nProgressIndex = 0;
        pszProgressText = szUnsharpMaskName;
        nProgressTotal = 1;
        int sharpened = UnsharpMask(poWorkImg, kEntryPointUnsharpAmount, ReportProgress, 1);
        if (AutoDensity(poWorkImg, ReportProgress) != 0)
            Descreen(poWorkImg, ReportProgress);
        return sharpened == 1;
    });
}
