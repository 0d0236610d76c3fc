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

// Loads the built library and checks its two exports from outside: ordinals 1 and 2 match the
// exported names, a silent run returns a separate block with equal pixels, and a refused image
// raises a message box. The operations to run come from an ini file beside the library, so tests
// that process an image write it first and delete it at the end. Progress reports collect in a
// shared list, which is cleared before the call that is measured. A message box blocks its caller,
// so the thread that closes it must be started before the call.
typedef LumivoDib(LUMIVO_CALL* EntryPoint)(LumivoDib, uint32_t, uint32_t, HostProgressProc);

// Owns one load of the library, so pointers from Ordinal and Named may be called only while the
// Module lives. A failed load leaves the handle null and the destructor then frees nothing.
struct Module {
    HMODULE handle = LoadLibraryA("lumivo.dll");
    ~Module() {
        if (handle != nullptr)
            FreeLibrary(handle);
    }
    EntryPoint Ordinal(int ordinal) const {
        // MAKEINTRESOURCEA packs the number into the name argument, which is how GetProcAddress
        // tells an ordinal from a string. An ordinal that is not exported gives null.
        return reinterpret_cast<EntryPoint>(
            reinterpret_cast<void*>(GetProcAddress(handle, MAKEINTRESOURCEA(ordinal))));
    }
    EntryPoint Named(const char* name) const {
        return reinterpret_cast<EntryPoint>(reinterpret_cast<void*>(GetProcAddress(handle, name)));
    }
};

std::string SettingsPath(HMODULE module) {
    char path[MAX_PATH] = {0};
    GetModuleFileNameA(module, path, sizeof path);
    std::string dir = path;
    // The full path matters: the profile functions look for a bare file name in the Windows
    // directory, not beside the library.
    return dir.substr(0, dir.rfind('\\')) + "\\Lumivo.ini";
}

void SaveSelection(HMODULE module, const std::vector<int>& ids) {
    std::string path = SettingsPath(module);
    char value[16];
    std::snprintf(value, sizeof value, "%d", static_cast<int>(ids.size()));
    WritePrivateProfileStringA("Selected Functions", "TotalOperations", value, path.c_str());
    // All four slots are written whatever the count, with 0 in the unused ones, so no id from an
    // earlier selection survives. For {105} the file gets a total of 1, then 105, 0, 0, 0.
    for (size_t i = 0; i < 4; ++i) {
        char key[16];
        std::snprintf(key, sizeof key, "Operation%d", static_cast<int>(i));
        std::snprintf(value, sizeof value, "%d", i < ids.size() ? ids[i] : 0);
        WritePrivateProfileStringA("Selected Functions", key, value, path.c_str());
    }
}

// A packed DIB in a movable block; rows filled with a pattern.
HGLOBAL MakeDib(int width, int height, int bits, int colours, bool greyRamp) {
    // DIB rows are padded to a multiple of four bytes. 37 pixels at 24 bits are 888 bits, which
    // round up to 28 words, or 112 bytes for 111 bytes of pixels.
    DWORD stride = ((static_cast<DWORD>(bits * width) + 31u) / 32u) * 4u;
    DWORD size = 40u + 4u * static_cast<DWORD>(colours) + stride * static_cast<DWORD>(height);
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
        // Without the ramp the greys run downwards from 255, so entry k no longer holds level k.
        BYTE level = greyRamp ? static_cast<BYTE>(k) : static_cast<BYTE>(255 - k);
        table[k] = {level, level, level, 0};
    }
    BYTE* rows = bytes + 40 + 4 * colours;
    // The row number adds 11 for each row, so the pattern depends on the row as well as the
    // offset. With a stride of 40, the first byte of row 1 is (1480 + 11) & 0xFF = 211.
    for (DWORD i = 0; i < stride * static_cast<DWORD>(height); ++i)
        rows[i] = static_cast<BYTE>((i * 37u + i / stride * 11u) & 0xFF);
    GlobalUnlock(block);
    return block;
}

std::vector<BYTE> Bytes(HGLOBAL block) {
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
    // The table length is taken from the block's own header, so a result with 256 entries and a
    // host block with none can be compared: their rows start at 1064 and 40.
    size_t start = 40u + 4u * header->biClrUsed;
    std::vector<BYTE> out;
    for (LONG y = 0; y < header->biHeight; ++y) {
        const BYTE* row = all.data() + start + static_cast<size_t>(y) * stride;
        out.insert(out.end(), row, row + rowBytes);
    }
    return out;
}

std::vector<uint32_t> positions;
void LUMIVO_CALL Record(uint32_t, uint32_t range, uint32_t position, const char*) {
    // Packs both values into one number for easy comparison; they stay distinguishable while
    // position is below 100000.
    positions.push_back(range * 100000u + position);
}

// Finds the library's message box from a second thread, reads it and closes it.
struct BoxWatcher {
    std::string text, caption;
    HANDLE thread = nullptr;
    volatile bool stop = false;

    static DWORD WINAPI Run(LPVOID self) {
        BoxWatcher* watcher = static_cast<BoxWatcher*>(self);
        // 600 tries with 50 ms sleeps give the box about 30 seconds to appear, in line with the
        // wait in Join.
        for (int tries = 0; tries < 600 && !watcher->stop; ++tries) {
            // #32770 is the window class of system dialogs, message boxes included. The caption is
            // part of the search, so finding the box is what proves it.
            HWND box = FindWindowA("#32770", "Lumivo");
            if (box != nullptr) {
                char buffer[256] = {0};
                watcher->caption = "Lumivo";
                HWND label = GetDlgItem(box, 0xFFFF);
                if (label != nullptr)
                    GetWindowTextA(label, buffer, sizeof buffer);
                watcher->text = buffer;
                // Posting queues the OK command without waiting for the box to handle it, so this
                // thread can finish at once.
                PostMessageA(box, WM_COMMAND, IDOK, 0);
                return 0;
            }
            Sleep(50);
        }
        return 0;
    }
    void Start() { thread = CreateThread(nullptr, 0, Run, this, 0, nullptr); }
    // Call this after the library call has returned. The stop flag ends the polling early if no
    // box came, and the wait makes text and caption complete before the test reads them.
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
        // A stale error is planted so that finding ERROR_SUCCESS afterwards proves the call reset
        // it.
        SetLastError(ERROR_INVALID_DATA);
        LumivoDib result = module.Ordinal(1)(host, 0, 0, Record);
        // Nothing failed: the call leaves no error behind.
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
        ASSERT_NE(result, nullptr) << c.bits;
        EXPECT_EQ(Pixels(result), before);
        const BITMAPINFOHEADER* header = static_cast<const BITMAPINFOHEADER*>(GlobalLock(result));
        // The result carries a full table of 256 entries even for the 24-bit source, which had
        // none.
        EXPECT_EQ(header->biClrUsed, 256u);
        EXPECT_EQ(header->biXPelsPerMeter, 11811);
        GlobalUnlock(result);
        EXPECT_EQ(Pixels(host), before);
        // Exactly one report is expected, position 100 of range 100, packed by Record as 10000100.
        EXPECT_EQ(positions, std::vector<uint32_t>{100u * 100000u + 100u});
        GlobalFree(result);
        // GlobalFree returns null on success, which shows that the library left the host's block
        // for the host to free.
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
    // Must come before the call below, which does not return until its message box is closed.
    watcher.Start();
    SetLastError(ERROR_INVALID_DATA);
    LumivoDib result = module.Named("Lumivo")(host, 0, 0, nullptr);
    // A refused type is no storage failure.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
    watcher.Join();
    EXPECT_EQ(result, nullptr);
    EXPECT_EQ(watcher.text, "Cannot support this image type");
    EXPECT_EQ(watcher.caption, "Lumivo");
    EXPECT_EQ(Pixels(host), before);
    EXPECT_EQ(GlobalFree(host), nullptr);
    DeleteFileA(SettingsPath(module.handle).c_str());
}
