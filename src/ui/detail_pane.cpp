// A detail pane keeps its section as a small packed DIB of its own (the
// image's header and colour table with the section's size, then its rows
// bottom-up), made once per spot with ReadSpan, wherever the image's rows
// are (memory or its temporary file).
#include "ui/detail_pane.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

const char kDetailPaneClass[] = "ZephineDetailPaneClass";

namespace {

struct Section {
    std::vector<BYTE> format; // header and colour table
    std::vector<BYTE> rows;   // bottom-up, each padded to 4 bytes
    LONG width = 0;
    LONG height = 0;
};

Section* PaneSection(HWND pane) {
    return reinterpret_cast<Section*>(GetWindowLongPtrA(pane, 0));
}

// The section of image with top-left (x, y) and size width x height, which
// lie inside it; false when a row cannot be read or memory runs short.
bool CopySection(DibImage* image, LONG x, LONG y, LONG width, LONG height, Section& section) {
    const DWORD bytesPerPixel = image->BytesPerPixel();
    const size_t stride =
        (static_cast<size_t>(width) * bytesPerPixel + 3u) & ~static_cast<size_t>(3);
    try {
        const BYTE* header = reinterpret_cast<const BYTE*>(image->Header());
        section.format.assign(header, header + image->HeaderSize());
        section.rows.assign(stride * static_cast<size_t>(height), 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    BITMAPINFOHEADER* format = reinterpret_cast<BITMAPINFOHEADER*>(section.format.data());
    format->biWidth = width;
    format->biHeight = height;
    format->biCompression = BI_RGB;
    format->biSizeImage = static_cast<DWORD>(section.rows.size());
    for (LONG row = 0; row < height; ++row) {
        BYTE* target = section.rows.data() + stride * static_cast<size_t>(height - 1 - row);
        if (!image->ReadSpan(x, x + width - 1, y + row, target))
            return false;
    }
    section.width = width;
    section.height = height;
    return true;
}

// Where a section of the given size stands in a pane of the given client
// size: centred, so that a small image sits in the middle of its pane.
POINT SectionPlace(const RECT& client, LONG width, LONG height) {
    POINT place = {(client.right - width) / 2, (client.bottom - height) / 2};
    return place;
}

void Paint(HWND pane) {
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(pane, &paint);
    const Section* section = PaneSection(pane);
    if (section != nullptr && section->width > 0 && section->height > 0) {
        RECT client;
        GetClientRect(pane, &client);
        POINT place = SectionPlace(client, section->width, section->height);
        SetDIBitsToDevice(dc, place.x, place.y, static_cast<DWORD>(section->width),
                          static_cast<DWORD>(section->height), 0, 0, 0,
                          static_cast<UINT>(section->height), section->rows.data(),
                          reinterpret_cast<const BITMAPINFO*>(section->format.data()),
                          DIB_RGB_COLORS);
    }
    EndPaint(pane, &paint);
}

} // namespace

LONG SectionOrigin(LONG spot, LONG extent, LONG side) {
    LONG origin = spot - extent / 2;
    if (origin > side - extent)
        origin = side - extent;
    return std::max<LONG>(origin, 0);
}

void ShowSection(HWND pane, DibImage* image, POINT spot) {
    delete PaneSection(pane);
    SetWindowLongPtrA(pane, 0, 0);
    InvalidateRect(pane, nullptr, TRUE);
    if (image == nullptr || image->Header() == nullptr || image->BytesPerPixel() == 0)
        return;
    RECT client;
    GetClientRect(pane, &client);
    const LONG width = std::min<LONG>(client.right, image->Width());
    const LONG height = std::min<LONG>(client.bottom, image->Height());
    if (width <= 0 || height <= 0)
        return;
    Section* section = new (std::nothrow) Section;
    if (section == nullptr)
        return;
    if (!CopySection(image, SectionOrigin(spot.x, width, image->Width()),
                     SectionOrigin(spot.y, height, image->Height()), width, height, *section)) {
        delete section;
        return;
    }
    SetWindowLongPtrA(pane, 0, reinterpret_cast<LONG_PTR>(section));
}

LRESULT CALLBACK DetailPaneProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_PAINT:
        Paint(window);
        return 0;
    case WM_LBUTTONDOWN:
        PostMessageA(GetParent(window), WM_CLOSE, 0, 0);
        return 0;
    case WM_DESTROY:
        delete PaneSection(window);
        SetWindowLongPtrA(window, 0, 0);
        return 0;
    default:
        return DefWindowProcA(window, message, wParam, lParam);
    }
}
