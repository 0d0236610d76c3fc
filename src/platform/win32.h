// The one header through which the library reaches the Win32 API.
//
// On Windows it is <windows.h>. Elsewhere it declares the small subset of Win32
// that the library calls, implemented in this folder with the semantics the
// library relies on. Only the declarations needed by the library are here.
#pragma once

#ifdef _WIN32

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#else // !_WIN32

#include <cstddef>
#include <cstdint>

#define WINAPI
#define CALLBACK
#define APIENTRY

typedef int BOOL;
typedef unsigned char BYTE;
typedef uint16_t WORD;
// Exactly 32 bits. unsigned long is 64 bits wide on many systems other than Windows and would
// change the size of the bitmap headers below.
typedef uint32_t DWORD;
typedef int32_t LONG;
typedef uint32_t ULONG;
typedef unsigned int UINT;
typedef int INT;
typedef char CHAR;
typedef int16_t SHORT;
typedef uint16_t USHORT;
typedef BYTE* LPBYTE;
typedef char* LPSTR;
typedef const char* LPCSTR;
typedef void* LPVOID;
typedef const void* LPCVOID;
typedef DWORD* LPDWORD;
// The _PTR types and the message parameters are as wide as a pointer, because addresses travel
// through them, such as a list item's OperationEntry.
typedef intptr_t INT_PTR;
typedef uintptr_t UINT_PTR;
typedef intptr_t LONG_PTR;
typedef uintptr_t ULONG_PTR;
typedef uintptr_t WPARAM;
typedef intptr_t LPARAM;
typedef intptr_t LRESULT;
typedef DWORD COLORREF;

typedef void* HANDLE;
typedef HANDLE HGLOBAL;
typedef HANDLE HLOCAL;
struct HWND__;
typedef HWND__* HWND;
struct HDC__;
typedef HDC__* HDC;
struct HINSTANCE__;
typedef HINSTANCE__* HINSTANCE;
typedef HINSTANCE HMODULE;
struct HPALETTE__;
typedef HPALETTE__* HPALETTE;
typedef HANDLE HGDIOBJ;
struct HCURSOR__;
typedef HCURSOR__* HCURSOR;
typedef int HFILE;

#define TRUE 1
#define FALSE 0
#define MAX_PATH 260
#define HFILE_ERROR ((HFILE)-1)

// Error codes a thread's last error holds (GetLastError).
#define ERROR_SUCCESS 0L
#define ERROR_INVALID_HANDLE 6L
#define ERROR_NOT_ENOUGH_MEMORY 8L
#define ERROR_INVALID_DATA 13L
#define ERROR_WRITE_FAULT 29L
#define ERROR_READ_FAULT 30L
#define ERROR_GEN_FAILURE 31L
#define ERROR_NOT_SUPPORTED 50L
#define ERROR_DISK_FULL 112L
#define ERROR_CALL_NOT_IMPLEMENTED 120L
#define ERROR_BUSY 170L
#define ERROR_NOT_FOUND 1168L
#define ERROR_CANCELLED 1223L
#define ERROR_INTERNAL_ERROR 1359L

#define LOWORD(l) ((WORD)(((DWORD)(l)) & 0xffff))
#define HIWORD(l) ((WORD)((((DWORD)(l)) >> 16) & 0xffff))

// Global memory.
#define GMEM_FIXED 0x0000
#define GMEM_MOVEABLE 0x0002
#define GMEM_ZEROINIT 0x0040
#define GHND (GMEM_MOVEABLE | GMEM_ZEROINIT)
#define GPTR (GMEM_FIXED | GMEM_ZEROINIT)

UINT WINAPI GlobalFlags(HGLOBAL block);
// Changes the size of an unlocked movable block, keeping the bytes both sizes
// hold (a grown block's new bytes are zero with GMEM_ZEROINIT); the block may
// move. The handle, or null with the block as it was (a locked block, a size
// the memory or its budget refuses).
HGLOBAL WINAPI GlobalReAlloc(HGLOBAL block, size_t bytes, UINT flags);

// What a host calls itself (the blocks it lends and receives, the reason of a
// null) has C names, as the system's functions have: a host written in C, or
// in a language that calls C, finds them in the platform library by these
// names (lumivo.h declares them for hosts).
extern "C" {
HGLOBAL WINAPI GlobalAlloc(UINT flags, size_t bytes);
LPVOID WINAPI GlobalLock(HGLOBAL block);
BOOL WINAPI GlobalUnlock(HGLOBAL block);
HGLOBAL WINAPI GlobalFree(HGLOBAL block);
size_t WINAPI GlobalSize(HGLOBAL block);
DWORD WINAPI GetLastError(void);
void WINAPI SetLastError(DWORD code);
}

typedef struct tagMEMORYSTATUS {
    DWORD dwLength;
    DWORD dwMemoryLoad;
    // The amounts are size_t, so a 64-bit system can report more than 4 GB.
    size_t dwTotalPhys;
    size_t dwAvailPhys;
    size_t dwTotalPageFile;
    size_t dwAvailPageFile;
    size_t dwTotalVirtual;
    size_t dwAvailVirtual;
} MEMORYSTATUS, *LPMEMORYSTATUS;
void WINAPI GlobalMemoryStatus(LPMEMORYSTATUS status);

BOOL WINAPI IsBadHugeReadPtr(const void* p, UINT_PTR bytes);
BOOL WINAPI IsBadHugeWritePtr(void* p, UINT_PTR bytes);

// Bitmaps and palettes.
#pragma pack(push, 1)
typedef struct tagBITMAPINFOHEADER {
    // The size of this header, 40 bytes, by which readers tell it from other header versions.
    DWORD biSize;
    LONG biWidth;
    // Positive for rows stored bottom-up, negative for top-down; take the absolute value before
    // computing sizes.
    LONG biHeight;
    WORD biPlanes;
    WORD biBitCount;
    DWORD biCompression;
    // May be 0 for BI_RGB, in which case the size follows from width, height and depth.
    DWORD biSizeImage;
    LONG biXPelsPerMeter;
    LONG biYPelsPerMeter;
    // 0 means the full table for the depth at 8 bits or fewer: 256 colours at 8 bits.
    DWORD biClrUsed;
    DWORD biClrImportant;
} BITMAPINFOHEADER, *LPBITMAPINFOHEADER;

// Blue comes first here but red in PALETTEENTRY, so colours must be converted field by field and
// not copied as a block.
typedef struct tagRGBQUAD {
    BYTE rgbBlue;
    BYTE rgbGreen;
    BYTE rgbRed;
    BYTE rgbReserved;
} RGBQUAD;

typedef struct tagBITMAPINFO {
    BITMAPINFOHEADER bmiHeader;
    // The first element of a table as long as the colour count; 256 colours take 40 + 256 * 4 =
    // 1064 bytes, not sizeof(BITMAPINFO).
    RGBQUAD bmiColors[1];
} BITMAPINFO;

// 14 bytes as in a BMP file. Without the packing, two bytes of padding after bfType would make it
// 16 and shift every later field.
typedef struct tagBITMAPFILEHEADER {
    WORD bfType;
    DWORD bfSize;
    WORD bfReserved1;
    WORD bfReserved2;
    // Counted from the start of the file, this header included.
    DWORD bfOffBits;
} BITMAPFILEHEADER;
#pragma pack(pop)

#define BI_RGB 0
// Three DWORD colour masks follow the header, before the pixels.
#define BI_BITFIELDS 3

typedef struct tagPALETTEENTRY {
    BYTE peRed;
    BYTE peGreen;
    BYTE peBlue;
    BYTE peFlags;
} PALETTEENTRY, *LPPALETTEENTRY;

typedef struct tagLOGPALETTE {
    WORD palVersion;
    WORD palNumEntries;
    // The first of palNumEntries elements: a palette of 256 needs 4 + 256 * 4 = 1028 bytes.
    PALETTEENTRY palPalEntry[1];
} LOGPALETTE, *LPLOGPALETTE;

HPALETTE WINAPI CreatePalette(const LOGPALETTE* logPalette);
UINT WINAPI GetPaletteEntries(HPALETTE palette, UINT start, UINT count, LPPALETTEENTRY entries);
int WINAPI GetObjectA(HGDIOBJ object, int bytes, LPVOID out);
BOOL WINAPI DeleteObject(HGDIOBJ object);

// Device contexts: a screen of 96 dots per inch.
#define LOGPIXELSX 88
#define LOGPIXELSY 90
HWND WINAPI GetDesktopWindow(void);
HDC WINAPI GetDC(HWND window);
int WINAPI ReleaseDC(HWND window, HDC dc);
int WINAPI GetDeviceCaps(HDC dc, int index);

// Geometry.
typedef struct tagRECT {
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
} RECT, *LPRECT;
typedef const RECT* LPCRECT;
typedef struct tagPOINT {
    LONG x;
    LONG y;
} POINT;
BOOL WINAPI IsRectEmpty(const RECT* rect);
BOOL WINAPI SetRect(LPRECT rect, int left, int top, int right, int bottom);

// Modules, strings and formatting.
DWORD WINAPI GetModuleFileNameA(HMODULE module, LPSTR out, DWORD size);
int WINAPI LoadStringA(HINSTANCE instance, UINT id, LPSTR out, int size);
int wsprintfA(LPSTR out, LPCSTR format, ...);
DWORD WINAPI GetTickCount(void);
DWORD WINAPI GetCurrentProcessId(void);

// Private profile (INI) files.
UINT WINAPI GetPrivateProfileIntA(LPCSTR section, LPCSTR key, INT fallback, LPCSTR file);
DWORD WINAPI GetPrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR fallback, LPSTR out,
                                      DWORD size, LPCSTR file);
BOOL WINAPI WritePrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR file);

// Files.
#define OFS_MAXPATHNAME 128
typedef struct tagOFSTRUCT {
    BYTE cBytes;
    BYTE fFixedDisk;
    WORD nErrCode;
    WORD Reserved1;
    WORD Reserved2;
    CHAR szPathName[OFS_MAXPATHNAME];
} OFSTRUCT, *LPOFSTRUCT;
#define OF_EXIST 0x4000
HFILE WINAPI OpenFile(LPCSTR name, LPOFSTRUCT info, UINT style);
// Both views share the same 8 bytes, which match on a little-endian machine: 0x140000000 reads as
// HighPart 1 and LowPart 0x40000000.
typedef union _ULARGE_INTEGER {
    struct {
        DWORD LowPart;
        DWORD HighPart;
    } u;
    unsigned long long QuadPart;
} ULARGE_INTEGER, *PULARGE_INTEGER;
// Free and total bytes of the file system that holds a directory (the current
// directory when null); any of the three results may be null.
BOOL WINAPI GetDiskFreeSpaceExA(LPCSTR directory, PULARGE_INTEGER availableToCaller,
                                PULARGE_INTEGER totalBytes, PULARGE_INTEGER totalFreeBytes);

// User interface: a system without windows. The calls the core makes are
// harmless: there is no window to find, no dialog to open and no cursor.
#define MB_OK 0x00000000
#define IDOK 1
#define IDCANCEL 2
// A resource number in the form of a string pointer; it must not be read as text.
#define IDC_WAIT ((LPCSTR)(uintptr_t)32514)
#define IDC_ARROW ((LPCSTR)(uintptr_t)32512)
// Start of the range for a window class's private messages, such as WM_UPDATETHUMBNAIL.
#define WM_USER 0x0400
#define LB_GETCOUNT 0x018B
#define LB_GETTEXT 0x0189
#define LB_GETTEXTLEN 0x018A
#define LB_GETITEMDATA 0x0199
// Negative, so keep results in the signed LRESULT and test for this before using them as a count
// or index.
#define LB_ERR (-1)

// Returning FALSE ends the enumeration early.
typedef BOOL(CALLBACK* WNDENUMPROC)(HWND, LPARAM);
typedef INT_PTR(CALLBACK* DLGPROC)(HWND, UINT, WPARAM, LPARAM);

int WINAPI MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type);
HWND WINAPI GetFocus(void);
HCURSOR WINAPI LoadCursorA(HINSTANCE instance, LPCSTR name);
HCURSOR WINAPI SetCursor(HCURSOR cursor);
LRESULT WINAPI SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
BOOL WINAPI SetWindowTextA(HWND window, LPCSTR text);
BOOL WINAPI InvalidateRect(HWND window, const RECT* rect, BOOL erase);
BOOL WINAPI UpdateWindow(HWND window);
LONG_PTR WINAPI SetWindowLongPtrA(HWND window, int index, LONG_PTR value);
int WINAPI GetWindowTextA(HWND window, LPSTR out, int size);
BOOL WINAPI EnumWindows(WNDENUMPROC callback, LPARAM param);
INT_PTR WINAPI DialogBoxParamA(HINSTANCE instance, LPCSTR templateName, HWND owner,
                               DLGPROC dialogProc, LPARAM param);

#endif // _WIN32
