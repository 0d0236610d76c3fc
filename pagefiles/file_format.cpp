/*
 * Translates between page formats and their names, extensions and first bytes. Two constant tables
 * drive the lookups: kFormats holds one name and one usual extension for a format, kExtensions the
 * various spellings a path may end in. The functions keep no state, can be called in any order,
 * and answer a failed lookup with a fallback value instead of an error.
 */
#include "pagefiles/file_format.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>
#include <png.h>
#include <poppler-version.h>
#include <qpdf/QPDF.hh>
#include <tiffio.h>

#include "pagefiles/pdf_jbig2.h"

namespace {

struct FormatNames {
    FileFormat format;
    const char* name;
    const char* extension;
};

// Unknown has no row, which is how FormatName and FormatExtension reach their fallbacks. A new
// format needs a row here and its spellings in kExtensions.
const FormatNames kFormats[] = {
    {FileFormat::Bmp, "bmp", ".bmp"}, {FileFormat::Tiff, "tiff", ".tif"},
    {FileFormat::Png, "png", ".png"}, {FileFormat::Jpeg, "jpeg", ".jpg"},
    {FileFormat::Pnm, "pnm", ".pnm"}, {FileFormat::Pdf, "pdf", ".pdf"},
};

struct ExtensionFormat {
    const char* extension;
    FileFormat format;
};

// Lower case and without the dot, since they are compared with the lowered text after it.
const ExtensionFormat kExtensions[] = {
    {"bmp", FileFormat::Bmp},   {"dib", FileFormat::Bmp},  {"tif", FileFormat::Tiff},
    {"tiff", FileFormat::Tiff}, {"png", FileFormat::Png},  {"jpg", FileFormat::Jpeg},
    {"jpeg", FileFormat::Jpeg}, {"jpe", FileFormat::Jpeg}, {"pnm", FileFormat::Pnm},
    {"pbm", FileFormat::Pnm},   {"pgm", FileFormat::Pnm},  {"ppm", FileFormat::Pnm},
    {"pdf", FileFormat::Pdf},
};

std::string Lower(const std::string& text) {
    std::string lower = text;
    // The cast matters for bytes above 127: a negative char passed to tolower is undefined.
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

} // namespace

FileFormat FormatOfPath(const std::string& path) {
    size_t slash = path.find_last_of('/');
    size_t dot = path.find_last_of('.');
    // A dot before the last slash belongs to a directory: in "scans.tif/page" the dot is at 5 and
    // the slash at 9, so the path has no extension.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return FileFormat::Unknown;
    std::string extension = Lower(path.substr(dot + 1));
    for (const ExtensionFormat& e : kExtensions)
        if (extension == e.extension)
            return e.format;
    return FileFormat::Unknown;
}

char PnmKindOfPath(const std::string& path) {
    size_t slash = path.find_last_of('/');
    size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return 0;
    std::string extension = Lower(path.substr(dot + 1));
    return extension == "pbm" ? 'b' : extension == "pgm" ? 'g' : extension == "ppm" ? 'p' : 0;
}

FileFormat FormatOfName(const std::string& name) {
    std::string lower = Lower(name);
    // kFormats knows only "tiff" and "jpeg", so the short forms are matched first. Other
    // extensions, such as "jpe" or "pgm", are not names and give Unknown.
    if (lower == "tif")
        return FileFormat::Tiff;
    if (lower == "jpg")
        return FileFormat::Jpeg;
    for (const FormatNames& f : kFormats)
        if (lower == f.name)
            return f.format;
    return FileFormat::Unknown;
}

const char* FormatName(FileFormat format) {
    for (const FormatNames& f : kFormats)
        if (f.format == format)
            return f.name;
    return "unknown";
}

const char* FormatExtension(FileFormat format) {
    for (const FormatNames& f : kFormats)
        if (f.format == format)
            return f.extension;
    return "";
}

// Each test checks n before it touches the bytes, so a short buffer is allowed but matches less:
// PNG needs 8 bytes. Signatures count only at the very start.
FileFormat FormatOfSignature(const unsigned char* b, size_t n) {
    if (n >= 2 && b[0] == 'B' && b[1] == 'M')
        return FileFormat::Bmp;
    // Both byte orders are accepted, with 42 for classic TIFF and 43 for BigTIFF.
    if (n >= 4 && ((b[0] == 'I' && b[1] == 'I' && (b[2] == 42 || b[2] == 43) && b[3] == 0) ||
                   (b[0] == 'M' && b[1] == 'M' && b[2] == 0 && (b[3] == 42 || b[3] == 43))))
        return FileFormat::Tiff;
    if (n >= 8 && std::memcmp(b, "\x89PNG\r\n\x1a\n", 8) == 0)
        return FileFormat::Png;
    if (n >= 3 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF)
        return FileFormat::Jpeg;
    if (n >= 2 && b[0] == 'P' && b[1] >= '1' && b[1] <= '6')
        return FileFormat::Pnm;
    if (n >= 5 && std::memcmp(b, "%PDF-", 5) == 0)
        return FileFormat::Pdf;
    return FileFormat::Unknown;
}

bool FormatHoldsPages(FileFormat format) {
    return format == FileFormat::Tiff || format == FileFormat::Pdf;
}

std::string FormatLibraryVersions() {
    std::string tiff = TIFFGetVersion();
    // The libtiff text runs over several lines; only the first fits into the list.
    size_t newline = tiff.find('\n');
    if (newline != std::string::npos)
        tiff.resize(newline);
    char jpeg[64];
    std::snprintf(jpeg, sizeof jpeg, "libjpeg %d", JPEG_LIB_VERSION);
#ifdef LIBJPEG_TURBO_VERSION
// Two steps are needed: the outer macro expands the version before the inner one quotes it. With
// one, the text would be the macro's own name.
#define LUMIVO_TEXT_OF(x) #x
#define LUMIVO_TEXT(x) LUMIVO_TEXT_OF(x)
    std::snprintf(jpeg, sizeof jpeg, "libjpeg-turbo %s", LUMIVO_TEXT(LIBJPEG_TURBO_VERSION));
#endif
    return "bmp (own), pnm (own), tiff (" + tiff + "), png (libpng " +
           std::string(png_get_libpng_ver(nullptr)) + "), jpeg (" + jpeg + "), pdf (qpdf " +
           QPDF::QPDFVersion() + ", jbig2dec " + Jbig2Version() + ", poppler " +
           poppler::version_string() + ")";
}
