// The correction dialog of the real lumivo.dll, opened by a host under a real
// window system and driven with window messages from a second thread.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cctype>
#include <functional>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "dialog_host.h"
#include "dialog_template.h"
#include "image/dib_image.h"
#include "page_test_images.h"
#include "test_support.h"

namespace {

const std::vector<std::string> kStockNames = {"Auto Density", "Crop", "Deskew", "Descreen"};
const std::vector<int> kStockIds = {101, 102, 103, 104};
// The operation lists' item height: the system icon (32 pixels at 96 dots
// per inch) and 2 pixels above and below.
const int kItemHeight = GetSystemMetrics(SM_CYICON) + 4;

const char* const kHelp[] = {
    "Perform auto density on original image",
    "Crop the original image",
    "Deskew the original image",
    "Remove Moire patterns",
};
const char kHelpOriginal[] = "Image before operation";
const char kHelpApplied[] = "Image after operation";
const char kHelpOk[] = "Accept the selected operation and exit";
const char kHelpCancel[] = "Cancel the selected operation and exit";
const char kHelpPreviewOn[] =
    "View the result of the selected operation in the Applied Image thumbnail immediately";
const char kHelpPreviewOff[] = "Check this box to view changes in the Applied Image thumbnail";
const char kHelpAdd[] = "Add selected operation to the selected function list box";
const char kHelpRemove[] = "Remove selected operation from the selected function list box";

// A page whose every pixel differs from its neighbours, so that a thumbnail
// pixel tells which page pixel it shows.
COLORREF Pattern(int x, int y) {
    return RGB(x & 0xFF, y & 0xFF, (x * 7 + y * 13) & 0xFF);
}

// A page of low contrast, which auto density stretches.
COLORREF LowContrast(int x, int y) {
    int v = 110 + (x + y) % 40;
    return RGB(v, v + 5, v - 5);
}

// The layout's units: 8 dialog units across and the dialog font's line
// height, and the screen's resolution, from which the dialog lays itself out.
struct FontMetrics {
    int charW, lineH, dpi;
};

FontMetrics ReadFontMetrics(HWND dialog) {
    HDC dc = GetDC(dialog);
    HGDIOBJ font = reinterpret_cast<HGDIOBJ>(SendMessageA(dialog, WM_GETFONT, 0, 0));
    HGDIOBJ previous = SelectObject(dc, font);
    TEXTMETRICA tm = {};
    GetTextMetricsA(dc, &tm);
    SelectObject(dc, previous);
    int dpi = GetDeviceCaps(dc, LOGPIXELSY);
    ReleaseDC(dialog, dc);
    RECT unit = {0, 0, 8, 0};
    MapDialogRect(dialog, &unit);
    return {static_cast<int>(unit.right), static_cast<int>(tm.tmHeight + tm.tmExternalLeading),
            dpi};
}

// The screen's resolution in this process (96, or what the test run set).
int ScreenDpi() {
    HDC screen = GetDC(nullptr);
    int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    return dpi;
}

// The size of text (its mnemonic marks left out) in the window's font.
SIZE TextSize(HWND window, std::string text) {
    text.erase(std::remove(text.begin(), text.end(), '&'), text.end());
    HDC dc = GetDC(window);
    HGDIOBJ font = reinterpret_cast<HGDIOBJ>(SendMessageA(window, WM_GETFONT, 0, 0));
    HGDIOBJ previous = SelectObject(dc, font);
    SIZE size = {};
    GetTextExtentPoint32A(dc, text.c_str(), static_cast<int>(text.size()), &size);
    SelectObject(dc, previous);
    ReleaseDC(window, dc);
    return size;
}

// No window of the dialog overlaps another or leaves the client area, every
// caption and label fits its control, and every list item its list.
void ExpectSoundLayout(const DialogWindows& d) {
    RECT client;
    GetClientRect(d.dialog, &client);
    const std::vector<HWND> windows = {
        d.original,      d.applied,       d.ok,        d.cancel,        d.preview,
        d.Control(1007), d.Control(1008), d.separator, d.Control(1009), d.Control(1010),
        d.stock,         d.add,           d.remove,    d.selected,      d.help};
    for (size_t i = 0; i < windows.size(); ++i) {
        ASSERT_NE(windows[i], nullptr) << i;
        RECT a = RectInParent(windows[i]);
        // The separator runs the dialog's outer width, past the client area.
        int right = windows[i] == d.separator ? a.left : a.right;
        EXPECT_TRUE(a.left >= 0 && a.top >= 0 && right <= client.right && a.bottom <= client.bottom)
            << "window " << i << " leaves the client area";
        for (size_t k = i + 1; k < windows.size(); ++k) {
            RECT b = RectInParent(windows[k]), both;
            EXPECT_FALSE(IntersectRect(&both, &a, &b)) << "windows " << i << " and " << k;
        }
    }
    // Push buttons keep their 3-D edge around the caption; the check box its
    // box and the gap before the caption.
    for (HWND button : {d.ok, d.cancel, d.add, d.remove, d.preview}) {
        RECT r;
        GetClientRect(button, &r);
        SIZE text = TextSize(button, WindowText(button));
        int room =
            button == d.preview ? r.right - GetSystemMetrics(SM_CXMENUCHECK) - 4 : r.right - 8;
        EXPECT_LE(text.cx, room) << WindowText(button);
        EXPECT_LE(text.cy, r.bottom - 4) << WindowText(button);
    }
    for (int id : {1007, 1008, 1009, 1010}) {
        RECT r;
        GetClientRect(d.Control(id), &r);
        SIZE text = TextSize(d.Control(id), WindowText(d.Control(id)));
        EXPECT_LE(text.cx, r.right) << WindowText(d.Control(id));
        EXPECT_LE(text.cy, r.bottom) << WindowText(d.Control(id));
    }
    const int icon = GetSystemMetrics(SM_CXICON);
    for (HWND list : {d.stock, d.selected}) {
        RECT r;
        GetClientRect(list, &r);
        LRESULT itemHeight = SendMessageA(list, LB_GETITEMHEIGHT, 0, 0);
        EXPECT_GE(itemHeight, GetSystemMetrics(SM_CYICON) + 4);
        for (const std::string& name : kStockNames) {
            SIZE text = TextSize(list, name);
            EXPECT_LE(icon + 4 + text.cx, r.right) << name;
            EXPECT_LE(text.cy, itemHeight) << name;
        }
    }
}

::testing::AssertionResult HasRect(HWND window, int x, int y, int width, int height) {
    RECT r = RectInParent(window);
    if (window != nullptr && r.left == x && r.top == y && r.right - r.left == width &&
        r.bottom - r.top == height)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "at (" << r.left << ", " << r.top << ") size " << r.right - r.left << " x "
           << r.bottom - r.top << ", expected (" << x << ", " << y << ") size " << width << " x "
           << height;
}

const DibImage* SlotImage(HWND thumbnail, int slot) {
    return reinterpret_cast<const DibImage*>(GetWindowLongPtrA(thumbnail, slot));
}

void* Export(int ordinal) {
    return reinterpret_cast<void*>(GetProcAddress(host.module, MAKEINTRESOURCEA(ordinal)));
}

std::string HelpAfterMove(HWND window, int x, int y) {
    PointerMessage(window, WM_MOUSEMOVE, x, y);
    return WindowText(GetDlgItem(GetParent(window), 1006));
}

// The window with the keyboard focus in the dialog's thread.
HWND FocusWindow() {
    GUITHREADINFO info = {};
    info.cbSize = sizeof info;
    GetGUIThreadInfo(host.thread, &info);
    return info.hwndFocus;
}

// The detail view's popup of the dialog's thread, or null.
HWND DetailWindow() {
    HWND window = nullptr;
    while ((window = FindWindowExA(nullptr, window, "ZephineDetailWindowClass", nullptr)) !=
           nullptr)
        if (GetWindowThreadProcessId(window, nullptr) == host.thread && IsWindowVisible(window))
            return window;
    return nullptr;
}

// Waits up to 5 s for done to hold; whether it did.
bool WaitUntil(const std::function<bool()>& done) {
    for (int i = 0; i < 250 && !done(); ++i)
        Sleep(20);
    return done();
}

// A key pressed and released on the focused window, as the keyboard
// delivers it: through the dialog's own message loop.
void PressKey(WPARAM key) {
    HWND focus = FocusWindow();
    PostMessageA(focus, WM_KEYDOWN, key, 1);
    PostMessageA(focus, WM_KEYUP, key, static_cast<LPARAM>(0xC0000001u));
}

// Alt and a letter: the character the system delivers for a mnemonic.
void PressAlt(char letter) {
    PostMessageA(FocusWindow(), WM_SYSCHAR, static_cast<WPARAM>(letter), 0x20000001);
}

// The library's settings file, removed before and after each test; it lies
// beside the test program, which is beside the library.
class CorrectionDialog : public ::testing::Test {
protected:
    void TearDown() override {
        for (HGLOBAL page : pages)
            GlobalFree(page);
    }
    HGLOBAL Page(int width, int height, const PagePixels& pixel = Pattern) {
        pages.push_back(MakePage(width, height, pixel));
        return pages.back();
    }
    // Opens the dialog, runs drive in it and expects it to have been shown.
    HGLOBAL Open(HGLOBAL page, const std::function<void(const DialogWindows&)>& drive,
                 HostProgressProc progress = nullptr) {
        bool seen = false;
        HGLOBAL result = RunDialog(page, drive, progress, &seen, &lastError);
        EXPECT_TRUE(seen) << "the dialog did not open";
        return result;
    }
    // A silent Lumivo call on page with the given saved selection.
    HGLOBAL SilentRun(HGLOBAL page, const std::vector<int>& ids) {
        settings.Select(ids);
        HGLOBAL result = host.lumivo(page, 0, 0, nullptr);
        std::remove(settings.path.c_str());
        return result;
    }
    bool SettingsExist() const {
        return GetFileAttributesA(settings.path.c_str()) != INVALID_FILE_ATTRIBUTES;
    }
    std::string Saved(const char* key) const { return SettingsValue(settings.path, key); }

    SettingsFile settings;
    std::vector<HGLOBAL> pages;
    // GetLastError() after the last Open.
    DWORD lastError = 0;
};

// The window the open dialog is modal to; null for none (the desktop).
HWND Owner(const DialogWindows& d) {
    return GetWindow(d.dialog, GW_OWNER);
}

// The host window under another title for as long as it lives.
class HostTitle {
public:
    explicit HostTitle(const char* title) {
        GetWindowTextA(host.window, saved_, sizeof saved_);
        SetWindowTextA(host.window, title);
    }
    ~HostTitle() { SetWindowTextA(host.window, saved_); }

private:
    char saved_[256] = {0};
};

// The host window at another place for as long as it lives.
class HostPlace {
public:
    HostPlace(int x, int y, int width, int height) {
        GetWindowRect(host.window, &saved_);
        MoveWindow(host.window, x, y, width, height, TRUE);
    }
    ~HostPlace() {
        MoveWindow(host.window, saved_.left, saved_.top, saved_.right - saved_.left,
                   saved_.bottom - saved_.top, TRUE);
    }

private:
    RECT saved_ = {};
};

RECT WorkArea(HWND window) {
    MONITORINFO info = {};
    info.cbSize = sizeof info;
    GetMonitorInfoA(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &info);
    return info.rcWork;
}

TEST_F(CorrectionDialog, TemplateHoldsTheControlsWithTheirIdsStylesAndTexts) {
    DialogTemplate t = ReadDialogTemplate(host.module, "ZephineDialog");
    ASSERT_TRUE(t.found);
    EXPECT_EQ(t.style,
              static_cast<DWORD>(WS_POPUP | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN |
                                 WS_CAPTION | DS_MODALFRAME | DS_3DLOOK | DS_SETFONT));
    EXPECT_EQ(t.title, "Zephine");
    EXPECT_EQ(t.pointSize, 10);
    EXPECT_EQ(t.face, "MS Sans Serif");
    EXPECT_EQ(t.x, 46);
    EXPECT_EQ(t.y, 58);
    EXPECT_EQ(t.cx, 207);
    EXPECT_EQ(t.cy, 111);

    // In tab order, each list after its label; a mnemonic on every button
    // and list label.
    const DWORD base = WS_CHILD | WS_VISIBLE;
    const DWORD label = base | SS_CENTER | WS_GROUP;
    const DWORD list = base | LBS_NOTIFY | LBS_OWNERDRAWFIXED | LBS_HASSTRINGS | WS_VSCROLL |
                       WS_BORDER | WS_GROUP | WS_TABSTOP;
    const struct {
        int id;
        const char* className;
        const char* text;
        DWORD style;
    } expected[] = {
        {1009, "Static", "Or&vanta", label},
        {1004, "ListBox", "", list},
        {1002, "Button", "&Add >>", base | BS_PUSHBUTTON | WS_GROUP | WS_TABSTOP},
        {1003, "Button", "<< &Remove", base | BS_PUSHBUTTON | WS_TABSTOP},
        {1010, "Static", "&Selected Function", label},
        {1005, "ListBox", "", list},
        {1001, "Button", "&Preview", base | BS_CHECKBOX | WS_GROUP | WS_TABSTOP},
        {1, "Button", "&OK", base | BS_DEFPUSHBUTTON | WS_GROUP | WS_TABSTOP},
        {2, "Button", "&Cancel", base | BS_PUSHBUTTON | WS_TABSTOP},
        {1007, "Static", "Original Image", label},
        {1008, "Static", "Applied Image", label},
    };
    ASSERT_EQ(t.items.size(), sizeof expected / sizeof expected[0]);
    for (size_t i = 0; i < t.items.size(); ++i) {
        SCOPED_TRACE(expected[i].id);
        EXPECT_EQ(t.items[i].id, expected[i].id);
        EXPECT_EQ(lstrcmpiA(t.items[i].className.c_str(), expected[i].className), 0)
            << t.items[i].className;
        EXPECT_EQ(t.items[i].text, expected[i].text);
        EXPECT_EQ(t.items[i].style, expected[i].style);
    }
}

TEST_F(CorrectionDialog, ExportsTheWindowProceduresThatDriveItsWindows) {
    const char* const names[] = {"MyListBoxProc", "MyButtonProc", "MainDialogProc",
                                 "ImageWindowProc", "StatusWindowProc"};
    for (int ordinal = 3; ordinal <= 7; ++ordinal) {
        ASSERT_NE(Export(ordinal), nullptr) << ordinal;
        EXPECT_EQ(Export(ordinal),
                  reinterpret_cast<void*>(GetProcAddress(host.module, names[ordinal - 3])));
    }
    Open(Page(300, 200), [](const DialogWindows& d) {
        auto proc = [](HWND w) {
            return reinterpret_cast<void*>(GetWindowLongPtrA(w, GWLP_WNDPROC));
        };
        EXPECT_EQ(reinterpret_cast<void*>(GetWindowLongPtrA(d.dialog, DWLP_DLGPROC)), Export(5));
        for (HWND list : {d.stock, d.selected})
            EXPECT_EQ(proc(list), Export(3));
        for (HWND button : {d.ok, d.cancel, d.preview, d.add, d.remove})
            EXPECT_EQ(proc(button), Export(4));
        for (HWND thumbnail : {d.original, d.applied}) {
            ASSERT_NE(thumbnail, nullptr);
            EXPECT_EQ(proc(thumbnail), Export(6));
            EXPECT_EQ(GetClassLongA(thumbnail, GCL_STYLE), static_cast<DWORD>(CS_DBLCLKS));
            // Two pointer-sized slots, of whatever size the system's pointers are.
            EXPECT_EQ(GetClassLongA(thumbnail, GCL_CBWNDEXTRA), 2 * sizeof(LONG_PTR));
            EXPECT_EQ(GetClassLongPtrA(thumbnail, GCLP_HBRBACKGROUND),
                      reinterpret_cast<LONG_PTR>(GetStockObject(LTGRAY_BRUSH)));
        }
        ASSERT_NE(d.help, nullptr);
        char name[64] = {0};
        GetClassNameA(d.help, name, sizeof name);
        EXPECT_STREQ(name, "ZephineStatusWindowClass");
        EXPECT_EQ(proc(d.help), Export(7));
    });
}

TEST_F(CorrectionDialog, IsLaidOutFromDialogUnitsAtTheScreensResolution) {
    Open(Page(1000, 500), [](const DialogWindows& d) {
        EXPECT_EQ(WindowText(d.dialog), "Zephine");
        // Where it stands: IsModalToTheHostAndCentredOnIt.
        ExpectSoundLayout(d);
        FontMetrics f = ReadFontMetrics(d.dialog);
        EXPECT_EQ(f.dpi, ScreenDpi());
        const int itemHeight = GetSystemMetrics(SM_CYICON) + 4;
        for (HWND list : {d.stock, d.selected}) {
            EXPECT_EQ(SendMessageA(list, LB_GETITEMHEIGHT, 0, 0), itemHeight);
            RECT inner;
            GetClientRect(list, &inner);
            EXPECT_EQ(inner.bottom % itemHeight, 0) << "the lists keep whole items";
        }
        // The rectangles at 96 dots per inch, with the dialog font that this
        // Wine gives the template: 8 dialog units are 16 pixels, lines 15.
        if (f.dpi == 96 && f.charW == 16 && f.lineH == 15) {
            RECT frame;
            GetWindowRect(d.dialog, &frame);
            EXPECT_EQ(frame.right - frame.left, 490);
            EXPECT_EQ(frame.bottom - frame.top, 446);
            const struct {
                HWND window;
                int x, y, width, height;
            } rects[] = {
                {d.original, 16, 15, 145, 145},
                {d.applied, 177, 15, 145, 145},
                {d.ok, 338, 15, 128, 30},
                {d.cancel, 338, 60, 128, 30},
                {d.preview, 338, 105, 128, 30},
                {d.Control(1007), 16, 167, 145, 16},
                {d.Control(1008), 177, 167, 145, 16},
                {d.separator, 0, 191, 490, 2},
                {d.Control(1009), 16, 200, 145, 16},
                {d.Control(1010), 321, 200, 145, 16},
                {d.add, 177, 254, 128, 30},
                {d.remove, 177, 299, 128, 30},
                // 160 pixels asked for: four items of 36 and the border.
                {d.stock, 16, 224, 145, 148},
                {d.selected, 321, 224, 145, 148},
            };
            for (const auto& r : rects)
                EXPECT_TRUE(HasRect(r.window, r.x, r.y, r.width, r.height))
                    << GetDlgCtrlID(r.window);
            RECT client;
            GetClientRect(d.dialog, &client);
            EXPECT_EQ(client.right, 484);
            EXPECT_EQ(client.bottom, 421);
            EXPECT_TRUE(HasRect(d.help, 0, 391, 484, 30));
        }

        EXPECT_EQ(ItemTexts(d.stock), kStockNames);
        EXPECT_EQ(ItemIds(d.stock), kStockIds);
        for (LRESULT i = 0; i < 4; ++i) {
            const OperationRecord* entry = reinterpret_cast<const OperationRecord*>(
                SendMessageA(d.stock, LB_GETITEMDATA, static_cast<WPARAM>(i), 0));
            EXPECT_EQ(entry->iconId, kStockIds[static_cast<size_t>(i)]);
        }
        EXPECT_EQ(SendMessageA(d.selected, LB_GETCOUNT, 0, 0), 0);
        EXPECT_EQ(SendMessageA(d.preview, BM_GETCHECK, 0, 0), BST_CHECKED);
        GUITHREADINFO info = {};
        info.cbSize = sizeof info;
        GetGUIThreadInfo(host.thread, &info);
        EXPECT_EQ(info.hwndFocus, d.ok);
        EXPECT_EQ(WindowText(d.help), "");
    });
}

// The grey level of byte pixel (x, y) of an 8-bit page, y from the top.
COLORREF GreyPixel(HGLOBAL page, int x, int y) {
    std::vector<BYTE> rows = DibPixels(page);
    const BITMAPINFOHEADER* header = static_cast<const BITMAPINFOHEADER*>(GlobalLock(page));
    size_t width = static_cast<size_t>(header->biWidth);
    size_t row = static_cast<size_t>(header->biHeight - 1 - y);
    GlobalUnlock(page);
    BYTE v = rows[row * width + static_cast<size_t>(x)];
    return RGB(v, v, v);
}

TEST_F(CorrectionDialog, PreviewsFitTheBoxAndThumbnailsShowThemAtHalfSizeCentred) {
    const struct {
        int width, height, bits;
        int previewW, previewH;
    } cases[] = {
        {1000, 500, 24, 200, 100}, {850, 1100, 24, 154, 200}, // 850 / 5.5 = 154.5
        {150, 100, 24, 150, 100},                             // never enlarged
        {218, 100, 24, 199, 91},                              // 218 / 1.09 lies just below 200
        {300, 200, 8, 200, 133}, // grey, painted through its grey palette
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        DibShape shape;
        shape.width = c.width;
        shape.height = c.height;
        shape.bits = 8;
        shape.colours = GreyRamp();
        HGLOBAL page = c.bits == 8 ? MakeDib(shape, 7) : Page(c.width, c.height);
        if (c.bits == 8)
            pages.push_back(page);
        const int displayW = c.previewW / 2, displayH = c.previewH / 2;
        double scale = c.width / 200.0 > c.height / 200.0 ? c.width / 200.0 : c.height / 200.0;
        if (scale < 1.0)
            scale = 1.0;
        Open(page, [&](const DialogWindows& d) {
            for (HWND thumbnail : {d.original, d.applied}) {
                const DibImage* preview = SlotImage(thumbnail, 0);
                const DibImage* display = SlotImage(thumbnail, static_cast<int>(sizeof(LONG_PTR)));
                ASSERT_NE(preview, nullptr);
                ASSERT_NE(display, nullptr);
                EXPECT_EQ(preview->Width(), c.previewW);
                EXPECT_EQ(preview->Height(), c.previewH);
                EXPECT_EQ(display->Width(), displayW);
                EXPECT_EQ(display->Height(), displayH);
            }
            EXPECT_NE(SlotImage(d.original, 0), SlotImage(d.applied, 0));

            // Raised window frame, sunken frame just outside the picture, and
            // the picture sampled from the page's top-left onwards.
            const COLORREF shadow = GetSysColor(COLOR_BTNSHADOW);
            const COLORREF highlight = GetSysColor(COLOR_BTNHIGHLIGHT);
            const int left = (145 - displayW) / 2, top = (145 - displayH) / 2;
            for (HWND thumbnail : {d.original, d.applied}) {
                Pixels p = ClientPixels(thumbnail);
                ASSERT_EQ(p.width, 145);
                ASSERT_EQ(p.height, 145);
                EXPECT_EQ(p.At(0, 0), highlight);
                EXPECT_EQ(p.At(1, 140), highlight);
                EXPECT_EQ(p.At(144, 144), shadow);
                EXPECT_EQ(p.At(143, 3), shadow);
                EXPECT_EQ(p.At(10, 10), RGB(192, 192, 192));
                EXPECT_EQ(p.At(left - 2, top - 2), shadow);
                EXPECT_EQ(p.At(left - 1, top + displayH), shadow);
                EXPECT_EQ(p.At(left + displayW + 1, top + displayH + 1), highlight);
                EXPECT_EQ(p.At(left + displayW, top), highlight);
                for (int y : {0, displayH / 2, displayH - 1})
                    for (int x : {0, displayW / 3, displayW - 1}) {
                        int px = static_cast<int>(static_cast<int>(x * 2.0) * scale);
                        int py = static_cast<int>(static_cast<int>(y * 2.0) * scale);
                        COLORREF expected =
                            c.bits == 8 ? GreyPixel(page, px, py) : PagePixel(page, px, py);
                        EXPECT_EQ(p.At(left + x, top + y), expected) << x << ", " << y;
                    }
            }
        });
    }
}

TEST_F(CorrectionDialog, PreviewOnePixelWideHasNoDisplayPicture) {
    // Halving a preview 1 pixel wide leaves no width: the thumbnails show
    // only their raised frame, and a preview run still works on the preview.
    Open(Page(1, 100), [](const DialogWindows& d) {
        for (HWND thumbnail : {d.original, d.applied}) {
            const DibImage* preview = SlotImage(thumbnail, 0);
            const DibImage* display = SlotImage(thumbnail, static_cast<int>(sizeof(LONG_PTR)));
            ASSERT_NE(preview, nullptr);
            EXPECT_EQ(preview->Width(), 1);
            EXPECT_EQ(preview->Height(), 100);
            EXPECT_TRUE(display == nullptr || display->Header() == nullptr);
            Pixels p = ClientPixels(thumbnail);
            EXPECT_EQ(p.At(0, 0), GetSysColor(COLOR_BTNHIGHLIGHT));
            for (int y = 2; y < 143; ++y)
                for (int x = 2; x < 143; ++x)
                    ASSERT_EQ(p.At(x, y), RGB(192, 192, 192)) << x << ", " << y;
        }
        SelectItem(d.stock, 0);
        Click(d, 1002);
        EXPECT_EQ(ItemIds(d.selected), std::vector<int>({101}));
    });
}

TEST_F(CorrectionDialog, AddAndRemoveMoveItemsToTheEndOfTheOtherList) {
    Open(Page(400, 300), [](const DialogWindows& d) {
        // Deskew, then Auto Density: the selected list keeps that order.
        SelectItem(d.stock, 2);
        Click(d, 1002);
        EXPECT_EQ(ItemTexts(d.selected), std::vector<std::string>({"Deskew"}));
        EXPECT_EQ(ItemTexts(d.stock),
                  std::vector<std::string>({"Auto Density", "Crop", "Descreen"}));
        EXPECT_EQ(SendMessageA(d.stock, LB_GETCURSEL, 0, 0), 0);
        Click(d, 1002);
        EXPECT_EQ(ItemIds(d.selected), std::vector<int>({103, 101}));
        EXPECT_EQ(ItemIds(d.stock), std::vector<int>({102, 104}));

        // Nothing selected, or a list notification other than a double
        // click: nothing moves.
        SelectItem(d.stock, -1);
        Click(d, 1002);
        SelectItem(d.stock, 0);
        SendMessageA(d.dialog, WM_COMMAND, MAKEWPARAM(1004, LBN_SELCHANGE),
                     reinterpret_cast<LPARAM>(d.stock));
        SelectItem(d.selected, -1);
        Click(d, 1003);
        EXPECT_EQ(ItemIds(d.selected), std::vector<int>({103, 101}));
        EXPECT_EQ(ItemIds(d.stock), std::vector<int>({102, 104}));

        // Removed Auto Density goes to the end of the stock list.
        SelectItem(d.selected, 1);
        Click(d, 1003);
        EXPECT_EQ(ItemTexts(d.stock),
                  std::vector<std::string>({"Crop", "Descreen", "Auto Density"}));
        EXPECT_EQ(ItemIds(d.stock), std::vector<int>({102, 104, 101}));
        EXPECT_EQ(ItemIds(d.selected), std::vector<int>({103}));
        EXPECT_EQ(SendMessageA(d.selected, LB_GETCURSEL, 0, 0), 0);
        Click(d, 1003);
        EXPECT_EQ(ItemIds(d.selected), std::vector<int>());
        EXPECT_EQ(ItemTexts(d.stock),
                  std::vector<std::string>({"Crop", "Descreen", "Auto Density", "Deskew"}));
        // The items keep their table entries wherever they go.
        for (LRESULT i = 0; i < 4; ++i) {
            const OperationRecord* entry = reinterpret_cast<const OperationRecord*>(
                SendMessageA(d.stock, LB_GETITEMDATA, static_cast<WPARAM>(i), 0));
            EXPECT_EQ(entry->iconId, entry->operationId);
        }
    });
}

TEST_F(CorrectionDialog, PreviewTogglesOnClicksOnly) {
    Open(Page(400, 300), [](const DialogWindows& d) {
        auto ticked = [&] { return SendMessageA(d.preview, BM_GETCHECK, 0, 0); };
        EXPECT_EQ(ticked(), BST_CHECKED);
        Click(d, 1001);
        EXPECT_EQ(ticked(), BST_UNCHECKED);
        Click(d, 1001, BN_DOUBLECLICKED);
        Click(d, 1001, BN_SETFOCUS);
        EXPECT_EQ(ticked(), BST_UNCHECKED);
        Click(d, 1001);
        EXPECT_EQ(ticked(), BST_CHECKED);

        // A real click on the box: the dialog toggles it while the button
        // handles the release, so the hover work of that same release shows
        // the help text of the new state.
        PointerMessage(d.preview, WM_MOUSEMOVE, 5, 5);
        EXPECT_EQ(WindowText(d.help), kHelpPreviewOn);
        PointerMessage(d.preview, WM_LBUTTONDOWN, 5, 5, MK_LBUTTON);
        PointerMessage(d.preview, WM_LBUTTONUP, 5, 5);
        EXPECT_EQ(ticked(), BST_UNCHECKED);
        EXPECT_EQ(WindowText(d.help), kHelpPreviewOff);
        EXPECT_EQ(CaptureWindow(), d.preview);
        PointerMessage(d.preview, WM_MOUSEMOVE, -3, 5);
        EXPECT_EQ(WindowText(d.help), "");
        EXPECT_EQ(CaptureWindow(), nullptr);
    });
}

TEST_F(CorrectionDialog, HoverShowsEachWindowsHelpAndLeavingClearsIt) {
    Open(Page(400, 300), [](const DialogWindows& d) {
        // List items by row, from the list's top item.
        for (int row = 0; row < 4; ++row) {
            EXPECT_EQ(HelpAfterMove(d.stock, 20, row * kItemHeight + 3), kHelp[row]) << row;
            EXPECT_EQ(HelpAfterMove(d.stock, 60, row * kItemHeight + 35), kHelp[row]) << row;
            EXPECT_EQ(CaptureWindow(), d.stock);
        }
        RECT client;
        GetClientRect(d.stock, &client);
        EXPECT_EQ(HelpAfterMove(d.stock, 20, client.bottom + 2), "");
        EXPECT_EQ(CaptureWindow(), nullptr);

        // One item in the selected list: the row below it has no help.
        SelectItem(d.stock, 1);
        Click(d, 1002);
        EXPECT_EQ(HelpAfterMove(d.selected, 20, 10), kHelp[1]);
        EXPECT_EQ(HelpAfterMove(d.selected, 20, kItemHeight + 10), "");
        EXPECT_EQ(CaptureWindow(), d.selected);
        EXPECT_EQ(HelpAfterMove(d.selected, -1, 10), "");
        EXPECT_EQ(CaptureWindow(), nullptr);

        const struct {
            HWND window;
            const char* text;
        } buttons[] = {
            {d.ok, kHelpOk},          {d.cancel, kHelpCancel}, {d.preview, kHelpPreviewOn},
            {d.add, kHelpAdd},        {d.remove, kHelpRemove}, {d.original, kHelpOriginal},
            {d.applied, kHelpApplied}};
        for (const auto& b : buttons) {
            EXPECT_EQ(HelpAfterMove(b.window, 4, 4), b.text);
            EXPECT_EQ(CaptureWindow(), b.window);
            EXPECT_EQ(HelpAfterMove(b.window, 4, -4), "");
            EXPECT_EQ(CaptureWindow(), nullptr);
        }
        Click(d, 1001);
        EXPECT_EQ(HelpAfterMove(d.preview, 4, 4), kHelpPreviewOff);

        // Straight from one thumbnail onto the other: the first sees the
        // pointer leave, clears the help line and gives the capture up.
        EXPECT_EQ(HelpAfterMove(d.original, 140, 70), kHelpOriginal);
        EXPECT_EQ(HelpAfterMove(d.original, 150, 70), "");
        EXPECT_EQ(HelpAfterMove(d.applied, 2, 70), kHelpApplied);
        EXPECT_EQ(HelpAfterMove(d.applied, -2, 70), "");

        // A button being pressed keeps the capture while the pointer is off
        // it, and releases it with the mouse button; a release off the button
        // is no click.
        PointerMessage(d.add, WM_MOUSEMOVE, 5, 5);
        PointerMessage(d.add, WM_LBUTTONDOWN, 5, 5, MK_LBUTTON);
        PointerMessage(d.add, WM_MOUSEMOVE, 5, -20, MK_LBUTTON);
        EXPECT_EQ(WindowText(d.help), "");
        EXPECT_EQ(CaptureWindow(), d.add);
        SelectItem(d.stock, 0);
        PointerMessage(d.add, WM_LBUTTONUP, 5, -20);
        EXPECT_EQ(CaptureWindow(), nullptr);
        EXPECT_EQ(SendMessageA(d.selected, LB_GETCOUNT, 0, 0), 1);
    });
}

// Waits up to 10 s for the help line to show text and keep it for 100 ms;
// what it shows. A loaded machine may take seconds to deliver a pointer
// move, and under Wine the X server's report of an earlier move of the
// pointer may come after the move that followed it.
std::string WaitForHelp(const DialogWindows& d, const std::string& text) {
    int held = 0;
    for (int i = 0; i < 500 && held < 5; ++i) {
        held = WindowText(d.help) == text ? held + 1 : 0;
        Sleep(20);
    }
    return WindowText(d.help);
}

// Moves the pointer itself to (x, y) of the screen in two steps, so that the
// window system delivers a move there, and one that comes last.
void MovePointerToScreen(int x, int y) {
    SetCursorPos(x - 1, y);
    Sleep(50);
    SetCursorPos(x, y);
}

// Moves the pointer to (x, y) of the window's client area.
void MovePointerTo(HWND window, int x, int y) {
    POINT p = {x, y};
    ClientToScreen(window, &p);
    MovePointerToScreen(p.x + 1, p.y);
}

// The pointer into the screen's far corner, away from the dialog.
void PointerAway() {
    MovePointerToScreen(GetSystemMetrics(SM_CXSCREEN) - 1, GetSystemMetrics(SM_CYSCREEN) - 1);
}

TEST_F(CorrectionDialog, RealPointerMovesShowAndClearTheHelpLine) {
    // Moves of the pointer itself, delivered by the window system.
    Open(Page(400, 300), [](const DialogWindows& d) {
        MovePointerTo(d.add, 10, 10);
        EXPECT_EQ(WaitForHelp(d, kHelpAdd), kHelpAdd);
        MovePointerTo(d.stock, 10, kItemHeight + 10);
        EXPECT_EQ(WaitForHelp(d, kHelp[1]), kHelp[1]);
        MovePointerTo(d.applied, 70, 70);
        EXPECT_EQ(WaitForHelp(d, kHelpApplied), kHelpApplied);
        // Onto the dialog's own background, between OK and Cancel.
        RECT ok = RectInParent(d.ok);
        MovePointerTo(d.dialog, ok.left + 4, ok.bottom + (ok.bottom - ok.top) / 4);
        EXPECT_EQ(WaitForHelp(d, ""), "");
        EXPECT_EQ(CaptureWindow(), nullptr);
    });
    PointerAway();
}

TEST_F(CorrectionDialog, HelpLineClearsWhenThePointerLeavesTheDialog) {
    // Straight off the dialog, where no window of it sees a move outside,
    // and after a real click, which takes the capture from the hover help.
    // A host as wide as the screen: the dialog, centred over it, leaves its
    // left end free.
    HostPlace place(0, 0, GetSystemMetrics(SM_CXSCREEN), 120);
    Open(Page(400, 300), [](const DialogWindows& d) {
        POINT hostPoint = {5, 60};
        RECT frame;
        GetWindowRect(d.dialog, &frame);
        ASSERT_FALSE(PtInRect(&frame, hostPoint));
        ASSERT_EQ(WindowFromPoint(hostPoint), host.window);
        const struct {
            HWND window;
            int x, y;
            const char* text;
            bool click;
        } cases[] = {
            {d.add, 10, 10, kHelpAdd, false},         {d.stock, 10, 10, kHelp[0], false},
            {d.applied, 70, 70, kHelpApplied, false}, {d.preview, 10, 10, kHelpPreviewOff, true},
            {d.remove, 10, 10, kHelpRemove, true},
        };
        for (bool ontoHost : {false, true})
            for (const auto& c : cases) {
                SCOPED_TRACE(std::string(c.text) + (ontoHost ? ", onto the host" : ", away"));
                MovePointerTo(c.window, c.x, c.y);
                if (c.click) {
                    INPUT press[2] = {};
                    press[0].type = press[1].type = INPUT_MOUSE;
                    press[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
                    press[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
                    SendInput(2, press, sizeof(INPUT));
                    Sleep(100);
                }
                if (c.window == d.preview)
                    EXPECT_EQ(WaitForHelp(d, ontoHost ? kHelpPreviewOn : kHelpPreviewOff),
                              ontoHost ? kHelpPreviewOn : kHelpPreviewOff);
                else
                    EXPECT_EQ(WaitForHelp(d, c.text), c.text);
                if (ontoHost)
                    MovePointerToScreen(hostPoint.x, hostPoint.y);
                else
                    PointerAway();
                EXPECT_EQ(WaitForHelp(d, ""), "");
            }
        EXPECT_TRUE(IsWindow(d.dialog));
    });

    // Closed by the keyboard while the pointer rests on a thumbnail: its
    // capture flag stays set, so in the next dialog the thumbnails take no
    // capture and see no move outside them.
    Open(Page(400, 300), [](const DialogWindows& d) {
        MovePointerTo(d.original, 70, 70);
        EXPECT_EQ(WaitForHelp(d, kHelpOriginal), kHelpOriginal);
        PressKey(VK_ESCAPE);
        EXPECT_TRUE(WaitUntil([&] { return !IsWindow(d.dialog); }));
    });
    Open(Page(400, 300), [](const DialogWindows& d) {
        for (HWND thumbnail : {d.original, d.applied}) {
            MovePointerTo(thumbnail, 70, 70);
            const char* text = thumbnail == d.original ? kHelpOriginal : kHelpApplied;
            EXPECT_EQ(WaitForHelp(d, text), text);
            // Leaving the first thumbnail heals the flag: the second captures.
            EXPECT_EQ(CaptureWindow(), thumbnail == d.original ? nullptr : thumbnail);
            RECT ok = RectInParent(d.ok);
            MovePointerTo(d.dialog, ok.left + 4, ok.bottom + (ok.bottom - ok.top) / 4);
            EXPECT_EQ(WaitForHelp(d, ""), "");
        }
    });
    PointerAway();
}

TEST_F(CorrectionDialog, CaptureFlagsLeftByAClosedDialog) {
    // Closed by the keyboard while the pointer rests on a list and then on a
    // thumbnail: their flags stay set into the next dialog.
    for (bool thumbnail : {false, true}) {
        Open(Page(300, 200), [&](const DialogWindows& d) {
            HWND rest = thumbnail ? d.original : d.stock;
            PointerMessage(rest, WM_MOUSEMOVE, 10, 10);
            EXPECT_EQ(CaptureWindow(), rest);
            Click(d, IDCANCEL);
        });
    }
    Open(Page(300, 200), [](const DialogWindows& d) {
        // A list takes the capture anyway, as another window holds it.
        EXPECT_EQ(HelpAfterMove(d.stock, 10, 10), kHelp[0]);
        EXPECT_EQ(CaptureWindow(), d.stock);
        EXPECT_EQ(HelpAfterMove(d.stock, 10, -10), "");
        // A thumbnail does not, but still names itself; the first move it
        // sees outside clears its flag, and it captures again after that.
        EXPECT_EQ(HelpAfterMove(d.applied, 10, 10), kHelpApplied);
        EXPECT_EQ(CaptureWindow(), nullptr);
        EXPECT_EQ(HelpAfterMove(d.applied, 10, 150), "");
        EXPECT_EQ(HelpAfterMove(d.applied, 10, 10), kHelpApplied);
        EXPECT_EQ(CaptureWindow(), d.applied);
        EXPECT_EQ(HelpAfterMove(d.applied, 10, 150), "");
        EXPECT_EQ(CaptureWindow(), nullptr);
    });
}

TEST_F(CorrectionDialog, StatusLineDrawsItsSunkenBox) {
    Open(Page(400, 300), [](const DialogWindows& d) {
        RECT client;
        GetClientRect(d.help, &client);
        int ch = client.bottom, cw = client.right;
        // The help line's font: a third of its height, as it makes it.
        HFONT font = CreateFontA(static_cast<int>(-ch * (1.0 / 3.0)), 0, 0, 0, FW_NORMAL, FALSE,
                                 FALSE, FALSE, DEFAULT_CHARSET, 0, 0, 0, VARIABLE_PITCH | FF_SWISS,
                                 "MS Sans Serif");
        HDC dc = GetDC(d.help);
        HGDIOBJ previous = SelectObject(dc, font);
        TEXTMETRICA tm = {};
        GetTextMetricsA(dc, &tm);
        SelectObject(dc, previous);
        ReleaseDC(d.help, dc);
        DeleteObject(font);
        int a = tm.tmAveCharWidth;
        int fh = static_cast<int>(ch * 0.6666666666666666), fy = (ch - fh) / 2, fw = cw - 2 * a;

        Pixels p = ClientPixels(d.help);
        const COLORREF shadow = GetSysColor(COLOR_BTNSHADOW);
        const COLORREF highlight = GetSysColor(COLOR_BTNHIGHLIGHT);
        EXPECT_EQ(p.At(a, fy), shadow);
        EXPECT_EQ(p.At(a, fy + fh - 1), shadow);
        EXPECT_EQ(p.At(a + fw - 1, fy), shadow);
        EXPECT_EQ(p.At(a + 1, fy + fh - 1), highlight);
        EXPECT_EQ(p.At(a + fw - 1, fy + fh - 2), highlight);
        EXPECT_EQ(p.At(a - 1, fy), RGB(192, 192, 192));
        EXPECT_EQ(p.At(a + 5, fy + fh / 2), RGB(192, 192, 192));

        // Text appears inside the box; the empty text draws only the box.
        HelpAfterMove(d.ok, 3, 3);
        Pixels withText = ClientPixels(d.help);
        EXPECT_FALSE(withText == p);
        HelpAfterMove(d.ok, 3, -3);
        EXPECT_TRUE(ClientPixels(d.help) == p);
    });
}

TEST_F(CorrectionDialog, AppliedImageShowsThePreviewRunAndReturnsWhenPreviewIsUnticked) {
    // Needs an operation that changes the page: Auto Density on a page of low
    // contrast, which it stretches.
    HGLOBAL page = Page(300, 200, LowContrast);
    HGLOBAL stretched = SilentRun(page, {101});
    ASSERT_NE(stretched, nullptr);
    bool changes = DibPixels(stretched) != DibPixels(page);
    GlobalFree(stretched);
    ASSERT_TRUE(changes) << "Auto Density leaves the low-contrast page unchanged";

    Open(page, [](const DialogWindows& d) {
        Pixels original = ClientPixels(d.original);
        Pixels unprocessed = ClientPixels(d.applied);
        EXPECT_TRUE(unprocessed == original);
        SelectItem(d.stock, 0);
        Click(d, 1002); // Preview is ticked: the preview runs at once.
        Pixels processed = ClientPixels(d.applied);
        EXPECT_FALSE(processed == unprocessed);
        EXPECT_TRUE(ClientPixels(d.original) == original);
        Click(d, 1001); // unticked: the unprocessed picture again
        EXPECT_TRUE(ClientPixels(d.applied) == unprocessed);
        Click(d, 1001); // ticked again: the same processed picture
        EXPECT_TRUE(ClientPixels(d.applied) == processed);
        // Removing the only operation shows the unprocessed picture.
        SelectItem(d.selected, 0);
        Click(d, 1003);
        EXPECT_TRUE(ClientPixels(d.applied) == unprocessed);
    });
}

// The pattern squeezed into a quarter of the range: a dull page.
COLORREF DullPattern(int x, int y) {
    COLORREF c = Pattern(x, y);
    return RGB(96 + GetRValue(c) / 4, 96 + GetGValue(c) / 4, 96 + GetBValue(c) / 4);
}

// A 24-bit BMP file as SaveWindowBmp writes it, read back row by row from
// the top; empty when the file is no such picture.
Pixels ReadBmp(const char* path) {
    Pixels out;
    FILE* in = std::fopen(path, "rb");
    if (in == nullptr)
        return out;
    BITMAPFILEHEADER file = {};
    BITMAPINFOHEADER header = {};
    bool ok = std::fread(&file, sizeof file, 1, in) == 1 &&
              std::fread(&header, sizeof header, 1, in) == 1 && file.bfType == 0x4D42 &&
              header.biBitCount == 24 && header.biWidth > 0 && header.biHeight > 0;
    std::vector<BYTE> rows;
    size_t stride =
        ok ? (static_cast<size_t>(header.biWidth) * 3 + 3) & ~static_cast<size_t>(3) : 0;
    if (ok) {
        rows.resize(stride * static_cast<size_t>(header.biHeight));
        ok = std::fseek(in, static_cast<long>(file.bfOffBits), SEEK_SET) == 0 &&
             std::fread(rows.data(), rows.size(), 1, in) == 1;
    }
    std::fclose(in);
    if (!ok)
        return out;
    out.width = header.biWidth;
    out.height = header.biHeight;
    for (int y = 0; y < out.height; ++y) {
        const BYTE* row = rows.data() + stride * static_cast<size_t>(out.height - 1 - y);
        for (int x = 0; x < out.width; ++x)
            out.colours.push_back(RGB(row[3 * x + 2], row[3 * x + 1], row[3 * x]));
    }
    return out;
}

// Where the screenshot shows the picture of a control's client area: the
// first differing pixel, or success.
::testing::AssertionResult ShowsControl(const Pixels& shot, HWND dialog, HWND control,
                                        const Pixels& picture) {
    RECT frame;
    GetWindowRect(dialog, &frame);
    POINT origin = {0, 0};
    ClientToScreen(control, &origin);
    const int left = origin.x - frame.left, top = origin.y - frame.top;
    if (left < 0 || top < 0 || left + picture.width > shot.width ||
        top + picture.height > shot.height)
        return ::testing::AssertionFailure() << "the control lies outside the screenshot";
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x)
            if (shot.At(left + x, top + y) != picture.At(x, y))
                return ::testing::AssertionFailure()
                       << "differs at (" << x << ", " << y << ") of the control";
    return ::testing::AssertionSuccess();
}

// Colours that occur in a rectangle of a picture.
size_t DistinctColours(const Pixels& p, int left, int top, int width, int height) {
    std::vector<COLORREF> seen;
    for (int y = top; y < top + height; ++y)
        for (int x = left; x < left + width; ++x)
            seen.push_back(p.At(x, y));
    std::sort(seen.begin(), seen.end());
    return static_cast<size_t>(std::unique(seen.begin(), seen.end()) - seen.begin());
}

TEST_F(CorrectionDialog, ScreenshotOfTheOpenDialogWithAPreview) {
    // dialog.bmp at 96 dots per inch, dialog-DPI.bmp at any other resolution.
    const int dpi = ScreenDpi();
    const std::string shotName =
        dpi == 96 ? std::string("dialog.bmp") : "dialog-" + std::to_string(dpi) + ".bmp";
    Open(Page(1000, 500, DullPattern), [&](const DialogWindows& d) {
        SelectItem(d.stock, 2);
        Click(d, 1002);
        SelectItem(d.stock, 0);
        Click(d, 1002);
        PointerMessage(d.preview, WM_MOUSEMOVE, 5, 5);
        const std::vector<HWND> controls = {d.original, d.applied, d.ok,    d.cancel,   d.preview,
                                            d.add,      d.remove,  d.stock, d.selected, d.help};
        std::vector<Pixels> pictures;
        for (HWND control : controls)
            pictures.push_back(ClientPixels(control));
        // The window system may show the last paint a moment late: a few
        // tries until the saved picture holds what every control shows.
        Pixels shot;
        bool agrees = false;
        for (int attempt = 0; attempt < 10 && !agrees; ++attempt) {
            ASSERT_TRUE(SaveWindowBmp(d.dialog, shotName));
            shot = ReadBmp(shotName.c_str());
            agrees = shot.width > 0;
            for (size_t i = 0; i < controls.size() && agrees; ++i)
                agrees = ShowsControl(shot, d.dialog, controls[i], pictures[i]);
            if (!agrees)
                Sleep(50);
        }
        RECT frame;
        GetWindowRect(d.dialog, &frame);
        ASSERT_EQ(shot.width, frame.right - frame.left);
        ASSERT_EQ(shot.height, frame.bottom - frame.top);
        for (size_t i = 0; i < controls.size(); ++i)
            EXPECT_TRUE(ShowsControl(shot, d.dialog, controls[i], pictures[i])) << i;

        // What the controls show: the thumbnails a picture of many colours
        // (the page in its frame), every button a caption and each push
        // button its frame, each list its two items' icons and names and
        // nothing below them, and the help line the hovered button's text.
        for (size_t i : {0u, 1u}) {
            const Pixels& t = pictures[i];
            EXPECT_GT(DistinctColours(t, t.width / 4, t.height / 3, t.width / 2, t.height / 3),
                      100u)
                << i;
        }
        for (size_t i = 2; i <= 6; ++i) {
            const Pixels& b = pictures[i];
            EXPECT_GE(DistinctColours(b, 0, 0, b.width, b.height), 3u) << i;
            if (controls[i] != d.preview) {
                EXPECT_NE(b.At(0, 0), b.At(b.width / 2, b.height / 2)) << i;
            }
        }
        for (size_t i : {7u, 8u}) {
            const Pixels& list = pictures[i];
            ASSERT_GE(list.height, 3 * kItemHeight);
            for (int item = 0; item < 2; ++item)
                EXPECT_GT(DistinctColours(list, 0, item * kItemHeight, list.width, kItemHeight), 8u)
                    << i << " item " << item;
            EXPECT_EQ(DistinctColours(list, 0, 2 * kItemHeight, list.width,
                                      list.height - 2 * kItemHeight),
                      1u)
                << i;
        }
        EXPECT_EQ(WindowText(d.help), kHelpPreviewOn);
        EXPECT_GE(DistinctColours(pictures[9], 0, 0, pictures[9].width, pictures[9].height), 3u);
        PointerMessage(d.preview, WM_MOUSEMOVE, 5, -5);
    });
}

std::vector<std::string> progressNames;
std::vector<BOOL> dialogVisible;
void LUMIVO_CALL RecordProgress(uint32_t, uint32_t, uint32_t, const char* name) {
    progressNames.push_back(name);
    HWND dialog = FindWindowA("#32770", "Zephine");
    dialogVisible.push_back(dialog != nullptr && IsWindowVisible(dialog));
}

TEST_F(CorrectionDialog, OkSavesTheSelectionThenReturnsThePageProcessed) {
    HGLOBAL page = Page(640, 480);
    std::vector<BYTE> hostPixels = DibPixels(page);
    HGLOBAL expected = SilentRun(page, {102, 103});
    ASSERT_NE(expected, nullptr);

    progressNames.clear();
    dialogVisible.clear();
    HGLOBAL result = Open(
        page,
        [](const DialogWindows& d) {
            SelectItem(d.stock, 1);
            Click(d, 1002);
            SelectItem(d.stock, 1);
            Click(d, 1002);
            ASSERT_EQ(ItemTexts(d.selected), std::vector<std::string>({"Crop", "Deskew"}));
            Click(d, IDOK);
        },
        RecordProgress);
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(settings.path, LibrarySettingsPath());
    EXPECT_EQ(Saved("TotalOperations"), "2");
    EXPECT_EQ(Saved("Operation0"), "102");
    EXPECT_EQ(Saved("Operation1"), "103");
    EXPECT_EQ(Saved("Operation2"), "0");
    EXPECT_EQ(Saved("Operation3"), "0");
    // The working image with Crop and Deskew applied, as a silent run gives it.
    EXPECT_EQ(BlockBytes(result), BlockBytes(expected));
    EXPECT_EQ(DibPixels(page), hostPixels);
    // With a host callback the dialog hides while the operations run.
    std::vector<std::string> names;
    for (const std::string& name : progressNames)
        if (names.empty() || names.back() != name)
            names.push_back(name);
    EXPECT_EQ(names, std::vector<std::string>({"Crop", "Deskew"}));
    EXPECT_EQ(dialogVisible, std::vector<BOOL>(progressNames.size(), FALSE));
    GlobalFree(result);
    GlobalFree(expected);

    // An emptied selection is saved as such and the page comes back as it was.
    result = Open(page, [](const DialogWindows& d) {
        ASSERT_EQ(ItemIds(d.selected), std::vector<int>({102, 103}));
        Click(d, 1003);
        Click(d, 1003);
        Click(d, IDOK);
    });
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(Saved("TotalOperations"), "0");
    for (const char* key : {"Operation0", "Operation1", "Operation2", "Operation3"})
        EXPECT_EQ(Saved(key), "0") << key;
    EXPECT_EQ(DibPixels(result), DibPixels(page));
    GlobalFree(result);
}

TEST_F(CorrectionDialog, CancelReturnsNothingAndWritesNothing) {
    HGLOBAL page = Page(320, 240);
    std::vector<BYTE> hostPixels = DibPixels(page);
    HGLOBAL result = Open(page, [](const DialogWindows& d) {
        SelectItem(d.stock, 0);
        Click(d, 1002);
        Click(d, IDCANCEL);
    });
    EXPECT_EQ(result, nullptr);
    EXPECT_FALSE(SettingsExist());
    EXPECT_EQ(DibPixels(page), hostPixels);

    // Escape reaches Cancel through the dialog manager.
    result = Open(page, [](const DialogWindows& d) {
        PostMessageA(d.ok, WM_KEYDOWN, VK_ESCAPE, 0);
        for (int i = 0; i < 250 && IsWindow(d.dialog); ++i)
            Sleep(20);
        EXPECT_FALSE(IsWindow(d.dialog));
    });
    EXPECT_EQ(result, nullptr);
    EXPECT_FALSE(SettingsExist());
}

TEST_F(CorrectionDialog, OpensWithTheSavedSelectionAndEnterKeepsIt) {
    // Auto Density on a dull page changes it, so the opening preview shows.
    HGLOBAL page = Page(320, 240, LowContrast);
    HGLOBAL expected = SilentRun(page, {104, 101});
    ASSERT_NE(expected, nullptr);
    settings.Select({104, 101});
    HGLOBAL result = Open(page, [](const DialogWindows& d) {
        EXPECT_EQ(ItemTexts(d.selected), std::vector<std::string>({"Descreen", "Auto Density"}));
        EXPECT_EQ(ItemIds(d.stock), std::vector<int>({102, 103}));
        EXPECT_EQ(SendMessageA(d.stock, LB_GETCURSEL, 0, 0), 0);
        EXPECT_EQ(SendMessageA(d.selected, LB_GETCURSEL, 0, 0), 0);
        EXPECT_EQ(SendMessageA(d.preview, BM_GETCHECK, 0, 0), BST_CHECKED);
        EXPECT_EQ(FocusWindow(), d.ok);
        // Preview is ticked: "Applied Image" shows the selection's result.
        Pixels original = ClientPixels(d.original);
        EXPECT_TRUE(WaitUntil([&] { return !(ClientPixels(d.applied) == original); }));
        PressKey(VK_RETURN);
        EXPECT_TRUE(WaitUntil([&] { return !IsWindow(d.dialog); }));
    });
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(BlockBytes(result), BlockBytes(expected));
    EXPECT_EQ(Saved("TotalOperations"), "2");
    EXPECT_EQ(Saved("Operation0"), "104");
    EXPECT_EQ(Saved("Operation1"), "101");
    EXPECT_EQ(Saved("Operation2"), "0");
    EXPECT_EQ(Saved("Operation3"), "0");
    GlobalFree(result);
    GlobalFree(expected);
}

TEST_F(CorrectionDialog, OpensWithWhatASilentRunWouldReplayOfTheSavedSelection) {
    const struct {
        std::vector<int> saved; // empty: no settings file
        const char* total;      // a count written over the saved one, or null
        std::vector<int> selected, stock;
    } cases[] = {
        {{}, nullptr, {}, kStockIds},
        {{103, 101}, "0", {}, kStockIds},
        // Ids without a stock operation and repeats are left out; the
        // slots beyond the fourth are not replayed.
        {{102, 105, 102, 999}, nullptr, {102}, {101, 103, 104}},
        {{104, 103, 102, 101}, "5", {104, 103, 102, 101}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.selected.size());
        std::remove(settings.path.c_str());
        if (!c.saved.empty())
            settings.Select(c.saved);
        if (c.total != nullptr)
            settings.Set("TotalOperations", c.total);
        Open(Page(200, 150), [&](const DialogWindows& d) {
            EXPECT_EQ(ItemIds(d.selected), c.selected);
            EXPECT_EQ(ItemIds(d.stock), c.stock);
            EXPECT_EQ(SendMessageA(d.stock, LB_GETCURSEL, 0, 0), c.stock.empty() ? LB_ERR : 0);
            EXPECT_EQ(SendMessageA(d.selected, LB_GETCURSEL, 0, 0),
                      c.selected.empty() ? LB_ERR : 0);
        });
    }
}

TEST_F(CorrectionDialog, KeyboardReachesEveryControl) {
    Open(Page(320, 240), [](const DialogWindows& d) {
        // Tab follows the layout: the lists and the buttons between them,
        // then Preview, OK and Cancel, the two thumbnails, and round again.
        const std::vector<HWND> order = {d.stock, d.add,    d.remove,   d.selected, d.preview,
                                         d.ok,    d.cancel, d.original, d.applied};
        std::vector<HWND> visited = {d.stock};
        for (size_t i = 1; i <= order.size(); ++i)
            visited.push_back(GetNextDlgTabItem(d.dialog, visited.back(), FALSE));
        EXPECT_EQ(std::vector<HWND>(visited.begin(), visited.end() - 1), order);
        EXPECT_EQ(visited.back(), d.stock);
        EXPECT_EQ(FocusWindow(), d.ok);
        PressKey(VK_TAB);
        EXPECT_TRUE(WaitUntil([&] { return FocusWindow() == d.cancel; }));
        // On a thumbnail Space, and Enter too (not OK), open the detail
        // view; Escape closes it and the focus is back on the thumbnail.
        for (HWND thumbnail : {d.original, d.applied}) {
            PressKey(VK_TAB);
            EXPECT_TRUE(WaitUntil([&] { return FocusWindow() == thumbnail; }));
            PressKey(thumbnail == d.original ? VK_SPACE : VK_RETURN);
            EXPECT_TRUE(WaitUntil([] { return DetailWindow() != nullptr; }));
            EXPECT_TRUE(WaitUntil([] { return FocusWindow() == DetailWindow(); }));
            PressKey(VK_ESCAPE);
            EXPECT_TRUE(WaitUntil([] { return DetailWindow() == nullptr; }));
            EXPECT_TRUE(WaitUntil([&] { return FocusWindow() == thumbnail; }));
            EXPECT_TRUE(IsWindow(d.dialog));
        }
        PressKey(VK_TAB);
        EXPECT_TRUE(WaitUntil([&] { return FocusWindow() == d.stock; }));

        // One mnemonic on every button and list label, no letter twice.
        std::string letters;
        for (int id : {1, 2, 1001, 1002, 1003, 1009, 1010}) {
            std::string text = WindowText(d.Control(id));
            size_t amp = text.find('&');
            ASSERT_NE(amp, std::string::npos) << text;
            EXPECT_EQ(text.find('&', amp + 1), std::string::npos) << text;
            char letter =
                static_cast<char>(std::tolower(static_cast<unsigned char>(text[amp + 1])));
            EXPECT_EQ(letters.find(letter), std::string::npos) << text;
            letters += letter;
        }

        // Alt+S and Alt+V move into the lists; Enter there moves the selected
        // item, as Add and Remove do, and the focus stays in the list.
        PressAlt('s');
        EXPECT_TRUE(WaitUntil([&] { return FocusWindow() == d.selected; }));
        PressAlt('v');
        EXPECT_TRUE(WaitUntil([&] { return FocusWindow() == d.stock; }));
        PressKey(VK_RETURN);
        EXPECT_TRUE(WaitUntil([&] { return ItemIds(d.selected) == std::vector<int>({101}); }));
        EXPECT_EQ(FocusWindow(), d.stock);
        EXPECT_TRUE(IsWindow(d.dialog));
        PressAlt('a');
        EXPECT_TRUE(WaitUntil([&] { return ItemIds(d.selected) == std::vector<int>({101, 102}); }));
        PressAlt('s');
        EXPECT_TRUE(WaitUntil([&] { return FocusWindow() == d.selected; }));
        PressKey(VK_RETURN);
        EXPECT_TRUE(WaitUntil([&] { return ItemIds(d.selected) == std::vector<int>({102}); }));
        EXPECT_EQ(ItemIds(d.stock), std::vector<int>({103, 104, 101}));
        PressAlt('r');
        EXPECT_TRUE(WaitUntil([&] { return ItemIds(d.selected).empty(); }));
        PressAlt('p');
        EXPECT_TRUE(
            WaitUntil([&] { return SendMessageA(d.preview, BM_GETCHECK, 0, 0) == BST_UNCHECKED; }));

        // A double click moves the item under the pointer.
        const int y = kItemHeight + 10;
        PointerMessage(d.stock, WM_LBUTTONDOWN, 20, y, MK_LBUTTON);
        PointerMessage(d.stock, WM_LBUTTONUP, 20, y);
        PointerMessage(d.stock, WM_LBUTTONDBLCLK, 20, y, MK_LBUTTON);
        PointerMessage(d.stock, WM_LBUTTONUP, 20, y);
        EXPECT_EQ(ItemIds(d.selected), std::vector<int>({104}));
        PointerMessage(d.selected, WM_LBUTTONDOWN, 20, 10, MK_LBUTTON);
        PointerMessage(d.selected, WM_LBUTTONUP, 20, 10);
        PointerMessage(d.selected, WM_LBUTTONDBLCLK, 20, 10, MK_LBUTTON);
        PointerMessage(d.selected, WM_LBUTTONUP, 20, 10);
        EXPECT_EQ(ItemIds(d.selected), std::vector<int>());
        EXPECT_EQ(ItemIds(d.stock), std::vector<int>({103, 101, 102, 104}));

        PressAlt('c');
        EXPECT_TRUE(WaitUntil([&] { return !IsWindow(d.dialog); }));
    });
    EXPECT_FALSE(SettingsExist());
    HGLOBAL result = Open(Page(320, 240), [](const DialogWindows& d) {
        PressAlt('o');
        EXPECT_TRUE(WaitUntil([&] { return !IsWindow(d.dialog); }));
    });
    EXPECT_NE(result, nullptr);
    GlobalFree(result);
}

TEST_F(CorrectionDialog, IsModalToTheHostAndCentredOnIt) {
    // The host's window holds the host's name: the dialog is modal to it and
    // stands centred over it.
    {
        HostPlace place(150, 200, 600, 300);
        Open(Page(300, 200), [](const DialogWindows& d) {
            EXPECT_EQ(Owner(d), host.window);
            EXPECT_FALSE(IsWindowEnabled(host.window));
            RECT frame, owner;
            GetWindowRect(d.dialog, &frame);
            GetWindowRect(host.window, &owner);
            EXPECT_LE(std::abs((frame.left + frame.right) - (owner.left + owner.right)), 1);
            EXPECT_LE(std::abs((frame.top + frame.bottom) - (owner.top + owner.bottom)), 1);
        });
        EXPECT_TRUE(IsWindowEnabled(host.window));
    }
    // A host in the screen's corner: the dialog stays within the work area.
    HostPlace place(0, 0, 240, 120);
    Open(Page(300, 200), [](const DialogWindows& d) {
        RECT frame;
        GetWindowRect(d.dialog, &frame);
        RECT work = WorkArea(host.window);
        EXPECT_EQ(frame.left, work.left);
        EXPECT_EQ(frame.top, work.top);
        EXPECT_LE(frame.right, work.right);
        EXPECT_LE(frame.bottom, work.bottom);
    });
}

TEST_F(CorrectionDialog, IsNeverModalToAnotherProgram) {
    OtherProgram other("Norvane - another program");
    ASSERT_NE(other.window, nullptr) << "the other program did not come up";
    {
        // The host's title lacks the name, the other program's holds it: the
        // dialog is modal to the window the host called from.
        HostTitle title("Page Viewer - test host");
        SetForegroundWindow(host.window);
        SetActiveWindow(host.window);
        Open(Page(300, 200), [&](const DialogWindows& d) {
            EXPECT_EQ(Owner(d), host.window);
            EXPECT_FALSE(IsWindowEnabled(host.window));
            EXPECT_TRUE(IsWindowEnabled(other.window));
        });
        // No window of the host's is active: no owner, and centred on the
        // screen as before.
        ShowWindow(host.window, SW_HIDE);
        Open(Page(300, 200), [&](const DialogWindows& d) {
            EXPECT_EQ(Owner(d), nullptr);
            EXPECT_TRUE(IsWindowEnabled(other.window));
            RECT frame;
            GetWindowRect(d.dialog, &frame);
            int width = frame.right - frame.left, height = frame.bottom - frame.top;
            EXPECT_EQ(frame.left, (GetSystemMetrics(SM_CXSCREEN) - width) / 2);
            EXPECT_EQ(frame.top, (GetSystemMetrics(SM_CYSCREEN) - height) / 2);
        });
        ShowWindow(host.window, SW_SHOW);
    }
    // The host's window found by its name wins over the active window.
    HWND active = MakeHostWindow("Page Viewer - second window", 300, 300, 200, 100);
    SetActiveWindow(active);
    Open(Page(300, 200), [](const DialogWindows& d) { EXPECT_EQ(Owner(d), host.window); });
    DestroyWindow(active);
}

TEST_F(CorrectionDialog, FromAThreadWithoutWindowsIsModalToTheHostsForegroundWindow) {
    // The host's title lacks the name and the thread that calls has no
    // active window: the foreground window, which is the host's, owns the
    // dialog.
    HostTitle title("Page Viewer - test host");
    SetForegroundWindow(host.window);
    SetActiveWindow(host.window);
    ASSERT_EQ(GetForegroundWindow(), host.window);
    bool seen = false;
    HGLOBAL result = RunDialogOnNewThread(
        Page(300, 200),
        [](const DialogWindows& d) {
            EXPECT_EQ(Owner(d), host.window);
            EXPECT_TRUE(WaitUntil([] { return !IsWindowEnabled(host.window); }));
            Click(d, IDCANCEL);
        },
        &seen);
    EXPECT_TRUE(seen) << "the dialog did not open";
    EXPECT_EQ(result, nullptr);
    EXPECT_TRUE(IsWindowEnabled(host.window));
}

TEST_F(CorrectionDialog, AQuitMessageOrADestroyedOwnerEndsTheCallAsCancel) {
    HGLOBAL page = Page(320, 240);
    // WM_QUIT while the dialog is open: no page, the reason of a Cancel, and
    // the quit message waits in the host's queue again.
    HGLOBAL result = Open(page, [](const DialogWindows& d) {
        SelectItem(d.stock, 0);
        Click(d, 1002);
        PostThreadMessageA(host.thread, WM_QUIT, 7, 0);
        EXPECT_TRUE(WaitUntil([&] { return !IsWindow(d.dialog); }));
    });
    EXPECT_EQ(result, nullptr);
    EXPECT_EQ(lastError, static_cast<DWORD>(ERROR_CANCELLED));
    MSG quit = {};
    EXPECT_TRUE(PeekMessageA(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_EQ(quit.wParam, 7u);
    EXPECT_FALSE(SettingsExist());

    // The host closes the window the dialog is modal to, and may quit too.
    HostTitle title("Page Viewer - test host");
    for (bool quitToo : {false, true}) {
        SCOPED_TRACE(quitToo);
        HWND owner = MakeHostWindow("Norvane - a window of the host", 200, 200, 500, 300);
        result = Open(page, [&](const DialogWindows& d) {
            EXPECT_EQ(Owner(d), owner);
            PostMessageA(owner, WM_CLOSE, 0, 0);
            if (quitToo)
                PostThreadMessageA(host.thread, WM_QUIT, 3, 0);
            EXPECT_TRUE(WaitUntil([&] { return !IsWindow(d.dialog); }));
        });
        EXPECT_EQ(result, nullptr);
        EXPECT_EQ(lastError, static_cast<DWORD>(ERROR_CANCELLED));
        EXPECT_FALSE(IsWindow(owner));
        EXPECT_EQ(PeekMessageA(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE) != FALSE, quitToo);
        EXPECT_FALSE(SettingsExist());
    }
    // The next dialog opens as ever.
    result = Open(page, [](const DialogWindows& d) { Click(d, IDOK); });
    EXPECT_NE(result, nullptr);
    GlobalFree(result);
}

// The temporary swap files in the current directory.
int TemporaryFiles() {
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA("~plb*.tmp", &found);
    if (search == INVALID_HANDLE_VALUE)
        return 0;
    int count = 1;
    while (FindNextFileA(search, &found))
        ++count;
    FindClose(search);
    return count;
}

TEST_F(CorrectionDialog, CancelStopsALongOkRun) {
    // A page large enough that OK runs for a while; its progress shows on
    // the help line, and Cancel or Escape stop the run.
    HGLOBAL page = Page(9000, 9000, LowContrast);
    int filesBefore = TemporaryFiles();
    for (bool escape : {false, true}) {
        SCOPED_TRACE(escape ? "Escape" : "Cancel");
        HGLOBAL result = Open(page, [&](const DialogWindows& d) {
            Click(d, 1001); // no previews: only OK's run writes on the help line
            for (int item : {3, 2, 0}) {
                SelectItem(d.stock, item);
                Click(d, 1002);
            }
            ASSERT_EQ(ItemIds(d.selected), std::vector<int>({104, 103, 101}));
            PostMessageA(d.dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                         reinterpret_cast<LPARAM>(d.ok));
            EXPECT_TRUE(WaitUntil([&] { return WindowText(d.help) == "Descreen"; }));
            EXPECT_FALSE(IsWindowEnabled(d.ok));
            EXPECT_FALSE(IsWindowEnabled(d.stock));
            EXPECT_TRUE(IsWindowEnabled(d.cancel));
            EXPECT_EQ(FocusWindow(), d.cancel);
            // The bar of the running operation, in the selection colour. It
            // grows as the run goes on, so no two pictures of it need agree.
            const COLORREF bar = GetSysColor(COLOR_HIGHLIGHT);
            EXPECT_TRUE(WaitUntil([&] {
                Pixels p = CaptureClient(d.help);
                return std::find(p.colours.begin(), p.colours.end(), bar) != p.colours.end();
            }));
            if (escape)
                PressKey(VK_ESCAPE);
            else
                SendMessageA(d.cancel, BM_CLICK, 0, 0);
            EXPECT_TRUE(WaitUntil([&] { return !IsWindow(d.dialog); }));
        });
        EXPECT_EQ(result, nullptr);
        EXPECT_EQ(lastError, static_cast<DWORD>(ERROR_CANCELLED));
        EXPECT_FALSE(SettingsExist());
        EXPECT_EQ(TemporaryFiles(), filesBefore);
    }
    // OK run to its end on the same page still gives the page.
    HGLOBAL result = Open(Page(400, 300, LowContrast), [](const DialogWindows& d) {
        SelectItem(d.stock, 0);
        Click(d, 1002);
        Click(d, IDOK);
    });
    EXPECT_NE(result, nullptr);
    GlobalFree(result);
}

TEST_F(CorrectionDialog, PreviewShowsTheGeometryThatOkGives) {
    // A scan of a text page turned by 2 degrees with a 60-pixel surround,
    // dark or the white of the scanner's lid. The preview's after image is
    // OK's result reduced at the page's preview scale: the crop box and the
    // turn measured on the page itself, not on a reduction of it.
    const struct {
        const char* name;
        int surround;
        std::vector<int> ops;
    } cases[] = {
        {"dark surround, deskew then crop", 40, {103, 102}},
        {"white lid, deskew then crop", 232, {103, 102}},
        {"dark surround, crop then deskew", 40, {102, 103}},
        {"white lid, crop", 232, {102}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DibImage* image = MakePageImage(TextScanLayout(1200, 1600, 60, 1.5, 24, c.surround, 2.0));
        HGLOBAL page = image->DetachDib();
        delete image;
        pages.push_back(page);
        HGLOBAL expected = SilentRun(page, c.ops);
        ASSERT_NE(expected, nullptr);
        const BITMAPINFOHEADER* ok = static_cast<const BITMAPINFOHEADER*>(GlobalLock(expected));
        const double okWidth = ok->biWidth, okHeight = ok->biHeight;
        GlobalUnlock(expected);
        GlobalFree(expected);
        ASSERT_TRUE(okWidth != 1200 || okHeight != 1600) << "OK leaves the page as it was";
        // The page's preview scale, or the result's own when it grew past
        // the box.
        double scale = std::max({1200 / 200.0, 1600 / 200.0, okWidth / 200.0, okHeight / 200.0});
        Open(page, [&](const DialogWindows& d) {
            for (int id : c.ops) {
                std::vector<int> stock = ItemIds(d.stock);
                int index =
                    static_cast<int>(std::find(stock.begin(), stock.end(), id) - stock.begin());
                SelectItem(d.stock, index);
                Click(d, 1002); // Preview is ticked: the preview runs at once
            }
            ASSERT_EQ(ItemIds(d.selected), c.ops);
            const DibImage* before = SlotImage(d.original, 0);
            const DibImage* after = SlotImage(d.applied, 0);
            ASSERT_NE(before, nullptr);
            ASSERT_NE(after, nullptr);
            EXPECT_EQ(before->Width(), 150);
            EXPECT_EQ(before->Height(), 200);
            EXPECT_EQ(after->Width(), static_cast<int>(okWidth / scale));
            EXPECT_EQ(after->Height(), static_cast<int>(okHeight / scale));
            // The run's bar has gone from the help line with the run.
            Pixels help = ClientPixels(d.help);
            EXPECT_EQ(
                std::count(help.colours.begin(), help.colours.end(), GetSysColor(COLOR_HIGHLIGHT)),
                0);
        });
    }
}

// A packed DIB of 24 or 8 bits as colours, row by row from the top.
Pixels DibColours(HGLOBAL dib) {
    Pixels out;
    const BYTE* bytes = static_cast<const BYTE*>(GlobalLock(dib));
    const BITMAPINFOHEADER* header = reinterpret_cast<const BITMAPINFOHEADER*>(bytes);
    const RGBQUAD* colours = reinterpret_cast<const RGBQUAD*>(bytes + header->biSize);
    const int bits = header->biBitCount;
    const size_t stride = ((static_cast<size_t>(bits) * header->biWidth + 31u) / 32u) * 4u;
    const BYTE* rows = bytes + header->biSize + 4 * header->biClrUsed;
    out.width = header->biWidth;
    out.height = header->biHeight;
    for (int y = 0; y < out.height; ++y) {
        const BYTE* row = rows + static_cast<size_t>(out.height - 1 - y) * stride;
        for (int x = 0; x < out.width; ++x) {
            if (bits == 24) {
                out.colours.push_back(RGB(row[3 * x + 2], row[3 * x + 1], row[3 * x]));
            } else {
                const RGBQUAD& c = colours[row[x]];
                out.colours.push_back(RGB(c.rgbRed, c.rgbGreen, c.rgbBlue));
            }
        }
    }
    GlobalUnlock(dib);
    return out;
}

// Where the thumbnail shows its picture, in its client coordinates.
RECT PictureRect(HWND thumbnail) {
    const DibImage* display = SlotImage(thumbnail, static_cast<int>(sizeof(LONG_PTR)));
    RECT client;
    GetClientRect(thumbnail, &client);
    RECT picture = {0, 0, 0, 0};
    if (display == nullptr || display->Header() == nullptr)
        return picture;
    picture.left = (client.right - display->Width()) / 2;
    picture.top = (client.bottom - display->Height()) / 2;
    picture.right = picture.left + display->Width();
    picture.bottom = picture.top + display->Height();
    return picture;
}

// The image pixel a detail view centres on for picture pixel p of a picture
// of pictureSide pixels showing an image of side pixels: the middle of the
// image pixels that picture pixel stands for.
LONG SpotOf(LONG p, LONG pictureSide, LONG side) {
    return static_cast<LONG>((2LL * p + 1) * side / (2LL * pictureSide));
}

// The first column (or row) of a section of extent pixels centred on spot,
// kept inside the image of side pixels.
LONG SectionStart(LONG spot, LONG extent, LONG side) {
    extent = std::min(extent, side);
    return std::max<LONG>(0, std::min(spot - extent / 2, side - extent));
}

// Whether a detail pane shows image at full size around spot: the section as
// large as the pane (or the image), centred in the pane.
::testing::AssertionResult ShowsSection(const Pixels& pane, const Pixels& image, POINT spot) {
    const LONG width = std::min<LONG>(pane.width, image.width);
    const LONG height = std::min<LONG>(pane.height, image.height);
    const LONG x0 = SectionStart(spot.x, width, image.width);
    const LONG y0 = SectionStart(spot.y, height, image.height);
    const LONG left = (pane.width - width) / 2, top = (pane.height - height) / 2;
    if (width <= 0 || height <= 0)
        return ::testing::AssertionFailure() << "an empty pane";
    for (LONG y = 0; y < height; ++y)
        for (LONG x = 0; x < width; ++x)
            if (pane.At(left + x, top + y) != image.At(x0 + x, y0 + y))
                return ::testing::AssertionFailure()
                       << "differs at (" << x << ", " << y << ") of the section at (" << x0 << ", "
                       << y0 << ")";
    return ::testing::AssertionSuccess();
}

// A click (button down and up) at (x, y) of a window's client area.
void ClickAt(HWND window, int x, int y) {
    PointerMessage(window, WM_LBUTTONDOWN, x, y, MK_LBUTTON);
    PointerMessage(window, WM_LBUTTONUP, x, y);
}

// The mark drawn into the pages of the detail view's test: a red square of
// 11 pixels, a feature the page has nowhere else.
constexpr int kMarkHalf = 5;

bool IsMark(COLORREF c) {
    return GetRValue(c) >= 200 && GetGValue(c) <= 90 && GetBValue(c) <= 90;
}

// The centre of the mark's pixels; false when none shows.
bool MarkCentre(const Pixels& p, double& x, double& y) {
    double sx = 0, sy = 0, n = 0;
    for (int row = 0; row < p.height; ++row)
        for (int column = 0; column < p.width; ++column)
            if (IsMark(p.At(column, row))) {
                sx += column;
                sy += row;
                n += 1;
            }
    if (n < 9)
        return false;
    x = sx / n;
    y = sy / n;
    return true;
}

// A width x height page that holds paper at (left, top) on a dark surround,
// with the mark centred at mark (in the page's coordinates).
HGLOBAL MarkedPage(const Pixels& paper, int width, int height, int left, int top, POINT mark) {
    return MakePage(width, height, [&](int x, int y) {
        if (std::abs(x - mark.x) <= kMarkHalf && std::abs(y - mark.y) <= kMarkHalf)
            return RGB(230, 20, 20);
        const int px = x - left, py = y - top;
        if (px < 0 || py < 0 || px >= paper.width || py >= paper.height)
            return RGB(48, 48, 48);
        return paper.At(px, py);
    });
}

// The pixels of a generated page.
Pixels LayoutColours(const PageLayout& layout) {
    DibImage* image = MakePageImage(layout);
    HGLOBAL dib = image->DetachDib();
    delete image;
    Pixels colours = DibColours(dib);
    GlobalFree(dib);
    return colours;
}

TEST_F(CorrectionDialog, DetailViewShowsTheClickedSpotAtFullSizeBeforeAndAfter) {
    // A click in a thumbnail's picture opens the detail view at that spot:
    // the page on the left, what OK gives on the right, each at one image
    // pixel per screen pixel. The spot is taken in the clicked thumbnail's
    // image; the other pane shows the same place of the page, through the
    // cuts and turns of the preview run: a mark of the page clicked lies at
    // the same place in both panes, whatever Crop cut on each side and
    // however Deskew turned the page.
    const POINT mark = {700, 900};
    HGLOBAL text = MarkedPage(LayoutColours(TextScanLayout(1200, 1600, 60, 3.0, 24, 40, 2.0)), 1200,
                              1600, 0, 0, mark);
    pages.push_back(text);
    // Paper of 1000 x 1400 with 300 pixels of surround on its left, 100 on
    // its right, 60 over it and 100 under it.
    HGLOBAL offCentre = MarkedPage(LayoutColours(TextScanLayout(1000, 1400, 0, 3.0, 24, 40, 0.0)),
                                   1400, 1560, 300, 60, {800, 760});
    pages.push_back(offCentre);
    DibImage* little = MakePageImage(TextScanLayout(360, 300, 30, 1.0, 24, 40, 0.0));
    HGLOBAL small = little->DetachDib();
    delete little;
    pages.push_back(small);
    const struct {
        const char* name;
        HGLOBAL page;
        std::vector<int> ops;
        bool clickApplied;
        double fx, fy; // where in the picture, as fractions of its size
        bool marked;   // at the page's mark instead
    } cases[] = {
        {"auto density, original", Page(1600, 1200, DullPattern), {101}, false, 0.3, 0.4, false},
        {"auto density, applied, near the corner",
         Page(1600, 1200, DullPattern),
         {101},
         true,
         0.97,
         0.98,
         false},
        {"text scan, deskew then crop, applied", text, {103, 102}, true, 0, 0, true},
        {"text scan, deskew, original", text, {103}, false, 0, 0, true},
        {"paper off centre, crop, original", offCentre, {102}, false, 0, 0, true},
        {"paper off centre, crop, applied", offCentre, {102}, true, 0, 0, true},
        // Smaller than the panes would be: they are as large as the page,
        // and the cropped result stands in the middle of its pane.
        {"small page, crop, original", small, {102}, false, 0.5, 0.5, false},
    };
    const int dpi = ScreenDpi();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Pixels page = DibColours(c.page);
        HGLOBAL silent = SilentRun(c.page, c.ops);
        ASSERT_NE(silent, nullptr);
        const Pixels expected = DibColours(silent);
        GlobalFree(silent);
        Pixels beforePane, afterPane;
        POINT beforeSpot = {0, 0}, afterSpot = {0, 0};
        HGLOBAL result = Open(c.page, [&](const DialogWindows& d) {
            for (int id : c.ops) {
                std::vector<int> stock = ItemIds(d.stock);
                SelectItem(d.stock, static_cast<int>(std::find(stock.begin(), stock.end(), id) -
                                                     stock.begin()));
                Click(d, 1002); // Preview is ticked: the preview runs at once
            }
            HWND thumbnail = c.clickApplied ? d.applied : d.original;
            RECT picture = PictureRect(thumbnail);
            const LONG pw = picture.right - picture.left, ph = picture.bottom - picture.top;
            ASSERT_GT(pw, 0);
            const Pixels& clicked = c.clickApplied ? expected : page;
            const Pixels& other = c.clickApplied ? page : expected;
            double markX = c.fx * clicked.width, markY = c.fy * clicked.height;
            if (c.marked) {
                ASSERT_TRUE(MarkCentre(clicked, markX, markY)) << "the run lost the mark";
            }
            const LONG px = static_cast<LONG>(markX * pw / clicked.width),
                       py = static_cast<LONG>(markY * ph / clicked.height);
            // Beside the picture a click opens nothing.
            ClickAt(thumbnail, picture.left - 3, picture.top - 3);
            EXPECT_EQ(DetailWindow(), nullptr);

            ClickAt(thumbnail, picture.left + px, picture.top + py);
            ASSERT_TRUE(WaitUntil([] { return DetailWindow() != nullptr; }));
            HWND detail = DetailWindow();
            EXPECT_EQ(GetWindow(detail, GW_OWNER), d.dialog);
            EXPECT_TRUE(WaitUntil([&] { return FocusWindow() == detail; }));
            HWND before = GetDlgItem(detail, 1011), after = GetDlgItem(detail, 1012);
            ASSERT_NE(before, nullptr);
            ASSERT_NE(after, nullptr);
            POINT spot = {SpotOf(px, pw, clicked.width), SpotOf(py, ph, clicked.height)};
            // Unmarked: the same spot in an image of the page's size, or a
            // page smaller than the panes, shown whole.
            POINT moved = {std::max(0L, std::min(spot.x + (other.width - clicked.width) / 2,
                                                 static_cast<LONG>(other.width - 1))),
                           std::max(0L, std::min(spot.y + (other.height - clicked.height) / 2,
                                                 static_cast<LONG>(other.height - 1)))};
            if (c.marked) {
                // The mark lies as far from the centre of the other pane as
                // from the centre of the clicked one (within the click's
                // half picture pixel of it), to a pixel or two.
                HWND clickedPane = c.clickApplied ? after : before;
                HWND otherPane = c.clickApplied ? before : after;
                Pixels clickedShown, otherShown;
                ASSERT_TRUE(WaitUntil([&] {
                    clickedShown = CaptureClient(clickedPane);
                    return static_cast<bool>(ShowsSection(clickedShown, clicked, spot));
                }));
                double cx = 0, cy = 0, ox = 0, oy = 0;
                ASSERT_TRUE(MarkCentre(clickedShown, cx, cy));
                EXPECT_NEAR(cx, clickedShown.width / 2, 1.0 + clicked.width / (2.0 * pw));
                EXPECT_NEAR(cy, clickedShown.height / 2, 1.0 + clicked.height / (2.0 * ph));
                ASSERT_TRUE(WaitUntil([&] {
                    otherShown = CaptureClient(otherPane);
                    return MarkCentre(otherShown, ox, oy);
                })) << "the other pane does not show the mark";
                EXPECT_NEAR(ox, cx, 2.0);
                EXPECT_NEAR(oy, cy, 2.0);
                // The other pane's spot, found where its section lies in
                // the other image: a section of the pane's size there.
                double imageX = 0, imageY = 0;
                ASSERT_TRUE(MarkCentre(other, imageX, imageY));
                const LONG x0 = static_cast<LONG>(std::lround(imageX - ox)),
                           y0 = static_cast<LONG>(std::lround(imageY - oy));
                bool found = false;
                for (LONG dy = -2; dy <= 2 && !found; ++dy)
                    for (LONG dx = -2; dx <= 2 && !found; ++dx) {
                        const POINT candidate = {x0 + dx + otherShown.width / 2,
                                                 y0 + dy + otherShown.height / 2};
                        if (ShowsSection(otherShown, other, candidate)) {
                            moved = candidate;
                            found = true;
                        }
                    }
                EXPECT_TRUE(found) << "the other pane shows no section of its image at the mark";
            }
            beforeSpot = c.clickApplied ? moved : spot;
            afterSpot = c.clickApplied ? spot : moved;
            // The panes as they show once painted (the X server may show a
            // paint a moment late).
            EXPECT_TRUE(WaitUntil([&] {
                beforePane = CaptureClient(before);
                return static_cast<bool>(ShowsSection(beforePane, page, beforeSpot));
            })) << ShowsSection(beforePane, page, beforeSpot).message();
            EXPECT_TRUE(WaitUntil([&] {
                afterPane = CaptureClient(after);
                return static_cast<bool>(ShowsSection(afterPane, expected, afterSpot));
            })) << ShowsSection(afterPane, expected, afterSpot).message();
            // Two equal panes, on the test's 1024 x 768 screen large enough
            // for several lines of 10-point text of a 300 dpi scan at full
            // size, some twenty letters each.
            EXPECT_EQ(afterPane.width, beforePane.width);
            EXPECT_EQ(afterPane.height, beforePane.height);
            if (c.page != small) {
                EXPECT_GE(beforePane.width, 400);
                EXPECT_GE(beforePane.height, 600);
            } else {
                EXPECT_EQ(beforePane.width, std::max(page.width, expected.width));
                EXPECT_EQ(beforePane.height, std::max(page.height, expected.height));
                EXPECT_LT(expected.width, page.width) << "Crop leaves the small page as it was";
            }
            // Over each pane the label of its thumbnail, in the dialog's font.
            for (HWND pane : {before, after}) {
                RECT r = RectInParent(pane);
                Pixels strip = ClientPixels(detail);
                EXPECT_GT(DistinctColours(strip, r.left, 0, r.right - r.left, r.top), 1u);
            }
            if (c.page == text && c.ops.size() == 2) {
                const std::string name = dpi == 96 ? std::string("detail.bmp")
                                                   : "detail-" + std::to_string(dpi) + ".bmp";
                EXPECT_TRUE(SaveWindowBmp(detail, name));
            }

            // The arrows move the spot by a quarter of the pane, from the
            // middle of what the pane shows; Escape closes the view and gives
            // the focus back.
            if (c.page == small) {
                PressKey(VK_ESCAPE);
                EXPECT_TRUE(WaitUntil([] { return DetailWindow() == nullptr; }));
                Click(d, IDOK);
                return;
            }
            PressKey(VK_LEFT);
            const LONG shown = SectionStart(beforeSpot.x, beforePane.width, page.width) +
                               std::min(beforePane.width, page.width) / 2;
            const POINT left = {
                SectionStart(shown - beforePane.width / 4, beforePane.width, page.width) +
                    beforePane.width / 2,
                beforeSpot.y};
            EXPECT_TRUE(WaitUntil([&] {
                return static_cast<bool>(ShowsSection(CaptureClient(before), page, left));
            }));
            PressKey(VK_ESCAPE);
            EXPECT_TRUE(WaitUntil([] { return DetailWindow() == nullptr; }));
            EXPECT_TRUE(WaitUntil([&] { return FocusWindow() == d.ok; }));

            // A click in a pane closes it too, and so does a click on the
            // dialog, which becomes active again.
            ClickAt(thumbnail, picture.left + px, picture.top + py);
            ASSERT_TRUE(WaitUntil([] { return DetailWindow() != nullptr; }));
            ClickAt(GetDlgItem(DetailWindow(), 1012), 10, 10);
            EXPECT_TRUE(WaitUntil([] { return DetailWindow() == nullptr; }));
            ClickAt(thumbnail, picture.left + px, picture.top + py);
            ASSERT_TRUE(WaitUntil([] { return DetailWindow() != nullptr; }));
            SetForegroundWindow(d.dialog);
            EXPECT_TRUE(WaitUntil([] { return DetailWindow() == nullptr; }));
            Click(d, IDOK);
        });
        ASSERT_NE(result, nullptr);
        // The right pane showed what OK gave.
        const Pixels ok = DibColours(result);
        GlobalFree(result);
        EXPECT_TRUE(ok == expected);
        EXPECT_TRUE(ShowsSection(afterPane, ok, afterSpot));
    }
}

} // namespace
