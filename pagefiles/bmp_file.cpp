// Reading a BMP file into a global block as the host hands pages over, and
// writing a returned block out through a temporary file.
#include "pagefiles/bmp_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "api/working_copy.h"
#include "image/dib_image.h"
#include "pagefiles/bmp_layout.h"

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
                      const std::function<bool(HGLOBAL)>& takes) {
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
    // The packed DIB, read straight into its block: header, colour table, then
    // the rows from where the file keeps them. The block has room to become
    // the library's working copy where the host hands it over.
    const unsigned long long dibBytes = kInfoHeaderBytes + tableBytes + pixelBytes;
    if (dibBytes > kMaxDibBytes) {
        error = path + ": the page is too large for the library";
        return nullptr;
    }
    const unsigned long long blockBytes =
        dibBytes + RoomForWorkingCopy(kInfoHeaderBytes + tableBytes);
    HGLOBAL block = blockBytes <= ~static_cast<size_t>(0)
                        ? GlobalAlloc(GMEM_MOVEABLE, static_cast<size_t>(blockBytes))
                        : nullptr;
    char* dib = block != nullptr ? static_cast<char*>(GlobalLock(block)) : nullptr;
    if (dib == nullptr) {
        if (block != nullptr)
            GlobalFree(block);
        error = "not enough memory for " + path;
        if (outOfMemory != nullptr)
            *outOfMemory = true;
        return nullptr;
    }
    std::memcpy(dib, head + kFileHeaderBytes, kInfoHeaderBytes);
    bool read =
        std::fread(dib + kInfoHeaderBytes, 1, static_cast<size_t>(tableBytes), in) == tableBytes;
    GlobalUnlock(block);
    if (read && takes != nullptr && !takes(block)) {
        GlobalFree(block);
        error.clear();
        return nullptr;
    }
    dib = static_cast<char*>(GlobalLock(block));
    read = read && SeekTo(in, offset) &&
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
