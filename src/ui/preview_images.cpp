// Nearest-sample reduction anchored at the top-left: every reduced pixel is
// the source pixel at the truncated scaled position, with no averaging. One
// pass over the rows that are kept, through one buffer of one source row.
#include <new>

#include "memory/storage_failure.h"
#include "memory/work_buffer.h"
#include "ui/dialog_state.h"
#include "ui/preview.h"

namespace {

// Gives every target the source's type and resolution at width x height and
// its palette, and fills them with the source's pixels taken every scale
// pixels. Stops at the first image that cannot be given its format.
void ReduceInto(DibImage* source, double scale, LONG width, LONG height, DibImage* const* targets,
                int count) {
    const BITMAPINFOHEADER* from = source->Header();
    BITMAPINFOHEADER format;
    BuildHeader(&format, source->Type(), width, height, DpiOfPelsPerMeter(from->biXPelsPerMeter),
                DpiOfPelsPerMeter(from->biYPelsPerMeter));
    for (int i = 0; i < count; ++i) {
        if (!targets[i]->CreateFromHeader(&format, kStorageMemoryThenFile))
            return;
        targets[i]->AnalysePalette();
    }

    DWORD rowBytes = source->RowByteCount();
    GlobalBlock rowBlock;
    BYTE* row = AllocWorkBuffer(rowBlock, GMEM_MOVEABLE | GMEM_ZEROINIT, rowBytes);
    if (row == nullptr)
        return;
    // Compacting in place is safe: the source position never lies left of x.
    int pixelBytes = source->Type() == IT_RGB24 ? 3 : 1;
    for (LONG y = 0; y < height; ++y) {
        source->ReadRow(static_cast<LONG>(y * scale), row);
        for (LONG x = 0; x < width; ++x) {
            LONG sx = static_cast<LONG>(x * scale);
            for (int b = 0; b < pixelBytes; ++b)
                row[x * pixelBytes + b] = row[sx * pixelBytes + b];
        }
        for (int i = 0; i < count; ++i)
            targets[i]->WriteRow(y, row);
    }

    // The source keeps its palette handle; the targets take its entries.
    HGDIOBJ palette = source->Palette().Detach();
    for (int i = 0; i < count; ++i)
        targets[i]->SetPalette(static_cast<HPALETTE>(palette));
    source->Palette().Attach(palette);
}

} // namespace

namespace {

// The preview box: 200 x 200 pixels at 96 dots per inch, growing with the
// screen's resolution as the thumbnail windows do, so that the picture fills
// them alike at every resolution.
int PreviewBoxSide(int thumbSide, int margin) {
    HDC screen = GetDC(nullptr);
    int dpi = screen != nullptr ? GetDeviceCaps(screen, LOGPIXELSY) : 0;
    if (screen != nullptr)
        ReleaseDC(nullptr, screen);
    if (dpi <= 0)
        dpi = 96;
    return MulDiv(thumbSide - margin, dpi, 96) * 2;
}

// The scale that fits a page into the preview box, never enlarging.
double PreviewScale(const BITMAPINFOHEADER* page) {
    const double boxWidth = PreviewBoxSide(nThumbWidth, nThumbMarginX);
    const double boxHeight = PreviewBoxSide(nThumbHeight, nThumbMarginY);
    double width = static_cast<double>(static_cast<DWORD>(page->biWidth));
    double height = static_cast<double>(static_cast<DWORD>(page->biHeight));
    double scale = width / boxWidth;
    if (height / boxHeight > scale)
        scale = height / boxHeight;
    return scale < 1.0 ? 1.0 : scale;
}

} // namespace

DibImage* MakePreviewOf(DibImage* result, DibImage* page) {
    if (result == nullptr || result->Header() == nullptr || page == nullptr ||
        page->Header() == nullptr)
        return nullptr;
    // The page's own scale, so that what was cut or grown shows as such; a
    // result larger than the box is fitted into it.
    double scale = PreviewScale(page->Header());
    double fit = PreviewScale(result->Header());
    if (fit > scale)
        scale = fit;
    DibImage* preview = new (std::nothrow) DibImage;
    if (preview == nullptr)
        return nullptr;
    double width = static_cast<double>(static_cast<DWORD>(result->Header()->biWidth));
    double height = static_cast<double>(static_cast<DWORD>(result->Header()->biHeight));
    DibImage* const targets[] = {preview};
    ReduceInto(result, scale, static_cast<LONG>(width / scale), static_cast<LONG>(height / scale),
               targets, 1);
    return preview;
}

void MakeThumbnails(DibImage* source, DibImage** before, DibImage** after) {
    // Both are stored at once, before anything else can fail.
    *before = new (std::nothrow) DibImage;
    *after = new (std::nothrow) DibImage;
    if (*before == nullptr || *after == nullptr)
        RecordStorageFailure(ERROR_NOT_ENOUGH_MEMORY);
    if (*before == nullptr || *after == nullptr || source == nullptr || source->Header() == nullptr)
        return;

    const BITMAPINFOHEADER* from = source->Header();
    double width = static_cast<double>(static_cast<DWORD>(from->biWidth));
    double height = static_cast<double>(static_cast<DWORD>(from->biHeight));
    double scale = PreviewScale(from);
    DibImage* const targets[] = {*before, *after};
    ReduceInto(source, scale, static_cast<LONG>(width / scale), static_cast<LONG>(height / scale),
               targets, 2);
}

void ReduceImage(DibImage* source, DibImage** destination, double factor) {
    if (source == nullptr || source->Header() == nullptr || *destination == nullptr)
        return;
    const BITMAPINFOHEADER* from = source->Header();
    double width = static_cast<double>(static_cast<DWORD>(from->biWidth));
    double height = static_cast<double>(static_cast<DWORD>(from->biHeight));
    DibImage* const targets[] = {*destination};
    ReduceInto(source, factor, static_cast<LONG>(width / factor),
               static_cast<LONG>(height / factor), targets, 1);
}
