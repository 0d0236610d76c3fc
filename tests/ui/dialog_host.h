// A host for the real correction dialog: it owns a top-level window titled
// with the host's name, loads lumivo.dll, opens the dialog through Lumivo on a
// page held in a movable block and drives it from a second thread with window
// messages while its own thread sits in the dialog's modal loop.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "lumivo.h"

// One record of the library's operation table, as list items carry it.
struct OperationRecord {
    int iconId;
    int operationId;
};

// The host's window and the loaded library, set up once by main().
struct HostProcess {
    HWND window = nullptr;
    HMODULE module = nullptr;
    DWORD thread = 0;
    // Entry points by ordinal.
    LumivoDib(LUMIVO_CALL* lumivo)(LumivoDib, int32_t, uint32_t, HostProgressProc) = nullptr;
};
extern HostProcess host;
bool StartHost();
void StopHost();

// The dialog's windows, found while it is open.
struct DialogWindows {
    HWND dialog = nullptr;
    HWND ok = nullptr, cancel = nullptr, preview = nullptr, add = nullptr, remove = nullptr;
    HWND stock = nullptr, selected = nullptr, help = nullptr;
    HWND original = nullptr, applied = nullptr, separator = nullptr;
    HWND Control(int id) const { return GetDlgItem(dialog, id); }
};

// Opens the dialog on page with Lumivo (showDialog 1) and runs drive on a
// second thread once the dialog waits for input. If drive leaves the dialog
// open, it is cancelled. Returns what Lumivo returned; dialogSeen tells
// whether the dialog was found at all.
// lastError: GetLastError() as Lumivo left it.
HGLOBAL RunDialog(HGLOBAL page, const std::function<void(const DialogWindows&)>& drive,
                  HostProgressProc progress = nullptr, bool* dialogSeen = nullptr,
                  DWORD* lastError = nullptr);

// The same from a new thread, which has no windows of its own, while the
// host's thread answers its windows' messages; no progress callback.
HGLOBAL RunDialogOnNewThread(HGLOBAL page, const std::function<void(const DialogWindows&)>& drive,
                             bool* dialogSeen);

// A further top-level window of the host's class on the calling thread.
HWND MakeHostWindow(const char* title, int x, int y, int width, int height);

// Another program: a process of this test program that shows one top-level
// window with the given title until it is closed. The window is null when
// the program did not come up.
class OtherProgram {
public:
    explicit OtherProgram(const char* title);
    ~OtherProgram();
    OtherProgram(const OtherProgram&) = delete;
    OtherProgram& operator=(const OtherProgram&) = delete;
    HWND window = nullptr;

private:
    PROCESS_INFORMATION process_ = {};
};
// The other program's side: shows the window and runs its loop.
int RunOtherProgram(const char* title);

// A 24-bit page in a new movable block: 40-byte header, no colour table,
// pixel (x, y) (y from the top) given as (red, green, blue).
typedef std::function<COLORREF(int x, int y)> PagePixels;
HGLOBAL MakePage(int width, int height, const PagePixels& pixel);
// The colour of page pixel (x, y), y from the top.
COLORREF PagePixel(HGLOBAL page, int x, int y);

// The settings file beside the loaded library.
std::string LibrarySettingsPath();
// Value of a key of "Selected Functions" in the file at path, or "<missing>".
std::string SettingsValue(const std::string& path, const char* key);

// List contents: item texts and the operation ids of their item data.
std::vector<std::string> ItemTexts(HWND list);
std::vector<int> ItemIds(HWND list);
std::string WindowText(HWND window);
// Selects item index of a list (-1: none) and clicks a button of the dialog.
void SelectItem(HWND list, int index);
void Click(const DialogWindows& d, int id, WORD notification = BN_CLICKED);

// A pointer message at (x, y) in the window's client coordinates; negative
// coordinates arrive as the large unsigned numbers a real move would give.
void PointerMessage(HWND window, UINT message, int x, int y, WPARAM keys = 0);
// The window that holds the mouse capture in the dialog's thread.
HWND CaptureWindow();
// The window's rectangle in the client coordinates of its parent.
RECT RectInParent(HWND window);

// The pixels of a window's client area, row by row from the top.
struct Pixels {
    int width = 0, height = 0;
    std::vector<COLORREF> colours;
    COLORREF At(int x, int y) const { return colours[static_cast<size_t>(y * width + x)]; }
    bool operator==(const Pixels& other) const {
        return width == other.width && height == other.height && colours == other.colours;
    }
};
Pixels ClientPixels(HWND window);
// One capture of the client area as it shows now, for a picture that keeps
// changing (ClientPixels waits for two captures that agree).
Pixels CaptureClient(HWND window);
// Writes the whole window, frame included, as a 24-bit BMP file.
bool SaveWindowBmp(HWND window, const std::string& path);
