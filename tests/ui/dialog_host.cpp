/*
 * Drives the library's modal dialog from a test and looks at the result. The library call blocks
 * its thread until the dialog closes, so a second thread finds the dialog, waits until it answers
 * messages, runs the test's steps and cancels it if it is still open. StartHost must come first,
 * since it fills the shared host record with the thread, window, module and entry point that the
 * run functions use. The other helpers build and read pages, query controls and settings, send
 * input messages and capture windows as pixels or BMP files.
 */
#include "dialog_host.h"

#include <cstdio>
#include <cstring>
#include <thread>

#include "test_support.h"

HostProcess host;

namespace {

const char kHostClass[] = "NorvaneTestHost";
// Applies twice in Drive: to the search for the dialog and then to its first answer.
const DWORD kDialogWaitMs = 20000;

LRESULT CALLBACK HostWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcA(window, message, wParam, lParam);
}

// Carries the results through the single LPARAM that EnumChildWindows hands to its callback.
struct FoundWindows {
    DialogWindows* windows;
    std::vector<HWND> thumbnails;
};

BOOL CALLBACK CollectChild(HWND child, LPARAM param) {
    FoundWindows* found = reinterpret_cast<FoundWindows*>(param);
    char name[64] = {0};
    GetClassNameA(child, name, sizeof name);
    if (std::strcmp(name, "ZephineImageWindowClass") == 0)
        found->thumbnails.push_back(child);
    else if (lstrcmpiA(name, "Static") == 0 &&
             (GetWindowLongA(child, GWL_STYLE) & SS_TYPEMASK) == SS_BLACKRECT)
        found->windows->separator = child;
    return TRUE;
}

DialogWindows FindWindows(HWND dialog) {
    DialogWindows d;
    d.dialog = dialog;
    d.ok = GetDlgItem(dialog, IDOK);
    d.cancel = GetDlgItem(dialog, IDCANCEL);
    d.preview = GetDlgItem(dialog, 1001);
    d.add = GetDlgItem(dialog, 1002);
    d.remove = GetDlgItem(dialog, 1003);
    d.stock = GetDlgItem(dialog, 1004);
    d.selected = GetDlgItem(dialog, 1005);
    d.help = GetDlgItem(dialog, 1006);
    FoundWindows found = {&d, {}};
    EnumChildWindows(dialog, CollectChild, reinterpret_cast<LPARAM>(&found));
    // "Original Image" is the left one of the two thumbnails.
    if (found.thumbnails.size() == 2) {
        // Enumeration follows the Z order and not the position, so the left edges decide. With
        // edges 200 and 12 the second window found becomes the original.
        RECT a = RectInParent(found.thumbnails[0]);
        RECT b = RectInParent(found.thumbnails[1]);
        bool firstLeft = a.left < b.left;
        d.original = found.thumbnails[firstLeft ? 0 : 1];
        d.applied = found.thumbnails[firstLeft ? 1 : 0];
    }
    return d;
}

// The open dialog of the given thread, or null.
HWND FindDialog(DWORD thread) {
    // Each hit is passed back as the window to search after, so the loop moves on past dialogs of
    // other threads and those still hidden.
    HWND window = nullptr;
    while ((window = FindWindowExA(nullptr, window, "#32770", "Zephine")) != nullptr)
        if (GetWindowThreadProcessId(window, nullptr) == thread && IsWindowVisible(window))
            return window;
    return nullptr;
}

// Runs on a thread of its own. If no dialog turns up in time, drive is not called and seen becomes
// false.
void Drive(const std::function<void(const DialogWindows&)>& drive, bool* seen, DWORD thread) {
    HWND dialog = nullptr;
    for (DWORD waited = 0; dialog == nullptr && waited < kDialogWaitMs; waited += 20) {
        dialog = FindDialog(thread);
        if (dialog == nullptr)
            Sleep(20);
    }
    *seen = dialog != nullptr;
    if (dialog == nullptr)
        return;
    // Answered only once the dialog's thread is in its modal loop, so the
    // set-up is complete.
    DWORD_PTR ignored = 0;
    SendMessageTimeoutA(dialog, WM_NULL, 0, 0, SMTO_NORMAL, kDialogWaitMs, &ignored);
    drive(FindWindows(dialog));
    // A dialog left open would keep the library call, and so the test, blocked for ever. The
    // message is posted so that this thread can end without waiting for the answer.
    if (IsWindow(dialog))
        PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
}

} // namespace

// Call it on the thread that will later call RunDialog, because that thread's id is what Drive
// searches by. A false result may leave a part of the host set up, which StopHost copes with.
bool StartHost() {
    host.thread = GetCurrentThreadId();
    WNDCLASSA record = {};
    record.lpfnWndProc = HostWindowProc;
    record.hInstance = GetModuleHandleA(nullptr);
    record.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    record.lpszClassName = kHostClass;
    RegisterClassA(&record);
    host.window = CreateWindowExA(0, kHostClass, "Norvane Page Viewer - test host",
                                  WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 240, 120, nullptr,
                                  nullptr, record.hInstance, nullptr);
    host.module = LoadLibraryA("lumivo.dll");
    // The entry point is looked up by its export ordinal, 1, and not by name.
    if (host.module != nullptr)
        host.lumivo = reinterpret_cast<decltype(host.lumivo)>(
            reinterpret_cast<void*>(GetProcAddress(host.module, MAKEINTRESOURCEA(1))));
    // The pointer rests away from the dialog, which opens centred on the screen.
    SetCursorPos(GetSystemMetrics(SM_CXSCREEN) - 1, GetSystemMetrics(SM_CYSCREEN) - 1);
    return host.window != nullptr && host.lumivo != nullptr;
}

// Must run on the thread that called StartHost, as a window can be destroyed only by the thread
// that created it.
void StopHost() {
    if (host.module != nullptr)
        FreeLibrary(host.module);
    if (host.window != nullptr)
        DestroyWindow(host.window);
}

HGLOBAL RunDialog(HGLOBAL page, const std::function<void(const DialogWindows&)>& drive,
                  HostProgressProc progress, bool* dialogSeen, DWORD* lastError) {
    bool seen = false;
    // The driver starts first because the next call returns only after the dialog has closed.
    // Passing drive by reference holds since the thread is joined before this function returns.
    std::thread driver(Drive, std::cref(drive), &seen, host.thread);
    HGLOBAL result = host.lumivo(page, 1, 0, progress);
    // Read at once, before the join or other system calls can overwrite it.
    DWORD reason = GetLastError();
    driver.join();
    if (lastError != nullptr)
        *lastError = reason;
    if (dialogSeen != nullptr)
        *dialogSeen = seen;
    return result;
}

// Runs the library call on a thread other than the one that owns the host window. The caller's
// thread pumps messages here until that call has ended.
HGLOBAL RunDialogOnNewThread(HGLOBAL page, const std::function<void(const DialogWindows&)>& drive,
                             bool* dialogSeen) {
    HANDLE started = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    HANDLE ended = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    DWORD thread = 0;
    HGLOBAL result = nullptr;
    std::thread caller([&] {
        thread = GetCurrentThreadId();
        SetEvent(started);
        result = host.lumivo(page, 1, 0, nullptr);
        SetEvent(ended);
    });
    // The thread id is written before this event is set, so Drive gets the real id and not 0.
    WaitForSingleObject(started, INFINITE);
    bool seen = false;
    std::thread driver(Drive, std::cref(drive), &seen, thread);
    // The host's thread answers its windows meanwhile: the dialog disables
    // and enables the window it is modal to.
    while (MsgWaitForMultipleObjects(1, &ended, FALSE, INFINITE, QS_ALLINPUT) != WAIT_OBJECT_0) {
        MSG message;
        // Empties the whole queue, because the wait wakes only for newly arrived input and would
        // sleep over a message left behind.
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
    }
    caller.join();
    driver.join();
    CloseHandle(started);
    CloseHandle(ended);
    if (dialogSeen != nullptr)
        *dialogSeen = seen;
    return result;
}

// Uses the class that StartHost registers, so it works only after that. The window belongs to the
// calling thread.
HWND MakeHostWindow(const char* title, int x, int y, int width, int height) {
    return CreateWindowExA(0, kHostClass, title, WS_OVERLAPPEDWINDOW | WS_VISIBLE, x, y, width,
                           height, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
}

namespace {

const char kOtherProgramClass[] = "LumivoOtherProgram";

LRESULT CALLBACK OtherProgramProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // Ends the message loop in RunOtherProgram: the WM_CLOSE posted by the OtherProgram destructor
    // destroys the window by default handling, which leads here and lets the process exit.
    if (message == WM_DESTROY)
        PostQuitMessage(0);
    return DefWindowProcA(window, message, wParam, lParam);
}

} // namespace

int RunOtherProgram(const char* title) {
    WNDCLASSA record = {};
    record.lpfnWndProc = OtherProgramProc;
    record.hInstance = GetModuleHandleA(nullptr);
    record.lpszClassName = kOtherProgramClass;
    RegisterClassA(&record);
    CreateWindowExA(0, kOtherProgramClass, title, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 600, 500, 300,
                    150, nullptr, nullptr, record.hInstance, nullptr);
    MSG message;
    // Stops on 0, which is WM_QUIT, and also on -1, which reports an error.
    while (GetMessageA(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    return 0;
}

// Starts this same executable again with a switch and a title, then waits for the window to show
// up. The title goes between quotes, so it must not hold a quote itself.
OtherProgram::OtherProgram(const char* title) {
    char self[MAX_PATH] = {0};
    GetModuleFileNameA(nullptr, self, sizeof self);
    std::string line = std::string("\"") + self + "\" --title-window \"" + title + "\"";
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    // CreateProcessA needs a command line it may write to, hence the pointer into the string's own
    // buffer.
    if (!CreateProcessA(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process_))
        return;
    // Waits up to 500 x 20 ms, about 10 seconds. After that window stays null.
    for (int i = 0; i < 500 && window == nullptr; ++i) {
        window = FindWindowA(kOtherProgramClass, title);
        if (window == nullptr)
            Sleep(20);
    }
}

// Asks the program to close and ends it by force if it has not gone within 10 seconds. Without a
// window there is nothing to ask, so only the wait and the forced end remain.
OtherProgram::~OtherProgram() {
    if (process_.hProcess == nullptr)
        return;
    if (window != nullptr)
        PostMessageA(window, WM_CLOSE, 0, 0);
    if (WaitForSingleObject(process_.hProcess, 10000) != WAIT_OBJECT_0)
        TerminateProcess(process_.hProcess, 1);
    CloseHandle(process_.hThread);
    CloseHandle(process_.hProcess);
}

// Builds a 24-bit page from a function of picture coordinates, with y 0 at the top. The pattern
// from MakeDib is overwritten, but its header and row layout are kept. The caller owns the block.
HGLOBAL MakePage(int width, int height, const PagePixels& pixel) {
    DibShape shape;
    shape.width = width;
    shape.height = height;
    shape.bits = 24;
    HGLOBAL block = MakeDib(shape);
    BYTE* bytes = static_cast<BYTE*>(GlobalLock(block));
    // Gives the same stride as MakeDib for this depth: width 5 is 15 + 3 = 18, cut down to 16.
    DWORD stride = (static_cast<DWORD>(width) * 3u + 3u) & ~3u;
    for (int y = 0; y < height; ++y) {
        // Rows are stored bottom-up, so with height 4 the top row, y 0, goes to stored row 3.
        BYTE* row = bytes + 40 + static_cast<size_t>(height - 1 - y) * stride;
        for (int x = 0; x < width; ++x) {
            COLORREF c = pixel(x, y);
            row[3 * x] = GetBValue(c);
            row[3 * x + 1] = GetGValue(c);
            row[3 * x + 2] = GetRValue(c);
        }
    }
    GlobalUnlock(block);
    return block;
}

// Reads three bytes a pixel, so the page must be 24-bit and bottom-up, with x and y inside it. The
// result can be compared directly with what MakePage was given.
COLORREF PagePixel(HGLOBAL page, int x, int y) {
    const BYTE* bytes = static_cast<const BYTE*>(GlobalLock(page));
    const BITMAPINFOHEADER* header = reinterpret_cast<const BITMAPINFOHEADER*>(bytes);
    DWORD stride = ((header->biBitCount * static_cast<DWORD>(header->biWidth) + 31u) / 32u) * 4u;
    const BYTE* row =
        bytes + 40 + 4 * header->biClrUsed + static_cast<size_t>(header->biHeight - 1 - y) * stride;
    COLORREF c = RGB(row[3 * x + 2], row[3 * x + 1], row[3 * x]);
    GlobalUnlock(page);
    return c;
}

// Replaces the file name after the last backslash of the loaded module's path. The module must be
// loaded, since a null handle would yield the path of the test program instead.
std::string LibrarySettingsPath() {
    char path[MAX_PATH] = {0};
    GetModuleFileNameA(host.module, path, sizeof path);
    std::string dir = path;
    return dir.substr(0, dir.rfind('\\')) + "\\Lumivo.ini";
}

// The default text tells a key that is absent from one whose value is empty. Values longer than 63
// characters are cut.
std::string SettingsValue(const std::string& path, const char* key) {
    char value[64] = {0};
    GetPrivateProfileStringA("Selected Functions", key, "<missing>", value, sizeof value,
                             path.c_str());
    return value;
}

std::vector<std::string> ItemTexts(HWND list) {
    std::vector<std::string> texts;
    // On failure the count is LB_ERR, which is -1, so the loop does not run and the list comes
    // back empty.
    LRESULT count = SendMessageA(list, LB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
        char text[256] = {0};
        // LB_GETTEXT takes no buffer size, so item texts must fit in 255 characters and the
        // terminator.
        SendMessageA(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
        texts.push_back(text);
    }
    return texts;
}

std::vector<int> ItemIds(HWND list) {
    std::vector<int> ids;
    LRESULT count = SendMessageA(list, LB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
        // An item the dialog deleted since the count was taken reads as 0.
        LRESULT data = SendMessageA(list, LB_GETITEMDATA, static_cast<WPARAM>(i), 0);
        // The item data is a pointer to the library's record. It can be followed here because the
        // dialog runs in this process.
        const OperationRecord* entry =
            data != LB_ERR ? reinterpret_cast<const OperationRecord*>(data) : nullptr;
        ids.push_back(entry != nullptr ? entry->operationId : 0);
    }
    return ids;
}

std::string WindowText(HWND window) {
    char text[512] = {0};
    GetWindowTextA(window, text, sizeof text);
    return text;
}

// LB_SETCURSEL does not raise LBN_SELCHANGE, so the dialog learns of the new selection only if
// that notification is sent too, for instance through Click.
void SelectItem(HWND list, int index) {
    SendMessageA(list, LB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

// Sends the WM_COMMAND a control would send to its parent, so it serves list notifications as well
// as buttons. Because it is sent and not posted, the dialog has handled it on return.
void Click(const DialogWindows& d, int id, WORD notification) {
    SendMessageA(d.dialog, WM_COMMAND, MAKEWPARAM(id, notification),
                 reinterpret_cast<LPARAM>(GetDlgItem(d.dialog, id)));
}

// Goes through SHORT so that negative positions survive, as in a drag that leaves the window: -5
// becomes 0xFFFB, which the receiver reads back as a signed -5.
void PointerMessage(HWND window, UINT message, int x, int y, WPARAM keys) {
    SendMessageA(window, message, keys,
                 MAKELPARAM(static_cast<WORD>(static_cast<SHORT>(x)),
                            static_cast<WORD>(static_cast<SHORT>(y))));
}

// GetCapture reports only the calling thread's capture, so the driver thread asks about the host's
// thread. A dialog run by RunDialogOnNewThread lives on another thread and is not covered. If the
// query fails the result is null.
HWND CaptureWindow() {
    GUITHREADINFO info = {};
    info.cbSize = sizeof info;
    GetGUIThreadInfo(host.thread, &info);
    return info.hwndCapture;
}

RECT RectInParent(HWND window) {
    RECT rect = {};
    GetWindowRect(window, &rect);
    // Maps two points, the top left and bottom right corners, from the screen to the parent's
    // client area.
    MapWindowPoints(HWND_DESKTOP, GetParent(window), reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

namespace {

// A top-down 24-bit DIB section of width x height with a copy of the source.
struct Capture {
    BITMAPINFO info = {};
    BYTE* bits = nullptr;
    HBITMAP bitmap = nullptr;
    int stride = 0;

    Capture(HDC source, int x, int y, int width, int height) {
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = width;
        // The negative height makes row 0 the top one, so bits can be indexed by the window's own
        // y.
        info.bmiHeader.biHeight = -height;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 24;
        stride = (width * 3 + 3) & ~3;
        void* pixels = nullptr;
        // If this fails, pixels stays null, and so does bits, which CaptureClient tests for.
        bitmap = CreateDIBSection(source, &info, DIB_RGB_COLORS, &pixels, nullptr, 0);
        bits = static_cast<BYTE*>(pixels);
        HDC memory = CreateCompatibleDC(source);
        HGDIOBJ previous = SelectObject(memory, bitmap);
        BitBlt(memory, 0, 0, width, height, source, x, y, SRCCOPY);
        // GDI may batch drawing, so it is flushed before the bits are read directly.
        GdiFlush();
        // A bitmap must not be selected in a device context when the destructor deletes it.
        SelectObject(memory, previous);
        DeleteDC(memory);
    }
    ~Capture() { DeleteObject(bitmap); }
};

} // namespace

// Colours are appended row by row from the top, so pixel x, y is at index y * width + x.
Pixels CaptureClient(HWND window) {
    Pixels out;
    RECT client;
    GetClientRect(window, &client);
    out.width = client.right;
    out.height = client.bottom;
    HDC dc = GetDC(window);
    Capture capture(dc, 0, 0, out.width, out.height);
    ReleaseDC(window, dc);
    // A window that went away (or a bitmap the system refused): no picture.
    if (capture.bits == nullptr) {
        out.width = out.height = 0;
        return out;
    }
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x) {
            const BYTE* p = capture.bits + y * capture.stride + 3 * x;
            out.colours.push_back(RGB(p[2], p[1], p[0]));
        }
    return out;
}

Pixels ClientPixels(HWND window) {
    // Pending paints first: the picture as the window shows it once painted.
    // The X server shows a window a moment after Wine has drawn it (at once
    // on a warm prefix, later on the first run of a new one), so the picture
    // is taken again until two captures in a row agree.
    UpdateWindow(window);
    Pixels last = CaptureClient(window);
    // At 25 ms a try this lasts about a second at most, after which the last capture is returned
    // even if no two agreed.
    for (int attempt = 0; attempt < 40; ++attempt) {
        Sleep(25);
        UpdateWindow(window);
        Pixels next = CaptureClient(window);
        if (next == last)
            return next;
        last = next;
    }
    return last;
}

// Saves the whole window with its frame, not just the client area. The result is false if the file
// cannot be opened, written in full or closed.
bool SaveWindowBmp(HWND window, const std::string& path) {
    RedrawWindow(window, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
    RECT rect;
    GetWindowRect(window, &rect);
    int width = rect.right - rect.left;
    int height = rect.bottom - rect.top;
    HDC dc = GetWindowDC(window);
    Capture capture(dc, 0, 0, width, height);
    ReleaseDC(window, dc);

    // Bottom-up rows, as a BMP file keeps them.
    BITMAPINFOHEADER header = capture.info.bmiHeader;
    header.biHeight = height;
    header.biSizeImage = static_cast<DWORD>(capture.stride * height);
    BITMAPFILEHEADER file = {};
    // The letters BM in little-endian order, which open every BMP file.
    file.bfType = 0x4D42;
    file.bfOffBits = sizeof file + sizeof header;
    // The two headers take 14 + 40 = 54 bytes, so a window of 5 x 2 pixels with a stride of 16
    // gives 54 + 32 = 86.
    file.bfSize = file.bfOffBits + header.biSizeImage;
    FILE* out = std::fopen(path.c_str(), "wb");
    if (out == nullptr)
        return false;
    bool ok = std::fwrite(&file, sizeof file, 1, out) == 1 &&
              std::fwrite(&header, sizeof header, 1, out) == 1;
    // The capture is top-down, so it is written from its last row up to match the positive height
    // in the header. The first failed write ends the loop.
    for (int y = height - 1; ok && y >= 0; --y)
        ok = std::fwrite(capture.bits + y * capture.stride, static_cast<size_t>(capture.stride), 1,
                         out) == 1;
    // The close comes first in the condition so that it happens even after a failed write, and its
    // own result catches data that could not be flushed.
    return std::fclose(out) == 0 && ok;
}
