// The help line: one line of text, the window's own text, in a sunken box
// one average character width inside the window, on the class's light grey.
#include "ui/dialog_state.h"
#include "ui/frame.h"
#include "ui/window_procs.h"

namespace {

constexpr int kTextBytes = 256;

// Character height a third of the window's height, internal leading excluded.
HFONT CreateStatusFont(HWND window) {
    RECT client;
    GetClientRect(window, &client);
    // Top minus bottom is negative, and CreateFontA reads a negative height as character height
    // rather than cell height. A client area 50 high gives -16 after truncation.
    int height = static_cast<int>(static_cast<double>(client.top - client.bottom) * (1.0 / 3.0));
    return CreateFontA(height, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                       OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                       VARIABLE_PITCH | FF_SWISS, "MS Sans Serif");
}

// While OK runs: the running operation's percentage as a bar in the right
// third of the box, ending at right; the text's right edge left of it.
int DrawRunBar(HDC dc, int right, int top, int bottom, int a, int width) {
    RECT bar = {right - (width - 4 * a) / 3, top + 2, right, bottom - 2};
    HBRUSH frame = CreateSolidBrush(GetSysColor(COLOR_BTNSHADOW));
    FrameRect(dc, &bar, frame);
    DeleteObject(frame);
    RECT done = bar;
    InflateRect(&done, -1, -1);
    done.right = done.left + (done.right - done.left) * Dialog.nRunPercent / 100;
    FillRect(dc, &done, GetSysColorBrush(COLOR_HIGHLIGHT));
    return bar.left - a;
}

void Paint(HWND window) {
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(window, &paint);
    RECT client;
    GetClientRect(window, &client);
    TEXTMETRICA metrics = {};
    HGDIOBJ previousFont = SelectObject(dc, Dialog.hStatusFont);
    GetTextMetricsA(dc, &metrics);
    SelectObject(dc, previousFont);
    int a = metrics.tmAveCharWidth;
    int width = client.right - client.left;
    int height = client.bottom - client.top;

    int boxHeight = static_cast<int>(height * 0.6666666666666666);
    int boxTop = (height - boxHeight) / 2;
    {
        FrameBrushes brushes;
        HGDIOBJ previousBrush = DrawFrame(dc, a, boxTop, width - 2 * a, boxHeight, 1,
                                          brushes.shadow, brushes.highlight);
        SelectObject(dc, previousBrush);
    }

    int textRight = width - 2 * a - 1;
    if (Dialog.bRunning)
        textRight = DrawRunBar(dc, textRight, boxTop + 1, boxTop + boxHeight - 1, a, width);

    char text[kTextBytes] = {0};
    GetWindowTextA(window, text, sizeof text);
    if (text[0] != '\0') {
        RECT place = {2 * a + 1, boxTop + 1, textRight, boxTop + boxHeight - 1};
        int previousMode = SetBkMode(dc, TRANSPARENT);
        previousFont = SelectObject(dc, Dialog.hStatusFont);
        DrawTextA(dc, text, -1, &place, DT_SINGLELINE | DT_VCENTER);
        SelectObject(dc, previousFont);
        SetBkMode(dc, previousMode);
    }
    EndPaint(window, &paint);
}

} // namespace

extern "C" LRESULT CALLBACK StatusWindowProc(HWND window, UINT message, WPARAM wParam,
                                             LPARAM lParam) {
    switch (message) {
    case WM_CREATE:
        // The first window's height fixes the font size; later windows share that font and are
        // counted.
        if (Dialog.hStatusFont == nullptr)
            Dialog.hStatusFont = CreateStatusFont(window);
        ++Dialog.nStatusFontUsers;
        return 0;
    case WM_DESTROY:
        // The last window to go deletes the font, and the null handle lets a later WM_CREATE make
        // a new one.
        if (--Dialog.nStatusFontUsers <= 0) {
            Dialog.nStatusFontUsers = 0;
            if (Dialog.hStatusFont != nullptr)
                DeleteObject(Dialog.hStatusFont);
            Dialog.hStatusFont = nullptr;
        }
        return 0;
    case WM_PAINT:
        Paint(window);
        return 0;
    default:
        return DefWindowProcA(window, message, wParam, lParam);
    }
}
