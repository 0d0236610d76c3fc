/*
 * Builds packed DIBs and library images filled with a repeatable byte pattern and reads their rows
 * back without padding, so a test can compare pixels before and after an operation. The rest
 * stands in for the host: a hook catches message boxes, a callback collects progress calls, and a
 * settings file is removed before and after use. The recorders share state at file level, namely
 * one active recorder pointer and one growing list of progress calls. A listener registered during
 * static initialisation clears the recorded storage failure before each test.
 */
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "api/entry_points.h"
#include "api/settings_file.h"
#include "framework/message_box.h"
#include "framework/module_instance.h"
#include "memory/storage_failure.h"

namespace {

// The low 8 bits of a weighted sum, so the same arguments give the same byte on every run. With
// seed 1, x 2, y 3 and c 0 it is 131 + 14 + 39 + 0 + 6 = 190. The x * y term keeps one row from
// being just a shifted copy of another.
BYTE PixelByte(unsigned seed, int x, int y, int c) {
    return static_cast<BYTE>((seed * 131u + static_cast<unsigned>(x) * 7u +
                              static_cast<unsigned>(y) * 13u + static_cast<unsigned>(c) * 29u +
                              static_cast<unsigned>(x * y)) &
                             0xFF);
}

// Lets the plain hook function reach the recorder object. There is one slot, so recorders must not
// overlap in time.
MessageBoxRecorder* activeRecorder = nullptr;

int RecordBox(HWND, LPCSTR text, LPCSTR caption, UINT) {
    if (activeRecorder != nullptr)
        activeRecorder->boxes.push_back({text, caption});
    // Answers as if OK had been pressed, so the caller goes on without waiting for a user.
    return IDOK;
}

// Every test starts as a fresh call does, with no storage failure recorded
// (the Windows suite runs all tests in one process).
class FreshFailureState : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override { ClearStorageFailure(); }
};

// The constant exists for its initialiser, which runs before main and so before the first test.
// The listener list takes ownership of the appended object.
const bool freshFailureStateListening = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new FreshFailureState);
    return true;
}();

} // namespace

// Entry k is the grey of level k, so an 8-bit pixel value is its own brightness.
std::vector<RGBQUAD> GreyRamp() {
    std::vector<RGBQUAD> ramp(256);
    for (int k = 0; k < 256; ++k)
        ramp[k] = {static_cast<BYTE>(k), static_cast<BYTE>(k), static_cast<BYTE>(k), 0};
    return ramp;
}

DibShape PageShape(int bits, int width, int height) {
    DibShape shape;
    shape.width = width;
    shape.height = height;
    shape.bits = bits;
    if (bits == 8)
        shape.colours = GreyRamp();
    return shape;
}

// Returns an unlocked block that the caller owns. Rows follow the colour table in memory order, so
// y 0 is the bottom row of the picture.
HGLOBAL MakeDib(const DibShape& shape, unsigned seed) {
    // Rows are rounded up to whole 32-bit units: 5 pixels of 24 bits are 120 bits, which gives 16
    // bytes a row, while rowBytes below is 15. The spare byte keeps the zero from GMEM_ZEROINIT.
    DWORD stride =
        ((static_cast<DWORD>(shape.bits) * static_cast<DWORD>(shape.width) + 31u) / 32u) * 4u;
    DWORD table = 4u * static_cast<DWORD>(shape.colours.size());
    DWORD size = 40u + table + stride * static_cast<DWORD>(shape.height);
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size);
    BYTE* bytes = static_cast<BYTE*>(GlobalLock(block));
    BITMAPINFOHEADER header = {};
    header.biSize = 40;
    header.biWidth = shape.width;
    header.biHeight = shape.height;
    header.biPlanes = 1;
    header.biBitCount = static_cast<WORD>(shape.bits);
    header.biXPelsPerMeter = shape.xppm;
    header.biYPelsPerMeter = shape.yppm;
    // A count of 0 makes a reader derive the table size from the depth, as DibPixels does, so it
    // suits a shape of 8 bits or less with a full table.
    header.biClrUsed = shape.clrUsedZero ? 0u : static_cast<DWORD>(shape.colours.size());
    std::memcpy(bytes, &header, 40);
    if (table != 0)
        std::memcpy(bytes + 40, shape.colours.data(), table);
    BYTE* rows = bytes + 40 + table;
    DWORD rowBytes = (static_cast<DWORD>(shape.bits) * static_cast<DWORD>(shape.width) + 7u) / 8u;
    for (int y = 0; y < shape.height; ++y)
        for (DWORD i = 0; i < rowBytes; ++i)
            rows[static_cast<DWORD>(y) * stride + i] = PixelByte(seed, static_cast<int>(i), y, 0);
    GlobalUnlock(block);
    return block;
}

std::vector<BYTE> BlockBytes(HGLOBAL block) {
    // GlobalSize may report more than was asked for at allocation, so the copy can end in bytes
    // beyond the last row.
    size_t size = GlobalSize(block);
    const BYTE* bytes = static_cast<const BYTE*>(GlobalLock(block));
    std::vector<BYTE> out(bytes, bytes + size);
    GlobalUnlock(block);
    return out;
}

std::vector<BYTE> DibPixels(HGLOBAL block) {
    std::vector<BYTE> all = BlockBytes(block);
    BITMAPINFOHEADER header;
    std::memcpy(&header, all.data(), 40);
    DWORD colours = header.biClrUsed;
    // A count of 0 means a full table at 8 bits or less: 256 entries for 8 bits, so the rows start
    // at 40 + 1024 = 1064. At 24 bits it means no table.
    if (colours == 0 && header.biBitCount <= 8)
        colours = 1u << header.biBitCount;
    DWORD stride = ((header.biBitCount * static_cast<DWORD>(header.biWidth) + 31u) / 32u) * 4u;
    DWORD rowBytes = (header.biBitCount * static_cast<DWORD>(header.biWidth) + 7u) / 8u;
    size_t start = 40u + 4u * colours;
    std::vector<BYTE> out;
    for (LONG y = 0; y < header.biHeight; ++y) {
        const BYTE* row = all.data() + start + static_cast<size_t>(y) * stride;
        out.insert(out.end(), row, row + rowBytes);
    }
    return out;
}

// The caller deletes the image. The pattern runs through the whole row buffer, which is 8 bytes
// longer than the stride.
DibImage* MakeImage(ImageType type, int width, int height, unsigned seed) {
    DibImage* image = new DibImage;
    image->Create(type, width, height, 0, nullptr, 11811, 11811, kStorageMemoryThenFile);
    std::vector<BYTE> row(static_cast<size_t>(image->Stride()) + 8);
    for (int y = 0; y < height; ++y) {
        for (size_t i = 0; i < row.size(); ++i)
            row[i] = PixelByte(seed, static_cast<int>(i), y, 0);
        image->WriteRow(y, row.data());
    }
    return image;
}

std::vector<BYTE> ImageRows(DibImage* image) {
    DWORD rowBytes = image->RowByteCount();
    std::vector<BYTE> out;
    std::vector<BYTE> row(rowBytes);
    for (LONG y = 0; y < image->Height(); ++y) {
        image->ReadRow(y, row.data());
        out.insert(out.end(), row.begin(), row.end());
    }
    return out;
}

// The recorder is set before the hook goes in, and the destructor takes the hook out before
// clearing it, so a box shown in between still finds a live recorder.
MessageBoxRecorder::MessageBoxRecorder() {
    activeRecorder = this;
    SetMessageBoxHook(RecordBox);
}

MessageBoxRecorder::~MessageBoxRecorder() {
    SetMessageBoxHook(nullptr);
    activeRecorder = nullptr;
}

// RecordProgress only appends, so calls from an earlier test in the same process stay until the
// list is cleared.
std::vector<ProgressCall> progressCalls;

void LUMIVO_CALL RecordProgress(uint32_t reserved, uint32_t range, uint32_t position,
                                const char* name) {
    progressCalls.push_back({reserved, range, position, name != nullptr ? name : ""});
}

SettingsFile::SettingsFile() {
    hModuleInstance = ModuleInstanceHandle();
    path = SettingsPath();
    // Drops a file left by an earlier run. If there is none the removal simply fails, and the
    // result is not needed.
    std::remove(path.c_str());
}

SettingsFile::~SettingsFile() {
    std::remove(path.c_str());
}

void SettingsFile::Select(const std::vector<int>& ids) {
    WriteSelection(path.c_str(), ids.data(), static_cast<int>(ids.size()));
}

// A null value deletes the key, as WritePrivateProfileStringA defines it.
void SettingsFile::Set(const char* key, const char* value) {
    WritePrivateProfileStringA(kSettingsSection, key, value, path.c_str());
}
