// Reading a BMP file into a global block as the host hands pages over, and
// writing a returned block out through a temporary file.
#include "pagefiles/bmp_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "api/working_copy.h"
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

// Where a BMP of the form the library takes keeps its parts, from its
// headers.
struct BmpParts {
    unsigned char head[kFileHeaderBytes + kInfoHeaderBytes];
    unsigned long long tableBytes = 0;
    unsigned long long pixelBytes = 0;
    unsigned long long offset = 0;
    unsigned long long dibBytes = 0; // the packed DIB: header, colour table, rows
};

// Reads and judges the headers of the file open at in (at its start): false
// with a reason when it is no BMP of that form, or one the library cannot take.
bool ReadBmpParts(FILE* in, const std::string& path, std::string& error, BmpParts& parts) {
    const long long fileBytes = FileBytes(in);
    unsigned char* head = parts.head;
    if (fileBytes < static_cast<long long>(sizeof parts.head) ||
        std::fread(head, 1, sizeof parts.head, in) != sizeof parts.head || head[0] != 'B' ||
        head[1] != 'M') {
        error = path + " is not a BMP file";
        return false;
    }
    BmpLayout stated;
    ReadBmpLayout(head, sizeof parts.head, stated);
    if (stated.headerBytes != kInfoHeaderBytes) {
        error = path + ": only the 40-byte bitmap header is supported";
        return false;
    }
    const int bits = stated.bits;
    if (stated.width <= 0 || stated.height == 0 || stated.planes != 1 ||
        (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)) {
        error = path + ": unreadable bitmap header";
        return false;
    }
    if (stated.compression != kBmpRgb) {
        error = path + ": compressed bitmaps are not supported";
        return false;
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
    parts.tableBytes = 4u * colours;
    parts.pixelBytes = stride * height;
    parts.offset = stated.offset;
    const unsigned long long size = static_cast<unsigned long long>(fileBytes);
    if (colours > 256 || parts.offset < sizeof parts.head + parts.tableBytes ||
        parts.offset > size || parts.pixelBytes > size - parts.offset) {
        error = path + " is truncated or malformed";
        return false;
    }
    parts.dibBytes = kInfoHeaderBytes + parts.tableBytes + parts.pixelBytes;
    if (parts.dibBytes > kMaxDibBytes) {
        error = path + ": the page is too large for the library";
        return false;
    }
    return true;
}

// A new locked block of bytes; null, with the reason in error and
// outOfMemory, when memory refuses it.
char* TakeBlock(UINT flags, unsigned long long bytes, HGLOBAL& block, const std::string& path,
                std::string& error, bool* outOfMemory) {
    block =
        bytes <= ~static_cast<size_t>(0) ? GlobalAlloc(flags, static_cast<size_t>(bytes)) : nullptr;
    char* data = block != nullptr ? static_cast<char*>(GlobalLock(block)) : nullptr;
    if (data == nullptr) {
        if (block != nullptr)
            GlobalFree(block);
        block = nullptr;
        error = "not enough memory for " + path;
        if (outOfMemory != nullptr)
            *outOfMemory = true;
    }
    return data;
}

} // namespace

HGLOBAL ReadBmpStream(FILE* in, const std::string& path, std::string& error, bool* outOfMemory,
                      const std::function<bool(HGLOBAL)>& takes) {
    if (outOfMemory != nullptr)
        *outOfMemory = false;
    BmpParts parts;
    if (!ReadBmpParts(in, path, error, parts))
        return nullptr;
    // The packed DIB, read straight into its block: header, colour table, then
    // the rows from where the file keeps them. The block has room to become
    // the library's working copy where the host hands it over.
    const unsigned long long blockBytes =
        parts.dibBytes + RoomForWorkingCopy(kInfoHeaderBytes + parts.tableBytes);
    HGLOBAL block = nullptr;
    char* dib = TakeBlock(GMEM_MOVEABLE, blockBytes, block, path, error, outOfMemory);
    if (dib == nullptr)
        return nullptr;
    const unsigned long long tableBytes = parts.tableBytes, pixelBytes = parts.pixelBytes;
    std::memcpy(dib, parts.head + kFileHeaderBytes, kInfoHeaderBytes);
    bool read =
        std::fread(dib + kInfoHeaderBytes, 1, static_cast<size_t>(tableBytes), in) == tableBytes;
    GlobalUnlock(block);
    if (read && takes != nullptr && !takes(block)) {
        GlobalFree(block);
        error.clear();
        return nullptr;
    }
    dib = static_cast<char*>(GlobalLock(block));
    read = read && SeekTo(in, parts.offset) &&
           std::fread(dib + kInfoHeaderBytes + tableBytes, 1, static_cast<size_t>(pixelBytes),
                      in) == pixelBytes;
    GlobalUnlock(block);
    if (!read) {
        GlobalFree(block);
        error = "cannot read " + path;
        return nullptr;
    }
    return block;
}

bool DescribeBmpStream(FILE* in, const std::string& path, std::string& error, bool* outOfMemory,
                       BITMAPINFOHEADER& header, int& type) {
    if (outOfMemory != nullptr)
        *outOfMemory = false;
    BmpParts parts;
    if (!ReadBmpParts(in, path, error, parts))
        return false;
    // The header and colour table over a single pixel: what the library sees
    // the page as depends on them alone.
    HGLOBAL probe = nullptr;
    char* bytes = TakeBlock(GMEM_MOVEABLE | GMEM_ZEROINIT, kInfoHeaderBytes + parts.tableBytes + 4u,
                            probe, path, error, outOfMemory);
    if (bytes == nullptr)
        return false;
    std::memcpy(&header, parts.head + kFileHeaderBytes, sizeof header);
    const LONG width = header.biWidth, height = header.biHeight;
    header.biWidth = 1;
    header.biHeight = height < 0 ? -1 : 1;
    std::memcpy(bytes, &header, sizeof header);
    const bool read = std::fread(bytes + kInfoHeaderBytes, 1, static_cast<size_t>(parts.tableBytes),
                                 in) == parts.tableBytes;
    GlobalUnlock(probe);
    type = read ? LibraryTypeOf(probe) : IT_UNKNOWN;
    // The header as the library hands it back (its resolution made whole,
    // its colour count stated), with the page's own size.
    std::memcpy(&header, GlobalLock(probe), sizeof header);
    GlobalUnlock(probe);
    GlobalFree(probe);
    header.biWidth = width;
    header.biHeight = height;
    if (type != IT_UNKNOWN)
        header.biSizeImage = static_cast<DWORD>(parts.pixelBytes);
    if (!read)
        error = "cannot read " + path;
    return read;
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
