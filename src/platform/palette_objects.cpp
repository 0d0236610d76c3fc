// Palettes as plain lists of colour entries behind the GDI calls.
#include <cstring>
#include <mutex>
#include <new>
#include <unordered_set>
#include <vector>

#include "platform/win32.h"

struct HPALETTE__ {
    std::vector<PALETTEENTRY> entries;
};

namespace {

// The handles that may be dereferenced. The other calls look a handle up here first, under the
// mutex, so a null, foreign or already deleted one is refused without touching its memory.
struct PaletteSet {
    std::mutex mutex;
    std::unordered_set<HPALETTE__*> live;
};

// Created on first use and deliberately not destroyed, so palettes can still be released while
// static objects are torn down at exit.
PaletteSet& Palettes() {
    static PaletteSet* set = new PaletteSet;
    return *set;
}

} // namespace

HPALETTE WINAPI CreatePalette(const LOGPALETTE* logPalette) {
    if (logPalette == nullptr || logPalette->palNumEntries == 0)
        return nullptr;
    HPALETTE palette = new (std::nothrow) HPALETTE__;
    if (palette == nullptr)
        return nullptr;
    // palPalEntry is declared with one element but runs on for palNumEntries; the caller's block
    // must really be that long.
    palette->entries.assign(logPalette->palPalEntry,
                            logPalette->palPalEntry + logPalette->palNumEntries);
    PaletteSet& set = Palettes();
    std::lock_guard<std::mutex> hold(set.mutex);
    set.live.insert(palette);
    return palette;
}

UINT WINAPI GetPaletteEntries(HPALETTE palette, UINT start, UINT count, LPPALETTEENTRY entries) {
    PaletteSet& set = Palettes();
    std::lock_guard<std::mutex> hold(set.mutex);
    if (set.live.count(palette) == 0 || start >= palette->entries.size())
        return 0;
    // Cannot wrap, since start is below the size. With 16 entries, start 10 and count 20 copy 6.
    UINT available = static_cast<UINT>(palette->entries.size()) - start;
    UINT n = count < available ? count : available;
    if (entries != nullptr)
        std::memcpy(entries, palette->entries.data() + start, n * sizeof(PALETTEENTRY));
    return n;
}

int WINAPI GetObjectA(HGDIOBJ object, int bytes, LPVOID out) {
    PaletteSet& set = Palettes();
    std::lock_guard<std::mutex> hold(set.mutex);
    HPALETTE palette = static_cast<HPALETTE>(object);
    if (set.live.count(palette) == 0 || out == nullptr || bytes < 2)
        return 0;
    // Loses nothing: the size came from palNumEntries, itself a WORD. Only these two bytes are
    // written, however large the buffer.
    WORD count = static_cast<WORD>(palette->entries.size());
    std::memcpy(out, &count, sizeof count);
    return 2;
}

BOOL WINAPI DeleteObject(HGDIOBJ object) {
    PaletteSet& set = Palettes();
    std::lock_guard<std::mutex> hold(set.mutex);
    HPALETTE palette = static_cast<HPALETTE>(object);
    // Unlisted before the delete and under the same lock, so no reader is still using the entries;
    // a second delete of the handle finds nothing and returns FALSE.
    if (set.live.erase(palette) == 0)
        return FALSE;
    delete palette;
    return TRUE;
}
