// Fuzzes the two exported entry points as a hostile host would call them: any
// bytes as the packed DIB, any saved selection, with or without a memory
// budget that makes the images swap to temporary files.
//
// Input: byte 0 picks the entry point (bit 0), the dialog flag (bit 1) and a
// budget (bits 2-7: 0 for none, otherwise that many KiB on top of what is
// held); bytes 1-4 are the saved selection (each byte a count or an id near
// the real ones); the rest is the packed DIB, copied into a movable global
// block. Besides the sanitizers, a run traps when the host's block changed or
// a global block outlived the call.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "api/settings_file.h"
#include "framework/module_instance.h"
#include "lumivo.h"
#include "platform/memory_budget.h"
#include "platform/win32.h"

namespace {

const size_t kSelectionBytes = 5;

void LUMIVO_CALL IgnoreProgress(uint32_t, uint32_t, uint32_t, const char*) {}

// Writes the selection only when it differs from the one saved last.
void SaveSelection(const uint8_t* bytes) {
    static std::string path;
    static std::vector<int> saved(1, -1);
    if (path.empty())
        path = SettingsPathOf(ModuleInstanceHandle());
    std::vector<int> ids;
    int count = bytes[0] % (kMaxSavedOperations + 2); // one more than the dialog saves
    for (int i = 0; i < count && i < kMaxSavedOperations; ++i)
        ids.push_back(99 + bytes[1 + i] % 8); // the dialog's four and ids a replay skips
    std::vector<int> key = ids;
    key.push_back(count);
    if (key == saved)
        return;
    saved = key;
    WriteSelection(path.c_str(), ids.data(), static_cast<int>(ids.size()));
    if (count > kMaxSavedOperations)
        WritePrivateProfileStringA(kSettingsSection, kTotalOperationsKey,
                                   std::to_string(count).c_str(), path.c_str());
}

bool SameButNormalisedFields(HGLOBAL host, const uint8_t* bytes, size_t count) {
    const size_t kFrom = 20;
    const size_t kTo = 36;
    const uint8_t* now = static_cast<const uint8_t*>(GlobalLock(host));
    if (count != 0 && now == nullptr)
        return false;
    bool same = true;
    for (size_t i = 0; i < count && same; ++i)
        same = (i >= kFrom && i < kTo) || now[i] == bytes[i];
    GlobalUnlock(host);
    return same;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 + kSelectionBytes)
        return 0;
    const uint8_t mode = data[0];
    SaveSelection(data + 1);
    const uint8_t* dib = data + 1 + kSelectionBytes;
    const size_t dibBytes = size - 1 - kSelectionBytes;

    HGLOBAL host = GlobalAlloc(GMEM_MOVEABLE, dibBytes);
    if (host == nullptr)
        return 0;
    if (dibBytes != 0)
        std::memcpy(GlobalLock(host), dib, dibBytes);
    GlobalUnlock(host);
    const unsigned long long held = GlobalMemoryInUse();
    if ((mode >> 2) != 0)
        SetGlobalMemoryBudget(held + (mode >> 2) * 1024ull);

    HGLOBAL result = (mode & 1) ? LumivoUnsharpMask(host, 0, 0, IgnoreProgress)
                                : Lumivo(host, (mode & 2) ? 1 : 0, 0, IgnoreProgress);
    // Every null has its reason, and a page none.
    const DWORD reason = GetLastError();
    SetGlobalMemoryBudget(0);
    if ((result == nullptr) != (reason != ERROR_SUCCESS))
        __builtin_trap();

    // The host's block is only lent: same handle, size and bytes, but for the
    // header fields that loading normalises (biSizeImage, resolution, biClrUsed).
    if (GlobalSize(host) != dibBytes || !SameButNormalisedFields(host, dib, dibBytes))
        __builtin_trap();
    if (result == host)
        __builtin_trap();
    if (result != nullptr && GlobalFree(result) != nullptr)
        __builtin_trap();
    GlobalFree(host);
    if (GlobalMemoryInUse() != held - dibBytes)
        __builtin_trap();
    return 0;
}
