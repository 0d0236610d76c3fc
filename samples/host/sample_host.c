/* A small Win32 host of lumivo.dll to start from: open a BMP, "Correct..."
 * (the library's dialog), "Correct again" (the saved selection, silently),
 * "Sharpen", save. The page is shown in the window; the reason of a null
 * result is shown in the status line.
 *
 *   sample_host.exe [PAGE.bmp [OUT.bmp]]
 *
 * opens PAGE.bmp at once, and "Save" then writes OUT.bmp without asking.
 * Build: i686-w64-mingw32-gcc -I include sample_host.c -L x86 -llumivo
 *        -lcomdlg32 -lgdi32 -mwindows -o sample_host.exe
 *    or: cl /I include sample_host.c x86\lumivo.lib user32.lib gdi32.lib comdlg32.lib
 */
#include <windows.h>
#include <commdlg.h>
#include <stdio.h>
#include <string.h>

#include "lumivo.h"

/* MakeMenu ties these ids to the menu items, WindowProc gets them back in the low word of wParam,
   and Correct uses the same ids to choose its call. */
enum {
    IDM_OPEN = 100,
    IDM_SAVE = 101,
    IDM_EXIT = 102,
    IDM_CORRECT = 110,
    IDM_CORRECT_AGAIN = 111,
    IDM_SHARPEN = 112
};

/* The title holds the host's name, so that the library's dialog is owned by
   this window (modal to it). */
static const char kTitle[] = "Lumivo sample host - Norvane";
static const char kClassName[] = "LumivoSampleHost";

/* Owned by this program: Open and Correct free the old block when a new one takes its place, and
   WinMain frees the last. */
static HGLOBAL page; /* the packed DIB shown, or NULL */
static char status[256] = "Open a 24-bit colour or 8-bit grey BMP.";
static char outputName[MAX_PATH];
static HWND mainWindow;

/* Reads a BMP file into a packed DIB in a movable block. */
static HGLOBAL ReadBmp(const char* name) {
    HANDLE file = CreateFileA(name, GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
    DWORD size, got = 0;
    BITMAPFILEHEADER fileHeader;
    HGLOBAL block = NULL;
    if (file == INVALID_HANDLE_VALUE)
        return NULL;
    size = GetFileSize(file, NULL);
    /* The file must be longer than its 14-byte file header, so the size passed to GlobalAlloc
       below is at least 1. 0x4D42 is the letters BM read as a little-endian word. */
    if (size > sizeof fileHeader && ReadFile(file, &fileHeader, sizeof fileHeader, &got, NULL) &&
        got == sizeof fileHeader && fileHeader.bfType == 0x4D42) {
        block = GlobalAlloc(GMEM_MOVEABLE, size - sizeof fileHeader);
        if (block != NULL) {
            void* bytes = GlobalLock(block);
            BOOL read = ReadFile(file, bytes, size - sizeof fileHeader, &got, NULL);
            GlobalUnlock(block);
            /* ReadFile can succeed with fewer bytes than asked for, so the count is compared too,
               and a partly filled block is freed. */
            if (!read || got != size - sizeof fileHeader) {
                GlobalFree(block);
                block = NULL;
            }
        }
    }
    CloseHandle(file);
    return block;
}

/* Writes a packed DIB as a BMP file. */
static BOOL WriteBmp(const char* name, HGLOBAL dib) {
    const BITMAPINFOHEADER* header = (const BITMAPINFOHEADER*)GlobalLock(dib);
    DWORD bytes = (DWORD)GlobalSize(dib), written = 0;
    BITMAPFILEHEADER fileHeader;
    HANDLE file;
    BOOL ok;
    memset(&fileHeader, 0, sizeof fileHeader);
    fileHeader.bfType = 0x4D42;
    fileHeader.bfSize = sizeof fileHeader + bytes;
    /* Offset of the pixels from the start of the file: 14 + 40 = 54 for 24-bit colour without a
       colour table, 14 + 40 + 4 * 256 = 1078 for grey with biClrUsed at 256. */
    fileHeader.bfOffBits = sizeof fileHeader + header->biSize + 4 * header->biClrUsed;
    file = CreateFileA(name, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, 0, NULL);
    /* The tests run left to right, so nothing is written to a handle that did not open, and
       success needs the whole DIB written. */
    ok = file != INVALID_HANDLE_VALUE &&
         WriteFile(file, &fileHeader, sizeof fileHeader, &written, NULL) &&
         WriteFile(file, header, bytes, &written, NULL) && written == bytes;
    if (file != INVALID_HANDLE_VALUE)
        CloseHandle(file);
    GlobalUnlock(dib);
    return ok;
}

/* The status line is the strip above the page: repainting it leaves the page
   alone, so that progress costs little. */
static const int kStatusHeight = 24;

/* Only marks the strip for repainting; Paint draws the text when WM_PAINT comes. A text longer
   than 255 characters is cut. */
static void SetStatus(const char* text) {
    RECT strip;
    GetClientRect(mainWindow, &strip);
    strip.bottom = kStatusHeight;
    lstrcpynA(status, text, sizeof status);
    InvalidateRect(mainWindow, &strip, TRUE);
}

/* Shows the page anew, with the status line. */
static void ShowPage(const char* text) {
    lstrcpynA(status, text, sizeof status);
    /* The whole client area is erased as well, so a page narrower than the one before leaves none
       of the old one beside it. */
    InvalidateRect(mainWindow, NULL, TRUE);
}

static const char* Reason(DWORD code) {
    switch (code) {
    case LUMIVO_ERROR_INVALID_HANDLE:
    case LUMIVO_ERROR_INVALID_DATA:
        return "not an uncompressed bottom-up DIB";
    case LUMIVO_ERROR_NOT_SUPPORTED:
        return "only 24-bit colour and 8-bit grey pages are corrected";
    case LUMIVO_ERROR_NOT_FOUND:
        return "no saved selection: use Correct... first";
    case LUMIVO_ERROR_CANCELLED:
        return "cancelled";
    case LUMIVO_ERROR_NOT_ENOUGH_MEMORY:
    case LUMIVO_ERROR_DISK_FULL:
    case LUMIVO_ERROR_WRITE_FAULT:
    case LUMIVO_ERROR_READ_FAULT:
        return "not enough memory or disk space";
    default:
        return "the library gave no page";
    }
}

/* Shows the progress in the status line. */
static void LUMIVO_CALL Progress(uint32_t reserved, uint32_t range, uint32_t position,
                                 const char* name) {
    /* Kept between reports. The start value is no percentage, so the first report with a range is
       drawn. */
    static uint32_t shown = (uint32_t)-1;
    char text[128];
    (void)reserved;
    /* Range 0 is tested first, as it would divide by zero. Positions 50 and 51 of 200 both give
       25, so the second returns without a repaint. */
    if (range == 0 || position * 100 / range == shown)
        return;
    shown = position * 100 / range;
    wsprintfA(text, "%s: %u %%", name, (unsigned)shown);
    SetStatus(text);
    /* The message loop in WinMain stands still while Correct waits for the library, so the repaint
       is forced here. */
    UpdateWindow(mainWindow);
}

/* One correction of the page shown; the result replaces it. */
static void Correct(int command) {
    LumivoDib result;
    DWORD reason;
    char text[160];
    if (page == NULL) {
        SetStatus("Open a page first.");
        return;
    }
    if (command == IDM_SHARPEN)
        result = LumivoUnsharpMask(page, 0, 0, Progress);
    else
        result = Lumivo(page, command == IDM_CORRECT ? 1 : 0, 0, Progress);
    /* Read straight after the call, since a later Windows call may overwrite the code the library
       set as its last step. */
    reason = GetLastError();
    if (result == NULL) {
        wsprintfA(text, "No page (%lu): %s.", (unsigned long)reason, Reason(reason));
        SetStatus(text);
        return;
    }
    /* The result is a block of its own, so the old page can go; after a failure the return above
       has kept it shown. */
    GlobalFree(page);
    page = result;
    ShowPage(command == IDM_SHARPEN ? "Sharpened." : "Corrected.");
}

static void Open(const char* name) {
    HGLOBAL read = ReadBmp(name);
    if (read == NULL) {
        SetStatus("That file is no BMP this sample reads.");
        return;
    }
    if (page != NULL)
        GlobalFree(page);
    page = read;
    ShowPage(name);
}

static void AskAndOpen(void) {
    char name[MAX_PATH] = "";
    OPENFILENAMEA ask;
    memset(&ask, 0, sizeof ask);
    ask.lStructSize = sizeof ask;
    ask.hwndOwner = mainWindow;
    /* Pairs of label and pattern; the list ends with two NULs, the second being the literal's own
       terminator. */
    ask.lpstrFilter = "Bitmaps (*.bmp)\0*.bmp\0";
    ask.lpstrFile = name;
    ask.nMaxFile = sizeof name;
    ask.Flags = OFN_FILEMUSTEXIST;
    if (GetOpenFileNameA(&ask))
        Open(name);
}

static void Save(void) {
    char name[MAX_PATH] = "";
    if (page == NULL)
        return;
    if (outputName[0] != '\0') {
        lstrcpynA(name, outputName, sizeof name);
    } else {
        OPENFILENAMEA ask;
        memset(&ask, 0, sizeof ask);
        ask.lStructSize = sizeof ask;
        ask.hwndOwner = mainWindow;
        ask.lpstrFilter = "Bitmaps (*.bmp)\0*.bmp\0";
        ask.lpstrFile = name;
        ask.nMaxFile = sizeof name;
        ask.lpstrDefExt = "bmp";
        ask.Flags = OFN_OVERWRITEPROMPT;
        if (!GetSaveFileNameA(&ask))
            return;
    }
    SetStatus(WriteBmp(name, page) ? "Saved." : "The file could not be written.");
}

static void Paint(HWND window) {
    PAINTSTRUCT paint;
    RECT area;
    /* BeginPaint and EndPaint also mark the area as painted; without the pair Windows would go on
       sending WM_PAINT. */
    HDC dc = BeginPaint(window, &paint);
    GetClientRect(window, &area);
    if (page != NULL) {
        const BITMAPINFOHEADER* header = (const BITMAPINFOHEADER*)GlobalLock(page);
        const BYTE* pixels = (const BYTE*)header + header->biSize + 4 * header->biClrUsed;
        int height = area.bottom - kStatusHeight;
        /* The height fills the window below the status strip and the width keeps the proportion:
           2480 x 3508 pixels at height 700 give 2480 * 700 / 3508 = 494. The product is taken in
           64 bits so that a large page does not overflow it. */
        int width = (int)((long long)header->biWidth * height / header->biHeight);
        SetStretchBltMode(dc, HALFTONE);
        StretchDIBits(dc, 0, kStatusHeight, width, height, 0, 0, header->biWidth, header->biHeight,
                      pixels, (const BITMAPINFO*)header, DIB_RGB_COLORS, SRCCOPY);
        GlobalUnlock(page);
    }
    TextOutA(dc, 4, 4, status, lstrlenA(status));
    EndPaint(window, &paint);
}

static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDM_OPEN:
            AskAndOpen();
            return 0;
        case IDM_SAVE:
            Save();
            return 0;
        case IDM_EXIT:
            DestroyWindow(window);
            return 0;
        case IDM_CORRECT:
        case IDM_CORRECT_AGAIN:
        case IDM_SHARPEN:
            Correct(LOWORD(wParam));
            return 0;
        }
        break;
    case WM_PAINT:
        Paint(window);
        return 0;
    case WM_DESTROY:
        /* Both Exit and the close button end here; the quit message makes GetMessageA return 0 and
           ends the loop in WinMain. */
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

static HMENU MakeMenu(void) {
    /* The local page is the Page menu and hides the static page block inside this function. */
    HMENU bar = CreateMenu(), file = CreatePopupMenu(), page = CreatePopupMenu();
    AppendMenuA(file, MF_STRING, IDM_OPEN, "&Open...");
    AppendMenuA(file, MF_STRING, IDM_SAVE, "&Save...");
    AppendMenuA(file, MF_SEPARATOR, 0, NULL);
    AppendMenuA(file, MF_STRING, IDM_EXIT, "E&xit");
    AppendMenuA(page, MF_STRING, IDM_CORRECT, "&Correct...");
    AppendMenuA(page, MF_STRING, IDM_CORRECT_AGAIN, "Correct &again");
    AppendMenuA(page, MF_STRING, IDM_SHARPEN, "S&harpen");
    AppendMenuA(bar, MF_POPUP, (UINT_PTR)file, "&File");
    AppendMenuA(bar, MF_POPUP, (UINT_PTR)page, "&Page");
    return bar;
}

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int show) {
    WNDCLASSA windowClass;
    MSG message;
    (void)previous;
    (void)commandLine;
    memset(&windowClass, 0, sizeof windowClass);
    windowClass.lpfnWndProc = WindowProc;
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursorA(NULL, IDC_ARROW);
    windowClass.hbrBackground = (HBRUSH)(COLOR_WINDOW + 1);
    windowClass.lpszClassName = kClassName;
    if (!RegisterClassA(&windowClass))
        return 1;
    mainWindow = CreateWindowA(kClassName, kTitle, WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                               CW_USEDEFAULT, 640, 720, NULL, MakeMenu(), instance, NULL);
    if (mainWindow == NULL)
        return 1;
    /* __argc counts the program's name, so 2 means a page was given. Open reports through
       mainWindow, hence after the window is made. */
    if (__argc > 1)
        Open(__argv[1]);
    if (__argc > 2)
        lstrcpynA(outputName, __argv[2], sizeof outputName);
    ShowWindow(mainWindow, show);
    UpdateWindow(mainWindow);
    /* GetMessageA gives 0 for the quit message and -1 for an error; comparing with > 0 ends the
       loop on both. */
    while (GetMessageA(&message, NULL, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    if (page != NULL)
        GlobalFree(page);
    return (int)message.wParam;
}
