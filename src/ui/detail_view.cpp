// The detail view's popup: two panes of the same size under the labels of
// the dialog's thumbnails, each showing its image's section around its spot.
// Behind "Original Image" stands the working page; behind "Applied Image" the
// whole page as the last preview run left it, which is what OK gives, or the
// working page while no preview result is shown. The spot of the image not
// clicked is the same place of the page, through the cuts and turns of the
// preview run. The popup is as large as 9/10 of the work area allows, and
// never larger than the images need.
#include "ui/detail_view.h"

#include <algorithm>

#include "api/entry_points.h"
#include "api/run_geometry.h"
#include "framework/call_context.h"
#include "ui/detail_pane.h"
#include "ui/dialog_layout.h"
#include "ui/dialog_state.h"
#include "ui/resource.h"

const char kDetailWindowClass[] = "ZephineDetailWindowClass";

namespace {

// Room between the panes and around them, in pixels at 96 dots per inch.
constexpr int kGap = 4;
constexpr int kLayoutDpi = 96;

struct DetailSpots {
    POINT before; // in the working page
    POINT after;  // in the image behind "Applied Image"
};
DetailSpots Spots = {};

DibImage* BeforeImage() {
    return CurrentCall().poWorkImg;
}

DibImage* AfterImage() {
    return Dialog.poAfterPage != nullptr ? Dialog.poAfterPage : CurrentCall().poWorkImg;
}

bool Usable(DibImage* image) {
    return image != nullptr && image->Header() != nullptr && image->Width() > 0 &&
           image->Height() > 0;
}

LRESULT CALLBACK DetailWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

bool EnsureClass(const char* name, WNDPROC procedure, int extraBytes) {
    WNDCLASSA existing;
    if (GetClassInfoA(hModuleInstance, name, &existing))
        return true;
    WNDCLASSA record = {};
    record.lpfnWndProc = procedure;
    record.cbWndExtra = extraBytes;
    record.hInstance = hModuleInstance;
    record.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    record.hbrBackground = static_cast<HBRUSH>(GetStockObject(LTGRAY_BRUSH));
    record.lpszClassName = name;
    return RegisterClassA(&record) != 0;
}

int ScreenDpi() {
    HDC screen = GetDC(nullptr);
    int dpi = screen != nullptr ? GetDeviceCaps(screen, LOGPIXELSY) : 0;
    if (screen != nullptr)
        ReleaseDC(nullptr, screen);
    return dpi > 0 ? dpi : kLayoutDpi;
}

LONG Clamp(LONG value, LONG low, LONG high) {
    return std::max(low, std::min(value, high));
}

// The spot in the other image that shows the place of the page at spot of
// the clicked one: mapped through the cuts and turns of the preview run
// behind "Applied Image" (none run: the same spot). Without its steps
// (memory refused them) the spot lies as far from the other image's centre.
// Kept inside the other image.
POINT Corresponding(POINT spot, bool fromOriginal, DibImage* from, DibImage* to) {
    POINT other = spot;
    const RunReport* steps = Dialog.poAfterPage != nullptr ? Dialog.poAfterSteps : nullptr;
    if (steps != nullptr && !steps->steps.empty()) {
        other = fromOriginal ? AppliedPoint(*steps, spot) : GivenPoint(*steps, spot);
    } else {
        other.x += (to->Width() - from->Width()) / 2;
        other.y += (to->Height() - from->Height()) / 2;
    }
    other.x = Clamp(other.x, 0, to->Width() - 1);
    other.y = Clamp(other.y, 0, to->Height() - 1);
    return other;
}

HWND Pane(HWND popup, int id) {
    return GetDlgItem(popup, id);
}

void ShowSpots(HWND popup) {
    ShowSection(Pane(popup, IDC_DETAIL_BEFORE), BeforeImage(), Spots.before);
    ShowSection(Pane(popup, IDC_DETAIL_AFTER), AfterImage(), Spots.after);
}

// A spot moved by delta along one axis from the centre of the section shown,
// and kept at the centre of the section shown then: near an edge of the
// image every key moves the picture, as far as the edge allows.
LONG Moved(LONG spot, LONG delta, LONG extent, LONG side) {
    extent = std::min(extent, side);
    LONG centre = SectionOrigin(spot, extent, side) + extent / 2;
    return SectionOrigin(centre + delta, extent, side) + extent / 2;
}

void MoveSpots(HWND popup, LONG dx, LONG dy) {
    RECT pane;
    GetClientRect(Pane(popup, IDC_DETAIL_BEFORE), &pane);
    DibImage* before = BeforeImage();
    DibImage* after = AfterImage();
    Spots.before.x = Moved(Spots.before.x, dx, pane.right, before->Width());
    Spots.before.y = Moved(Spots.before.y, dy, pane.bottom, before->Height());
    Spots.after.x = Moved(Spots.after.x, dx, pane.right, after->Width());
    Spots.after.y = Moved(Spots.after.y, dy, pane.bottom, after->Height());
    ShowSpots(popup);
}

void Keys(HWND popup, WPARAM key) {
    RECT pane;
    GetClientRect(Pane(popup, IDC_DETAIL_BEFORE), &pane);
    const LONG stepX = std::max<LONG>(pane.right / 4, 1);
    const LONG stepY = std::max<LONG>(pane.bottom / 4, 1);
    switch (key) {
    case VK_ESCAPE:
    case VK_RETURN:
    case VK_SPACE:
        DestroyWindow(popup);
        break;
    case VK_LEFT:
        MoveSpots(popup, -stepX, 0);
        break;
    case VK_RIGHT:
        MoveSpots(popup, stepX, 0);
        break;
    case VK_UP:
        MoveSpots(popup, 0, -stepY);
        break;
    case VK_DOWN:
        MoveSpots(popup, 0, stepY);
        break;
    default:
        break;
    }
}

// The labels of the dialog's thumbnails over the panes, in the dialog's font.
void PaintLabels(HWND popup) {
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(popup, &paint);
    HWND dialog = GetWindow(popup, GW_OWNER);
    HGDIOBJ font = reinterpret_cast<HGDIOBJ>(SendMessageA(dialog, WM_GETFONT, 0, 0));
    HGDIOBJ previousFont = font != nullptr ? SelectObject(dc, font) : nullptr;
    int previousMode = SetBkMode(dc, TRANSPARENT);
    const int panes[] = {IDC_DETAIL_BEFORE, IDC_DETAIL_AFTER};
    const int labels[] = {IDC_ORIGINAL_LABEL, IDC_APPLIED_LABEL};
    for (int i = 0; i < 2; ++i) {
        RECT pane;
        GetWindowRect(Pane(popup, panes[i]), &pane);
        MapWindowPoints(HWND_DESKTOP, popup, reinterpret_cast<POINT*>(&pane), 2);
        char text[kHelpTextBytes] = {0};
        GetDlgItemTextA(dialog, labels[i], text, sizeof text);
        RECT place = {pane.left, 0, pane.right, pane.top};
        DrawTextA(dc, text, -1, &place, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    }
    SetBkMode(dc, previousMode);
    if (previousFont != nullptr)
        SelectObject(dc, previousFont);
    EndPaint(popup, &paint);
}

LRESULT CALLBACK DetailWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_PAINT:
        PaintLabels(window);
        return 0;
    case WM_KEYDOWN:
        Keys(window, wParam);
        return 0;
    case WM_LBUTTONDOWN:
    case WM_CLOSE:
        DestroyWindow(window);
        return 0;
    case WM_ACTIVATE:
        // A click on the dialog (or anywhere else) closes it.
        if (LOWORD(wParam) == WA_INACTIVE)
            PostMessageA(window, WM_CLOSE, 0, 0);
        return 0;
    case WM_DESTROY:
        if (Dialog.hDetailWnd == window)
            Dialog.hDetailWnd = nullptr;
        return 0;
    default:
        return DefWindowProcA(window, message, wParam, lParam);
    }
}

// The height of a line of the dialog's font: the labels over the panes.
int LabelHeight(HWND dialog) {
    return MeasureDialogFont(dialog).lineH;
}

// The pane size: what 9/10 of the work area leaves for two panes side by
// side under their labels, no larger than the larger image on either axis.
SIZE PaneSize(const RECT& work, int gap, int labelH, DibImage* before, DibImage* after) {
    const int border = 2 * GetSystemMetrics(SM_CXBORDER);
    LONG width = ((work.right - work.left) * 9 / 10 - border - 3 * gap) / 2;
    LONG height = (work.bottom - work.top) * 9 / 10 - border - 2 * gap - labelH;
    width = std::min(width, std::max(before->Width(), after->Width()));
    height = std::min(height, std::max(before->Height(), after->Height()));
    SIZE size = {std::max<LONG>(width, 1), std::max<LONG>(height, 1)};
    return size;
}

// Centred on the dialog, inside the work area.
POINT PopupPlace(HWND dialog, const RECT& work, int width, int height) {
    RECT frame;
    GetWindowRect(dialog, &frame);
    POINT place = {frame.left + (frame.right - frame.left - width) / 2,
                   frame.top + (frame.bottom - frame.top - height) / 2};
    place.x = std::max(std::min(place.x, work.right - width), work.left);
    place.y = std::max(std::min(place.y, work.bottom - height), work.top);
    return place;
}

} // namespace

void CloseDetailView() {
    if (Dialog.hDetailWnd != nullptr && IsWindow(Dialog.hDetailWnd))
        DestroyWindow(Dialog.hDetailWnd);
    Dialog.hDetailWnd = nullptr;
}

void OpenDetailView(HWND thumbnail, POINT position, SIZE picture) {
    CloseDetailView();
    DibImage* before = BeforeImage();
    DibImage* after = AfterImage();
    if (Dialog.bRunning || !Usable(before) || !Usable(after) || picture.cx <= 0 || picture.cy <= 0)
        return;
    if (!EnsureClass(kDetailWindowClass, DetailWindowProc, 0) ||
        !EnsureClass(kDetailPaneClass, DetailPaneProc, static_cast<int>(sizeof(LONG_PTR))))
        return;

    // The centre of the image pixels that the clicked picture pixel stands for.
    const bool original = thumbnail == Dialog.hOriginalImageWnd;
    DibImage* clicked = original ? before : after;
    const long long px = Clamp(position.x, 0, picture.cx - 1);
    const long long py = Clamp(position.y, 0, picture.cy - 1);
    POINT spot = {static_cast<LONG>((2 * px + 1) * clicked->Width() / (2 * picture.cx)),
                  static_cast<LONG>((2 * py + 1) * clicked->Height() / (2 * picture.cy))};
    Spots.before = original ? spot : Corresponding(spot, false, after, before);
    Spots.after = original ? Corresponding(spot, true, before, after) : spot;

    HWND dialog = GetParent(thumbnail);
    MONITORINFO monitor = {};
    monitor.cbSize = sizeof monitor;
    RECT work = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    if (GetMonitorInfoA(MonitorFromWindow(dialog, MONITOR_DEFAULTTONEAREST), &monitor))
        work = monitor.rcWork;
    const int gap = MulDiv(kGap, ScreenDpi(), kLayoutDpi);
    const int labelH = LabelHeight(dialog);
    const SIZE pane = PaneSize(work, gap, labelH, before, after);
    const int paneY = gap + labelH;
    RECT outer = {0, 0, 3 * gap + 2 * pane.cx, paneY + gap + pane.cy};
    const DWORD style = WS_POPUP | WS_BORDER;
    AdjustWindowRectEx(&outer, style, FALSE, WS_EX_TOOLWINDOW);
    const int width = outer.right - outer.left;
    const int height = outer.bottom - outer.top;
    POINT place = PopupPlace(dialog, work, width, height);

    HWND popup = CreateWindowExA(WS_EX_TOOLWINDOW, kDetailWindowClass, "", style, place.x, place.y,
                                 width, height, dialog, nullptr, hModuleInstance, nullptr);
    if (popup == nullptr)
        return;
    const int ids[] = {IDC_DETAIL_BEFORE, IDC_DETAIL_AFTER};
    for (int i = 0; i < 2; ++i)
        CreateWindowExA(0, kDetailPaneClass, "", WS_CHILD | WS_VISIBLE, gap + i * (gap + pane.cx),
                        paneY, pane.cx, pane.cy, popup,
                        reinterpret_cast<HMENU>(static_cast<INT_PTR>(ids[i])), hModuleInstance,
                        nullptr);
    Dialog.hDetailWnd = popup;
    ShowSpots(popup);
    ShowWindow(popup, SW_SHOW);
    SetFocus(popup);
    UpdateWindow(popup);
}
