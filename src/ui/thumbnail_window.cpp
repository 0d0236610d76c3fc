// The thumbnail windows "Original Image" and "Applied Image": the image in
// slot 0 shown at half size, centred in a sunken frame inside the window's
// raised frame. The window never changes that image; it paints a reduced
// display copy of its own, kept in slot 4. A click in the picture opens the
// detail view at that spot; the keyboard reaches the windows with Tab (a
// focus rectangle inside the raised frame shows which), and Space or Enter
// opens the detail view at the picture's centre.
#include <new>

#include "memory/storage_failure.h"
#include "ui/dialog_hand_over.h"
#include "ui/detail_view.h"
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

// The display copy's place in the window: false when it has no picture.
bool PicturePlace(HWND window, RECT& place) {
    DibImage* copy = SlotImage(window, kDisplaySlot);
    if (copy == nullptr || copy->Header() == nullptr)
        return false;
    RECT client;
    GetClientRect(window, &client);
    const LONG iw = copy->Header()->biWidth;
    const LONG ih = copy->Header()->biHeight;
    place.left = (client.right - iw) / 2;
    place.top = (client.bottom - ih) / 2;
    place.right = place.left + iw;
    place.bottom = place.top + ih;
    return true;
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
        SetViewportOrgEx(dc, 0, 0, nullptr);
    }
    if (GetFocus() == window) {
        RECT focus = {4, 4, w - 4, h - 4};
        DrawFocusRect(dc, &focus);
    }
    EndPaint(window, &paint);
}

void ThumbnailHelpText(HWND window, POINT, char* text) {
    LoadHelpText(window == Dialog.hOriginalImageWnd ? IDS_HELP_ORIGINAL : IDS_HELP_APPLIED, text);
}

// Unlike the controls, a thumbnail window never takes the capture back while
// the flag is set.
const HoverKind kThumbnails = {&Dialog.bImageCapture, false, ThumbnailHelpText};

// Opens the detail view at position (client coordinates) when it lies in the
// picture; centre: at the picture's centre.
void OpenDetail(HWND window, POINT position, bool centre) {
    RECT picture;
    if (!PicturePlace(window, picture))
        return;
    if (centre) {
        position.x = (picture.left + picture.right) / 2;
        position.y = (picture.top + picture.bottom) / 2;
    }
    if (!PtInRect(&picture, position))
        return;
    // The pointer is the detail view's now.
    EndHover(window, kThumbnails, true);
    POINT inPicture = {position.x - picture.left, position.y - picture.top};
    SIZE size = {picture.right - picture.left, picture.bottom - picture.top};
    OpenDetailView(window, inPicture, size);
}

bool IsOpeningKey(const MSG* message) {
    return message != nullptr && (message->message == WM_KEYDOWN || message->message == WM_CHAR) &&
           (message->wParam == VK_RETURN || message->wParam == '\r');
}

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
        // Enter opens the detail view instead of pressing the default button.
        return IsOpeningKey(reinterpret_cast<const MSG*>(lParam)) ? DLGC_WANTMESSAGE : 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        InvalidateRect(window, nullptr, TRUE);
        return 0;
    case WM_KEYDOWN:
        if (wParam == VK_SPACE || wParam == VK_RETURN)
            OpenDetail(window, POINT(), true);
        return 0;
    case WM_LBUTTONDOWN: {
        POINT position = {static_cast<LONG>(static_cast<SHORT>(LOWORD(lParam))),
                          static_cast<LONG>(static_cast<SHORT>(HIWORD(lParam)))};
        OpenDetail(window, position, false);
        return 0;
    }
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
