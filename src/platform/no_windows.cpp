// The user interface of a system without windows: there is no window to find,
// no dialog to open and no cursor to show. Message boxes go to standard error,
// or to the host's sink (platform/message_sink.h).
#include <cstdio>

#include "platform/message_sink.h"
#include "platform/win32.h"

namespace {
struct HWND__* const kDesktop = reinterpret_cast<HWND>(static_cast<uintptr_t>(0x10010));
struct HDC__* const kScreenDc = reinterpret_cast<HDC>(static_cast<uintptr_t>(0x10020));
constexpr int kScreenDpi = 96;
} // namespace

int WINAPI MessageBoxA(HWND, LPCSTR text, LPCSTR caption, UINT) {
    // A sink gets empty strings for null arguments, while standard error shows a null caption as
    // "Error".
    if (MessageSink sink = CurrentMessageSink()) {
        sink(text != nullptr ? text : "", caption != nullptr ? caption : "");
        return IDOK;
    }
    std::fprintf(stderr, "%s: %s\n", caption != nullptr ? caption : "Error",
                 text != nullptr ? text : "");
    return IDOK;
}

HWND WINAPI GetDesktopWindow(void) {
    return kDesktop;
}
HDC WINAPI GetDC(HWND) {
    return kScreenDc;
}
// GetDC hands out a shared constant, so there is nothing to free.
int WINAPI ReleaseDC(HWND, HDC) {
    return 1;
}

int WINAPI GetDeviceCaps(HDC, int index) {
    return (index == LOGPIXELSX || index == LOGPIXELSY) ? kScreenDpi : 0;
}

// Right and bottom are exclusive: left 10 with right 10 is empty, as are inverted edges and a null
// rect.
BOOL WINAPI IsRectEmpty(const RECT* rect) {
    return rect == nullptr || rect->right <= rect->left || rect->bottom <= rect->top;
}

BOOL WINAPI SetRect(LPRECT rect, int left, int top, int right, int bottom) {
    if (rect == nullptr)
        return FALSE;
    rect->left = left;
    rect->top = top;
    rect->right = right;
    rect->bottom = bottom;
    return TRUE;
}

HWND WINAPI GetFocus(void) {
    return nullptr;
}
HCURSOR WINAPI LoadCursorA(HINSTANCE, LPCSTR) {
    return nullptr;
}
HCURSOR WINAPI SetCursor(HCURSOR) {
    return nullptr;
}
// Zero for every message, so LB_GETCOUNT reports an empty list, not LB_ERR (-1).
LRESULT WINAPI SendMessageA(HWND, UINT, WPARAM, LPARAM) {
    return 0;
}
BOOL WINAPI SetWindowTextA(HWND, LPCSTR) {
    return FALSE;
}
BOOL WINAPI InvalidateRect(HWND, const RECT*, BOOL) {
    return FALSE;
}
BOOL WINAPI UpdateWindow(HWND) {
    return FALSE;
}
LONG_PTR WINAPI SetWindowLongPtrA(HWND, int, LONG_PTR) {
    return 0;
}

// Terminates the buffer so that a caller ignoring the returned length still reads an empty string.
int WINAPI GetWindowTextA(HWND, LPSTR out, int size) {
    if (out != nullptr && size > 0)
        out[0] = '\0';
    return 0;
}

// Succeeds without calling the callback, so results it would fill keep their initial values.
BOOL WINAPI EnumWindows(WNDENUMPROC, LPARAM) {
    return TRUE;
}

INT_PTR WINAPI DialogBoxParamA(HINSTANCE, LPCSTR, HWND, DLGPROC, LPARAM) {
    // Records the reason for the -1, which differs from IDOK (1) and IDCANCEL (2).
    SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
    return -1;
}
