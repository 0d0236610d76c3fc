// The thumbnail windows "Original Image" and "Applied Image": the image in
// slot 0 shown at half size, centred in a sunken frame inside the window's
// raised frame. The window never changes that image; it paints a reduced
// display copy of its own, kept in slot 4.
#include <new>

#include "memory/storage_failure.h"
#include "ui/dialog_hand_over.h"
#include "ui/dialog_state.h"
#include "ui/draw.h"
#include "ui/frame.h"
#include "ui/hover_help.h"
#include "ui/preview.h"
#include "ui/resource.h"
#include "ui/thumbnail_slots.h"
#include "ui/window_procs.h"

namespace {

constexpr double kDisplayFactor = 2.0;

DibImage* SlotImage(HWND window, int slot) {
    return reinterpret_cast<DibImage*>(GetWindowLongPtrA(window, slot));
}

void UpdateDisplayCopy(HWND window) {
    DibImage* shown = SlotImage(window, kImageSlot);
    DibImage* copy = SlotImage(window, kDisplaySlot);
    if (copy != nullptr) {
        delete copy;
        SetWindowLongPtrA(window, kDisplaySlot, 0);
    }
    if (shown == nullptr)
        return;
    copy = new (std::nothrow) DibImage;
    if (copy == nullptr) {
        RecordStorageFailure(ERROR_NOT_ENOUGH_MEMORY);
        return;
    }
    ReduceImage(shown, &copy, kDisplayFactor);
    SetWindowLongPtrA(window, kDisplaySlot, reinterpret_cast<LONG_PTR>(copy));
}

void Paint(HWND window) {
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(window, &paint);
    DibImage* copy = SlotImage(window, kDisplaySlot);
    RECT client;
    GetClientRect(window, &client);
    int w = client.right - client.left;
    int h = client.bottom - client.top;
    bool picture = copy != nullptr && copy->Header() != nullptr;
    int iw = picture ? copy->Header()->biWidth : 0;
    int ih = picture ? copy->Header()->biHeight : 0;
    int left = (w - iw) / 2;
    int top = (h - ih) / 2;
    {
        FrameBrushes brushes;
        HGDIOBJ previousBrush = DrawFrame(dc, 0, 0, w, h, 2, brushes.highlight, brushes.shadow);
        if (picture)
            DrawFrame(dc, left - 2, top - 2, iw + 4, ih + 4, 2, brushes.shadow, brushes.highlight);
        SelectObject(dc, previousBrush);
    }
    if (picture) {
        SetViewportOrgEx(dc, left, top, nullptr);
        RECT place = {0, 0, iw, ih};
        Draw(copy, dc, &place, FALSE);
    }
    EndPaint(window, &paint);
}

void ThumbnailHelpText(HWND window, POINT, char* text) {
    LoadHelpText(window == Dialog.hOriginalImageWnd ? IDS_HELP_ORIGINAL : IDS_HELP_APPLIED, text);
}

// Unlike the controls, a thumbnail window never takes the capture back while
// the flag is set.
const HoverKind kThumbnails = {&Dialog.bImageCapture, false, ThumbnailHelpText};

} // namespace

extern "C" LRESULT CALLBACK ImageWindowProc(HWND window, UINT message, WPARAM wParam,
                                            LPARAM lParam) {
    switch (message) {
    case WM_DESTROY:
        delete SlotImage(window, kDisplaySlot);
        SetWindowLongPtrA(window, kDisplaySlot, 0);
        return 0;
    case WM_PAINT:
        Paint(window);
        return 0;
    case WM_GETDLGCODE:
        return 0;
    case WM_MOUSEMOVE:
        TrackHover(window, lParam, kThumbnails, true);
        return 0;
    case WM_MOUSELEAVE:
        EndHover(window, kThumbnails, true);
        return 0;
    case WM_UPDATETHUMBNAIL:
        UpdateDisplayCopy(window);
        return 0;
    default:
        return DefWindowProcA(window, message, wParam, lParam);
    }
}
