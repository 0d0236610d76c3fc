// The real lumivo.dll, loaded as a host loads it: entry points taken by
// ordinal and by name, called with GlobalAlloc'd blocks.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "lumivo.h"

namespace {

// GetProcAddress returns an untyped address, so the compiler cannot check this signature or its
// calling convention; both must match the library's exports.
typedef LumivoDib(LUMIVO_CALL* EntryPoint)(LumivoDib, uint32_t, uint32_t, HostProgressProc);

// Holds the library loaded for one test. Entry points taken from it are valid until the destructor
// unloads it, so they must not outlive the Module.
struct Module {
    HMODULE handle = LoadLibraryA("lumivo.dll");
    ~Module() {
        if (handle != nullptr)
            FreeLibrary(handle);
    }
    // The ordinal travels in the pointer argument in place of a name. An export that does not
    // exist gives null.
    EntryPoint Ordinal(int ordinal) const {
        return reinterpret_cast<EntryPoint>(
            reinterpret_cast<void*>(GetProcAddress(handle, MAKEINTRESOURCEA(ordinal))));
    }
    EntryPoint Named(const char* name) const {
        return reinterpret_cast<EntryPoint>(reinterpret_cast<void*>(GetProcAddress(handle, name)));
    }
};

// The settings file beside a module, as a host finds it: a path too long for
// the profile functions is taken in the folder's short form.
std::string SettingsPath(HMODULE module) {
    // Larger than MAX_PATH, because the long folder test loads the library from a deep path.
    char path[1024] = {0};
    GetModuleFileNameA(module, path, sizeof path);
    std::string dir = path;
    dir = dir.substr(0, dir.rfind('\\'));
    // The 11 characters are the backslash and the file name, and MAX_PATH (260) counts the closing
    // zero. A folder of 248 characters gives 259 and is used as it is; one of 249 gives 260 and
    // needs the short form.
    if (dir.size() + 11 >= MAX_PATH) {
        std::wstring wide = L"\\\\?\\" + std::wstring(dir.begin(), dir.end());
        wchar_t shortName[1024] = {0};
        GetShortPathNameW(wide.c_str(), shortName, 1024);
        // Drops the four characters of the prefix, which was added for the short name call alone.
        std::wstring folder = shortName + 4;
        dir = std::string(folder.begin(), folder.end());
    }
    return dir + "\\Lumivo.ini";
}

// Writes all four slots, with 0 in the unused ones, so a longer earlier selection leaves nothing
// behind: {105} gives a total of 1, then 105, 0, 0, 0. Takes at most four ids, since the total
// would count more than the slots hold.
void SaveSelection(HMODULE module, const std::vector<int>& ids) {
    std::string path = SettingsPath(module);
    char value[16];
    std::snprintf(value, sizeof value, "%d", static_cast<int>(ids.size()));
    WritePrivateProfileStringA("Selected Functions", "TotalOperations", value, path.c_str());
    for (size_t i = 0; i < 4; ++i) {
        char key[16];
        std::snprintf(key, sizeof key, "Operation%d", static_cast<int>(i));
        std::snprintf(value, sizeof value, "%d", i < ids.size() ? ids[i] : 0);
        WritePrivateProfileStringA("Selected Functions", key, value, path.c_str());
    }
}

// A packed DIB in a movable block; rows filled with a pattern.
HGLOBAL MakeDib(int width, int height, int bits, int colours, bool greyRamp) {
    // Rows are padded to a multiple of four bytes: 37 pixels of 24 bits are 888 bits or 111 bytes,
    // which makes a stride of 112.
    DWORD stride = ((static_cast<DWORD>(bits * width) + 31u) / 32u) * 4u;
    DWORD size = 40u + 4u * static_cast<DWORD>(colours) + stride * static_cast<DWORD>(height);
    // Zeroed memory leaves the header fields not set below at 0, which for the compression field
    // means plain uncompressed rows.
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size);
    BYTE* bytes = static_cast<BYTE*>(GlobalLock(block));
    BITMAPINFOHEADER* header = reinterpret_cast<BITMAPINFOHEADER*>(bytes);
    header->biSize = 40;
    header->biWidth = width;
    header->biHeight = height;
    header->biPlanes = 1;
    header->biBitCount = static_cast<WORD>(bits);
    header->biXPelsPerMeter = 11811;
    header->biYPelsPerMeter = 11811;
    header->biClrUsed = static_cast<DWORD>(colours);
    RGBQUAD* table = reinterpret_cast<RGBQUAD*>(bytes + 40);
    for (int k = 0; k < colours; ++k) {
        BYTE level = greyRamp ? static_cast<BYTE>(k) : static_cast<BYTE>(255 - k);
        table[k] = {level, level, level, 0};
    }
    BYTE* rows = bytes + 40 + 4 * colours;
    // The pattern runs through the padding too, so results are compared through Pixels, which
    // skips it. The row term adds a shift from one row to the next.
    for (DWORD i = 0; i < stride * static_cast<DWORD>(height); ++i)
        rows[i] = static_cast<BYTE>((i * 37u + i / stride * 11u) & 0xFF);
    GlobalUnlock(block);
    return block;
}

std::vector<BYTE> Bytes(HGLOBAL block) {
    // The system may round a block up, so this can return more bytes than were asked for. Pixels
    // is unaffected, as it finds the rows from the header.
    size_t size = GlobalSize(block);
    const BYTE* bytes = static_cast<const BYTE*>(GlobalLock(block));
    std::vector<BYTE> out(bytes, bytes + size);
    GlobalUnlock(block);
    return out;
}

// The pixel rows of a packed DIB without their padding, which nobody writes.
std::vector<BYTE> Pixels(HGLOBAL block) {
    std::vector<BYTE> all = Bytes(block);
    const BITMAPINFOHEADER* header = reinterpret_cast<const BITMAPINFOHEADER*>(all.data());
    DWORD stride = ((header->biBitCount * static_cast<DWORD>(header->biWidth) + 31u) / 32u) * 4u;
    DWORD rowBytes = (header->biBitCount * static_cast<DWORD>(header->biWidth) + 7u) / 8u;
    // The table's length is taken from biClrUsed as written, even for 24 bits, and 0 means no
    // table. An 8 bit DIB must therefore state its 256 colours. Height must be positive, or no
    // rows are returned.
    size_t start = 40u + 4u * header->biClrUsed;
    std::vector<BYTE> out;
    for (LONG y = 0; y < header->biHeight; ++y) {
        const BYTE* row = all.data() + start + static_cast<size_t>(y) * stride;
        out.insert(out.end(), row, row + rowBytes);
    }
    return out;
}

// The callback has no context argument, so its calls are collected in a global that a test clears
// first. Range and position share one number: 100 of 100 is stored as 10000100, which stays
// unambiguous for positions below 100000.
std::vector<uint32_t> positions;
void LUMIVO_CALL Record(uint32_t, uint32_t range, uint32_t position, const char*) {
    positions.push_back(range * 100000u + position);
}

// Finds a window of the library (by default its message box) from a second
// thread, reads it and closes it with a command (by default OK).
struct BoxWatcher {
    const char* title = "Lumivo";
    WPARAM command = IDOK;
    std::string text, caption;
    HANDLE thread = nullptr;
    volatile bool stop = false;

    // Polls for up to 30 seconds (600 tries, 50 ms apart), or until stop is set. #32770 is the
    // system's window class for dialogs, message boxes included.
    static DWORD WINAPI Run(LPVOID self) {
        BoxWatcher* watcher = static_cast<BoxWatcher*>(self);
        for (int tries = 0; tries < 600 && !watcher->stop; ++tries) {
            HWND box = FindWindowA("#32770", watcher->title);
            if (box != nullptr) {
                char buffer[256] = {0};
                // Set once a window is found, so an empty caption afterwards means that none was
                // seen.
                watcher->caption = watcher->title;
                HWND label = GetDlgItem(box, 0xFFFF);
                if (label != nullptr)
                    GetWindowTextA(label, buffer, sizeof buffer);
                watcher->text = buffer;
                // The text is read before this, as the command ends the window. Posting does not
                // wait for the window's thread to handle it.
                PostMessageA(box, WM_COMMAND, watcher->command, 0);
                return 0;
            }
            Sleep(50);
        }
        return 0;
    }
    // Must run before the library call: a modal box holds the calling thread until something else
    // closes it.
    void Start() { thread = CreateThread(nullptr, 0, Run, this, 0, nullptr); }
    // Must run before text and caption are read and before the watcher is destroyed, because the
    // thread writes to them through its pointer. If no box came, stop ends the thread at its next
    // poll.
    void Join() {
        stop = true;
        WaitForSingleObject(thread, 30000);
        CloseHandle(thread);
    }
};

} // namespace

TEST(Dll, ExportsEntryPointsByOrdinalAndName) {
    Module module;
    ASSERT_NE(module.handle, nullptr);
    EXPECT_NE(module.Ordinal(1), nullptr);
    EXPECT_NE(module.Ordinal(2), nullptr);
    // Equal addresses tie each ordinal to its name, so hosts that link either way reach the same
    // function.
    EXPECT_EQ(reinterpret_cast<void*>(module.Ordinal(1)),
              reinterpret_cast<void*>(module.Named("Lumivo")));
    EXPECT_EQ(reinterpret_cast<void*>(module.Ordinal(2)),
              reinterpret_cast<void*>(module.Named("LumivoUnsharpMask")));
}

TEST(Dll, SilentRoundTripKeepsEveryPixelAndTheHostBlock) {
    Module module;
    // An id that runs nothing: the working copy comes back unchanged.
    SaveSelection(module.handle, {105});
    struct Case {
        int bits, colours;
    } cases[] = {{24, 0}, {8, 256}};
    for (const Case& c : cases) {
        HGLOBAL host = MakeDib(37, 11, c.bits, c.colours, true);
        std::vector<BYTE> before = Pixels(host);
        positions.clear();
        // A stale error is planted so that success can be read below only if the call cleared it.
        SetLastError(ERROR_INVALID_DATA);
        LumivoDib result = module.Ordinal(1)(host, 0, 0, Record);
        // Nothing failed: the call leaves no error behind.
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
        ASSERT_NE(result, nullptr) << c.bits;
        EXPECT_EQ(Pixels(result), before);
        const BITMAPINFOHEADER* header = static_cast<const BITMAPINFOHEADER*>(GlobalLock(result));
        // The 24 bit page went in with 0 colours and also comes back with 256, so its rows begin
        // after a table; Pixels allows for that.
        EXPECT_EQ(header->biClrUsed, 256u);
        EXPECT_EQ(header->biXPelsPerMeter, 11811);
        GlobalUnlock(result);
        EXPECT_EQ(Pixels(host), before);
        // Exactly one progress report is expected, 100 of 100.
        EXPECT_EQ(positions, std::vector<uint32_t>{100u * 100000u + 100u});
        GlobalFree(result);
        // GlobalFree returns null on success, so the block is still the host's to free after the
        // call.
        EXPECT_EQ(GlobalFree(host), nullptr);
    }
    DeleteFileA(SettingsPath(module.handle).c_str());
}

TEST(Dll, RefusedTypeShowsTheMessageAndKeepsTheHostBlock) {
    Module module;
    SaveSelection(module.handle, {105});
    HGLOBAL host = MakeDib(16, 4, 4, 16, false);
    std::vector<BYTE> before = Pixels(host);
    BoxWatcher watcher;
    watcher.Start();
    SetLastError(ERROR_INVALID_DATA);
    LumivoDib result = module.Named("Lumivo")(host, 0, 0, nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_SUPPORTED));
    watcher.Join();
    EXPECT_EQ(result, nullptr);
    EXPECT_EQ(watcher.text, "Cannot support this image type");
    EXPECT_EQ(watcher.caption, "Lumivo");
    EXPECT_EQ(Pixels(host), before);
    EXPECT_EQ(GlobalFree(host), nullptr);
    DeleteFileA(SettingsPath(module.handle).c_str());
}

TEST(Dll, AQuietHostGetsTheReasonWithoutTheBox) {
    Module module;
    SaveSelection(module.handle, {105});
    std::string settings = SettingsPath(module.handle);
    WritePrivateProfileStringA("Options", "Quiet", "1", settings.c_str());
    HGLOBAL host = MakeDib(16, 4, 4, 16, false);
    // Would close a box, were one shown, so that the test ends either way.
    BoxWatcher watcher;
    watcher.Start();
    LumivoDib result = module.Named("Lumivo")(host, 0, 0, nullptr);
    // Read straight after the call, before other system calls on this thread can replace it.
    DWORD reason = GetLastError();
    watcher.Join();
    EXPECT_EQ(result, nullptr);
    EXPECT_EQ(reason, static_cast<DWORD>(ERROR_NOT_SUPPORTED));
    EXPECT_EQ(watcher.caption, "") << "a box was shown";
    EXPECT_EQ(GlobalFree(host), nullptr);
    DeleteFileA(settings.c_str());
}

TEST(Dll, EveryNullHasItsReason) {
    Module module;
    DeleteFileA(SettingsPath(module.handle).c_str());
    HGLOBAL page = MakeDib(37, 11, 24, 0, true);
    // A movable block of size 0 has a valid handle but no memory behind it, so it passes a plain
    // null check and fails only when locked.
    HGLOBAL empty = GlobalAlloc(GMEM_MOVEABLE, 0);
    HGLOBAL topDown = MakeDib(37, 11, 24, 0, true);
    // A negative height marks a DIB whose rows run from the top down.
    static_cast<BITMAPINFOHEADER*>(GlobalLock(topDown))->biHeight = -11;
    GlobalUnlock(topDown);
    struct Case {
        const char* what;
        int ordinal;
        HGLOBAL dib;
        int32_t dialog;
        DWORD reason;
    } cases[] = {
        {"null", 1, nullptr, 0, ERROR_INVALID_HANDLE},
        {"null, unsharp", 2, nullptr, 0, ERROR_INVALID_HANDLE},
        {"block of no bytes", 1, empty, 0, ERROR_INVALID_HANDLE},
        {"top-down", 2, topDown, 0, ERROR_INVALID_DATA},
        {"no saved selection", 1, page, 0, ERROR_NOT_FOUND},
    };
    for (const Case& c : cases) {
        // Matches none of the expected reasons, so a path that sets no error fails the check.
        SetLastError(12345);
        LumivoDib result =
            module.Ordinal(c.ordinal)(c.dib, static_cast<uint32_t>(c.dialog), 0, nullptr);
        EXPECT_EQ(GetLastError(), c.reason) << c.what;
        EXPECT_EQ(result, nullptr) << c.what;
    }
    GlobalFree(topDown);
    GlobalFree(empty);

    // The dialog, cancelled.
    SaveSelection(module.handle, {101});
    // The dialog is modal, so the watcher has to cancel it from its own thread while the call
    // below waits.
    BoxWatcher dialog;
    dialog.title = "Zephine";
    dialog.command = IDCANCEL;
    dialog.Start();
    SetLastError(12345);
    LumivoDib result = module.Named("Lumivo")(page, 1, 0, nullptr);
    DWORD reason = GetLastError();
    dialog.Join();
    EXPECT_EQ(dialog.caption, "Zephine");
    EXPECT_EQ(result, nullptr);
    EXPECT_EQ(reason, static_cast<DWORD>(ERROR_CANCELLED));
    GlobalFree(page);
    DeleteFileA(SettingsPath(module.handle).c_str());
}

// The module in a folder whose path is longer than MAX_PATH finds its
// settings beside it as anywhere else. (The folders are made with the
// wide-character functions, which take such paths.)
TEST(Dll, FindsItsSettingsInALongFolder) {
    wchar_t here[MAX_PATH] = {0};
    GetCurrentDirectoryW(MAX_PATH, here);
    std::wstring folder = std::wstring(L"\\\\?\\") + here + L"\\long";
    std::vector<std::wstring> made;
    while (folder.size() < 300) {
        // A folder left by an interrupted run is accepted.
        ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr) ||
                    GetLastError() == ERROR_ALREADY_EXISTS)
            << folder.size();
        made.push_back(folder);
        folder += L"\\" + std::wstring(60, L'd');
    }
    // The loop adds the next name after creating a folder, so the last name built does not exist.
    // This steps back to the deepest folder that does.
    folder = made.back();
    std::wstring copy = folder + L"\\lumivo.dll";
    ASSERT_TRUE(CopyFileW(L"lumivo.dll", copy.c_str(), FALSE));
    HMODULE handle = LoadLibraryW(copy.c_str());
    ASSERT_NE(handle, nullptr) << GetLastError();
    EntryPoint entry =
        reinterpret_cast<EntryPoint>(reinterpret_cast<void*>(GetProcAddress(handle, "Lumivo")));
    SaveSelection(handle, {105});
    std::string settings = SettingsPath(handle);
    // The system's profile functions take no path this long: the library,
    // and a host, reach the file by the folder's short name.
    EXPECT_LT(settings.size(), static_cast<size_t>(MAX_PATH));
    // The tilde shows that a short name was used, which needs a volume that keeps short names.
    EXPECT_NE(settings.find('~'), std::string::npos) << settings;
    HGLOBAL page = MakeDib(37, 11, 24, 0, true);
    LumivoDib result = entry(page, 0, 0, nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_NE(result, nullptr);
    GlobalFree(result);
    GlobalFree(page);
    DeleteFileA(settings.c_str());
    // The order matters from here: a loaded library cannot be deleted, and a folder must be empty
    // to be removed, so the folders go last, innermost first.
    FreeLibrary(handle);
    DeleteFileW(copy.c_str());
    for (auto it = made.rbegin(); it != made.rend(); ++it)
        RemoveDirectoryW(it->c_str());
}
