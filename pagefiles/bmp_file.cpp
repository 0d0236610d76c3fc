// Reading a BMP file into a global block as the host hands pages over, and
// writing a returned block out through a temporary file.
#include "pagefiles/bmp_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>

namespace {

const size_t kFileHeaderBytes = 14;
const size_t kInfoHeaderBytes = 40;

DWORD ReadDword(const unsigned char* p) {
    return static_cast<DWORD>(p[0]) | (static_cast<DWORD>(p[1]) << 8) |
           (static_cast<DWORD>(p[2]) << 16) | (static_cast<DWORD>(p[3]) << 24);
}

void PutDword(unsigned char* p, DWORD v) {
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<unsigned char>(v >> (8 * i));
}

} // namespace

HGLOBAL ReadBmpFile(const std::string& path, std::string& error, bool* outOfMemory) {
    if (outOfMemory != nullptr)
        *outOfMemory = false;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = path + ": " + std::strerror(errno);
        return nullptr;
    }
    in.seekg(0, std::ios::end);
    unsigned long long fileBytes = static_cast<unsigned long long>(in.tellg());
    in.seekg(0, std::ios::beg);
    unsigned char head[kFileHeaderBytes + kInfoHeaderBytes];
    if (fileBytes < sizeof head || !in.read(reinterpret_cast<char*>(head), sizeof head) ||
        head[0] != 'B' || head[1] != 'M') {
        error = path + " is not a BMP file";
        return nullptr;
    }
    BITMAPINFOHEADER header;
    std::memcpy(&header, head + kFileHeaderBytes, sizeof header);
    if (header.biSize != kInfoHeaderBytes) {
        error = path + ": only the 40-byte bitmap header is supported";
        return nullptr;
    }
    int bits = header.biBitCount;
    if (header.biWidth <= 0 || header.biHeight == 0 || header.biPlanes != 1 ||
        (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)) {
        error = path + ": unreadable bitmap header";
        return nullptr;
    }
    if (header.biCompression != BI_RGB) {
        error = path + ": compressed bitmaps are not supported";
        return nullptr;
    }
    unsigned long long colours = header.biClrUsed;
    if (colours == 0 && bits <= 8)
        colours = 1ull << bits;
    unsigned long long height =
        header.biHeight < 0
            ? static_cast<unsigned long long>(-static_cast<long long>(header.biHeight))
            : static_cast<unsigned long long>(header.biHeight);
    unsigned long long stride =
        ((static_cast<unsigned long long>(bits) * static_cast<unsigned long long>(header.biWidth) +
          31u) /
         32u) *
        4u;
    unsigned long long tableBytes = 4u * colours;
    unsigned long long pixelBytes = stride * height;
    unsigned long long offset = ReadDword(head + 10);
    if (colours > 256 || offset < sizeof head + tableBytes || offset > fileBytes ||
        pixelBytes > fileBytes - offset) {
        error = path + " is truncated or malformed";
        return nullptr;
    }
    // The packed DIB, read straight into its block: header, colour table, then
    // the rows from where the file keeps them.
    unsigned long long dibBytes = kInfoHeaderBytes + tableBytes + pixelBytes;
    HGLOBAL block = dibBytes <= ~static_cast<size_t>(0)
                        ? GlobalAlloc(GMEM_MOVEABLE, static_cast<size_t>(dibBytes))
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
    bool read = static_cast<bool>(
        in.read(dib + kInfoHeaderBytes, static_cast<std::streamsize>(tableBytes)));
    in.seekg(static_cast<std::streamoff>(offset));
    read = read &&
           in.read(dib + kInfoHeaderBytes + tableBytes, static_cast<std::streamsize>(pixelBytes));
    GlobalUnlock(block);
    if (!read) {
        GlobalFree(block);
        error = "cannot read " + path;
        return nullptr;
    }
    return block;
}

bool WriteBmpStream(FILE* out, HGLOBAL dib, std::string& error) {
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
    GlobalUnlock(dib);
    if (!ok)
        error = std::strerror(errno);
    return ok;
}
