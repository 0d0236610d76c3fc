// Reading a BMP file into a global block as the host hands pages over, and
// writing a returned block out through a temporary file.
#include "pagefiles/bmp_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "image/dib_image.h"
#include "pagefiles/bmp_layout.h"
#include "pagefiles/dib_source.h"

namespace {

const size_t kFileHeaderBytes = kBmpFileHeaderBytes;
const size_t kInfoHeaderBytes = 40;

// The size of an open file, its position left at the start; -1 when it
// cannot be told.
long long FileBytes(FILE* in) {
#ifdef _WIN32
    long long bytes = _fseeki64(in, 0, SEEK_END) == 0 ? _ftelli64(in) : -1;
    return _fseeki64(in, 0, SEEK_SET) == 0 ? bytes : -1;
#else
    long long bytes = fseeko(in, 0, SEEK_END) == 0 ? static_cast<long long>(ftello(in)) : -1;
    return fseeko(in, 0, SEEK_SET) == 0 ? bytes : -1;
#endif
}

bool SeekTo(FILE* in, unsigned long long offset) {
#ifdef _WIN32
    return _fseeki64(in, static_cast<long long>(offset), SEEK_SET) == 0;
#else
    return fseeko(in, static_cast<off_t>(offset), SEEK_SET) == 0;
#endif
}

void PutDword(unsigned char* p, DWORD v) {
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<unsigned char>(v >> (8 * i));
}

} // namespace

HGLOBAL ReadBmpStream(FILE* in, const std::string& path, std::string& error, bool* outOfMemory,
                      const std::function<bool(const BITMAPINFOHEADER&, int)>& takes) {
    if (outOfMemory != nullptr)
        *outOfMemory = false;
    const long long fileBytes = FileBytes(in);
    unsigned char head[kFileHeaderBytes + kInfoHeaderBytes];
    if (fileBytes < static_cast<long long>(sizeof head) ||
        std::fread(head, 1, sizeof head, in) != sizeof head || head[0] != 'B' || head[1] != 'M') {
        error = path + " is not a BMP file";
        return nullptr;
    }
    BmpLayout stated;
    ReadBmpLayout(head, sizeof head, stated);
    if (stated.headerBytes != kInfoHeaderBytes) {
        error = path + ": only the 40-byte bitmap header is supported";
        return nullptr;
    }
    const int bits = stated.bits;
    if (stated.width <= 0 || stated.height == 0 || stated.planes != 1 ||
        (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)) {
        error = path + ": unreadable bitmap header";
        return nullptr;
    }
    if (stated.compression != kBmpRgb) {
        error = path + ": compressed bitmaps are not supported";
        return nullptr;
    }
    unsigned long long colours = stated.colours;
    if (colours == 0 && bits <= 8)
        colours = 1ull << bits;
    const unsigned long long height =
        static_cast<unsigned long long>(stated.height < 0 ? -stated.height : stated.height);
    const unsigned long long stride =
        ((static_cast<unsigned long long>(bits) * static_cast<unsigned long long>(stated.width) +
          31u) /
         32u) *
        4u;
    const unsigned long long tableBytes = 4u * colours;
    const unsigned long long pixelBytes = stride * height;
    const unsigned long long offset = stated.offset;
    const unsigned long long size = static_cast<unsigned long long>(fileBytes);
    if (colours > 256 || offset < sizeof head + tableBytes || offset > size ||
        pixelBytes > size - offset) {
        error = path + " is truncated or malformed";
        return nullptr;
    }
    const unsigned long long dibBytes = kInfoHeaderBytes + tableBytes + pixelBytes;
    if (dibBytes > kMaxDibBytes) {
        error = path + ": the page is too large for the library";
        return nullptr;
    }
    auto refused = [&](HGLOBAL block) {
        if (block != nullptr)
            GlobalFree(block);
        error = "not enough memory for " + path;
        if (outOfMemory != nullptr)
            *outOfMemory = true;
        return nullptr;
    };
    // The header and colour table first, over a single pixel: what the
    // library sees the page as depends on them alone, and a page it is not
    // taken as costs no block of its size.
    HGLOBAL probe = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT,
                                static_cast<size_t>(kInfoHeaderBytes + tableBytes + 4u));
    char* bytes = probe != nullptr ? static_cast<char*>(GlobalLock(probe)) : nullptr;
    if (bytes == nullptr)
        return refused(probe);
    BITMAPINFOHEADER header;
    std::memcpy(&header, head + kFileHeaderBytes, sizeof header);
    const LONG width = header.biWidth, rows = header.biHeight;
    header.biWidth = 1;
    header.biHeight = rows < 0 ? -1 : 1;
    std::memcpy(bytes, &header, sizeof header);
    bool read =
        std::fread(bytes + kInfoHeaderBytes, 1, static_cast<size_t>(tableBytes), in) == tableBytes;
    GlobalUnlock(probe);
    const int type = read ? LibraryTypeOf(probe) : IT_UNKNOWN;
    // The header as the library hands it back (its resolution made whole),
    // with the page's own size.
    bytes = static_cast<char*>(GlobalLock(probe));
    std::memcpy(&header, bytes, sizeof header);
    header.biWidth = width;
    header.biHeight = rows;
    if (type != IT_UNKNOWN)
        header.biSizeImage = static_cast<DWORD>(pixelBytes);
    GlobalUnlock(probe);
    if (!read) {
        GlobalFree(probe);
        error = "cannot read " + path;
        return nullptr;
    }
    if (takes != nullptr && !takes(header, type)) {
        GlobalFree(probe);
        error.clear();
        return nullptr;
    }
    // The packed DIB, read straight into its block: header, colour table, then
    // the rows from where the file keeps them.
    HGLOBAL block = dibBytes <= ~static_cast<size_t>(0)
                        ? GlobalAlloc(GMEM_MOVEABLE, static_cast<size_t>(dibBytes))
                        : nullptr;
    char* dib = block != nullptr ? static_cast<char*>(GlobalLock(block)) : nullptr;
    if (dib == nullptr) {
        GlobalFree(probe);
        return refused(block);
    }
    bytes = static_cast<char*>(GlobalLock(probe));
    std::memcpy(dib, &header, sizeof header);
    std::memcpy(dib + kInfoHeaderBytes, bytes + kInfoHeaderBytes, static_cast<size_t>(tableBytes));
    GlobalUnlock(probe);
    GlobalFree(probe);
    read = SeekTo(in, offset) && std::fread(dib + kInfoHeaderBytes + tableBytes, 1,
                                            static_cast<size_t>(pixelBytes), in) == pixelBytes;
    GlobalUnlock(block);
    if (!read) {
        GlobalFree(block);
        error = "cannot read " + path;
        return nullptr;
    }
    return block;
}

HGLOBAL ReadBmpFile(const std::string& path, std::string& error, bool* outOfMemory) {
    if (outOfMemory != nullptr)
        *outOfMemory = false;
    FILE* in = std::fopen(path.c_str(), "rb");
    if (in == nullptr) {
        error = path + ": " + std::strerror(errno);
        return nullptr;
    }
    HGLOBAL dib = ReadBmpStream(in, path, error, outOfMemory);
    std::fclose(in);
    return dib;
}

bool WriteBmpStream(FILE* out, HGLOBAL dib, std::string& error, int* writeError) {
    size_t size = GlobalSize(dib);
    const unsigned char* bytes = static_cast<const unsigned char*>(GlobalLock(dib));
    if (bytes == nullptr || size < kInfoHeaderBytes) {
        if (bytes != nullptr)
            GlobalUnlock(dib);
        error = "the result is not a packed bitmap";
        return false;
    }
    BITMAPINFOHEADER header;
    std::memcpy(&header, bytes, sizeof header);
    unsigned long long used = kInfoHeaderBytes + 4ull * header.biClrUsed + header.biSizeImage;
    if (used > size)
        used = size;
    unsigned char fileHeader[kFileHeaderBytes] = {'B', 'M'};
    PutDword(fileHeader + 2, static_cast<DWORD>(kFileHeaderBytes + used));
    PutDword(fileHeader + 10,
             static_cast<DWORD>(kFileHeaderBytes + kInfoHeaderBytes + 4ull * header.biClrUsed));
    bool ok = std::fwrite(fileHeader, 1, sizeof fileHeader, out) == sizeof fileHeader &&
              std::fwrite(bytes, 1, static_cast<size_t>(used), out) == used;
    int saved = errno;
    GlobalUnlock(dib);
    if (!ok) {
        error = std::strerror(saved);
        if (writeError != nullptr)
            *writeError = saved != 0 ? saved : EIO;
    }
    return ok;
}
