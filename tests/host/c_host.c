/* A host in plain C, as a host developer writes one against lumivo.h: it
 * lends pages in global blocks, corrects them silently, cancels the dialog,
 * sharpens, and reads the reason of every null from GetLastError.
 *
 * The same source builds on Linux (liblumivo.so and the platform library's C
 * functions), with MinGW for 32- and 64-bit Windows against the MinGW import
 * library, and without any C runtime (LUMIVO_HOST_NO_CRT) for a link by
 * lld-link against the Visual C++ import library, which brings none. It
 * prints "c_host: N passed, N failed" and exits with the number of failures.
 */
#include "lumivo.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>
#endif

typedef unsigned char Byte;

static unsigned passed, failed;
static unsigned long progressCalls;

static unsigned TextLength(const char* text) {
    unsigned n = 0;
    while (text[n] != '\0')
        ++n;
    return n;
}

static void Say(const char* text) {
#ifdef _WIN32
    DWORD written;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text, TextLength(text), &written, NULL);
#else
    if (write(1, text, TextLength(text)) < 0)
        return;
#endif
}

static void SayNumber(unsigned long value) {
    char digits[24];
    int n = 23;
    digits[n] = '\0';
    do {
        digits[--n] = (char)('0' + value % 10);
        value /= 10;
    } while (value != 0);
    Say(digits + n);
}

static void Check(int ok, const char* what, unsigned long got) {
    if (ok) {
        ++passed;
        return;
    }
    ++failed;
    Say("FAIL ");
    Say(what);
    Say(" (got ");
    SayNumber(got);
    Say(")\n");
}

static void CopyBytes(Byte* to, const Byte* from, unsigned long n) {
    volatile Byte* out = to;
    unsigned long i;
    for (i = 0; i < n; ++i)
        out[i] = from[i];
}

/* The settings file beside the library, written as a host writes it. */
#ifdef _WIN32
static char settingsPath[MAX_PATH + 16];

static void FindSettings(void) {
    unsigned n =
        (unsigned)GetModuleFileNameA(GetModuleHandleA("lumivo.dll"), settingsPath, MAX_PATH);
    while (n > 0 && settingsPath[n - 1] != '\\')
        --n;
    CopyBytes((Byte*)settingsPath + n, (const Byte*)"Lumivo.ini", 11);
}

static void SetKey(const char* section, const char* key, const char* value) {
    WritePrivateProfileStringA(section, key, value, settingsPath);
}

static void RemoveSettings(void) {
    DeleteFileA(settingsPath);
}
#else
static char settingsPath[4096];
static char settingsText[512];

static void FindSettings(void) {
    Dl_info info;
    char* cut;
    dladdr((void*)&Lumivo, &info);
    snprintf(settingsPath, sizeof settingsPath, "%s", info.dli_fname);
    cut = strrchr(settingsPath, '/');
    snprintf(cut != NULL ? cut + 1 : settingsPath, 16, "Lumivo.ini");
}

/* Only the few keys this host writes, each once. */
static void SetKey(const char* section, const char* key, const char* value) {
    FILE* file;
    char line[128];
    snprintf(line, sizeof line, "[%s]\n%s=%s\n", section, key, value);
    strncat(settingsText, line, sizeof settingsText - strlen(settingsText) - 1);
    file = fopen(settingsPath, "w");
    if (file != NULL) {
        fputs(settingsText, file);
        fclose(file);
    }
}

static void RemoveSettings(void) {
    settingsText[0] = '\0';
    unlink(settingsPath);
}
#endif

/* A 24-bit page: a grey frame around a lighter page with dark lines. */
static void* MakePage(int32_t width, int32_t height, int topDown) {
    uint32_t stride = ((uint32_t)width * 3u + 3u) & ~3u;
    void* block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 40 + stride * (uint32_t)height);
    Byte* bytes = (Byte*)GlobalLock(block);
    uint32_t header[10] = {40, 0, 0, 0, 0, 0, 11811, 11811, 0, 0};
    int32_t x, y;
    header[1] = (uint32_t)width;
    header[2] = (uint32_t)(topDown ? -height : height);
    header[3] = 1u | (24u << 16);
    CopyBytes(bytes, (const Byte*)header, 40);
    for (y = 0; y < height; ++y)
        for (x = 0; x < width; ++x) {
            int inPage =
                x > width / 8 && x < width - width / 8 && y > height / 8 && y < height - height / 8;
            Byte level = (Byte)(!inPage ? 60 : (y % 16 < 2 && x % 40 < 30) ? 20 : 230);
            Byte* pixel = bytes + 40 + (uint32_t)y * stride + 3u * (uint32_t)x;
            pixel[0] = pixel[1] = pixel[2] = level;
        }
    GlobalUnlock(block);
    return block;
}

/* A 4-bit page: a type the library does not correct. */
static void* MakeFourBitPage(void) {
    void* block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 40 + 64 + 4 * 8);
    Byte* bytes = (Byte*)GlobalLock(block);
    uint32_t header[10] = {40, 8, 8, 1u | (4u << 16), 0, 0, 0, 0, 16, 0};
    CopyBytes(bytes, (const Byte*)header, 40);
    GlobalUnlock(block);
    return block;
}

static void LUMIVO_CALL CountProgress(uint32_t reserved, uint32_t range, uint32_t position,
                                      const char* name) {
    (void)reserved;
    (void)range;
    (void)position;
    (void)name;
    ++progressCalls;
}

static uint32_t nestedReason;
static void* nestedPage;

static void LUMIVO_CALL CallAgain(uint32_t reserved, uint32_t range, uint32_t position,
                                  const char* name) {
    (void)reserved;
    (void)range;
    (void)position;
    (void)name;
    if (nestedReason == 0) {
        void* result = Lumivo(nestedPage, 0, 0, NULL);
        nestedReason = result == NULL ? (uint32_t)GetLastError() : 999u;
    }
}

/* A null call: its result must be null and its reason the one expected. */
static void ExpectNull(void* result, uint32_t expected, const char* what) {
    uint32_t reason = (uint32_t)GetLastError();
    Check(result == NULL, what, 1);
    Check(reason == expected, what, reason);
    if (result != NULL)
        GlobalFree(result);
}

#ifdef _WIN32
/* Closes the correction dialog with Cancel as soon as it shows. */
static DWORD WINAPI CancelTheDialog(LPVOID unused) {
    int tries;
    (void)unused;
    for (tries = 0; tries < 400; ++tries) {
        HWND dialog = FindWindowA("#32770", "Zephine");
        if (dialog != NULL) {
            PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
            return 1;
        }
        Sleep(50);
    }
    return 0;
}
#endif

static int RunHost(void) {
    void* page = MakePage(300, 400, 0);
    void* result;
    uint32_t reason;
    FindSettings();
    RemoveSettings();

    /* No saved selection yet. */
    ExpectNull(Lumivo(page, 0, 0, NULL), LUMIVO_ERROR_NOT_FOUND, "no saved selection");

    /* Crop, Deskew, Auto Density, silently. */
    SetKey("Selected Functions", "TotalOperations", "3");
    SetKey("Selected Functions", "Operation0", "102");
    SetKey("Selected Functions", "Operation1", "103");
    SetKey("Selected Functions", "Operation2", "101");
    SetKey("Options", "Quiet", "1");
    progressCalls = 0;
    SetLastError(77);
    result = Lumivo(page, 0, 0, CountProgress);
    reason = (uint32_t)GetLastError();
    Check(result != NULL, "silent correction", reason);
    Check(reason == LUMIVO_ERROR_SUCCESS, "silent correction's code", reason);
    Check(progressCalls > 3, "progress calls", progressCalls);
    if (result != NULL) {
        const uint32_t* header = (const uint32_t*)GlobalLock(result);
        Check(header[8] == 256, "a 256-entry colour table", header[8]);
        Check((header[3] >> 16) == 24, "24 bits", header[3] >> 16);
        GlobalUnlock(result);
        GlobalFree(result);
    }

    /* Unsharp mask, auto density, descreen. */
    SetLastError(77);
    result = LumivoUnsharpMask(page, 0, 0, CountProgress);
    reason = (uint32_t)GetLastError();
    Check(result != NULL, "unsharp mask", reason);
    Check(reason == LUMIVO_ERROR_SUCCESS, "unsharp mask's code", reason);
    if (result != NULL)
        GlobalFree(result);

        /* The dialog, cancelled (Linux has none). */
#ifdef _WIN32
    {
        HANDLE watcher = CreateThread(NULL, 0, CancelTheDialog, NULL, 0, NULL);
        DWORD found = 0;
        result = Lumivo(page, 1, 0, CountProgress);
        reason = (uint32_t)GetLastError();
        WaitForSingleObject(watcher, 30000);
        GetExitCodeThread(watcher, &found);
        CloseHandle(watcher);
        Check(found == 1, "the dialog showed", found);
        SetLastError(reason);
        ExpectNull(result, LUMIVO_ERROR_CANCELLED, "cancelled dialog");
    }
#else
    ExpectNull(Lumivo(page, 1, 0, NULL), LUMIVO_ERROR_CALL_NOT_IMPLEMENTED, "dialog on Linux");
#endif

    /* A call from inside a call. */
    nestedPage = page;
    nestedReason = 0;
    result = Lumivo(page, 0, 0, CallAgain);
    Check(result != NULL, "the outer call", (uint32_t)GetLastError());
    Check(nestedReason == LUMIVO_ERROR_BUSY, "nested call", nestedReason);
    if (result != NULL)
        GlobalFree(result);

    /* The refused blocks; quiet, so that no message box waits. */
    ExpectNull(Lumivo(NULL, 0, 0, NULL), LUMIVO_ERROR_INVALID_HANDLE, "null block");
    {
        void* empty = GlobalAlloc(GMEM_MOVEABLE, 0);
        ExpectNull(LumivoUnsharpMask(empty, 0, 0, NULL), LUMIVO_ERROR_INVALID_HANDLE,
                   "block of no bytes");
        GlobalFree(empty);
    }
    {
        void* topDown = MakePage(30, 20, 1);
        ExpectNull(Lumivo(topDown, 0, 0, NULL), LUMIVO_ERROR_INVALID_DATA, "top-down page");
        GlobalFree(topDown);
    }
    {
        void* fourBit = MakeFourBitPage();
        ExpectNull(Lumivo(fourBit, 0, 0, NULL), LUMIVO_ERROR_NOT_SUPPORTED, "4-bit page");
        ExpectNull(LumivoUnsharpMask(fourBit, 0, 0, NULL), LUMIVO_ERROR_NOT_SUPPORTED,
                   "4-bit page, unsharp");
        GlobalFree(fourBit);
    }

    /* The host's block is still its own. */
    Check(GlobalFree(page) == NULL, "the host's block frees", 0);
    RemoveSettings();
    Say("c_host: ");
    SayNumber(passed);
    Say(" passed, ");
    SayNumber(failed);
    Say(" failed\n");
    return (int)failed;
}

#ifdef LUMIVO_HOST_NO_CRT
void __stdcall HostEntry(void) {
    ExitProcess((UINT)RunHost());
}
#else
int main(void) {
    return RunHost();
}
#endif
