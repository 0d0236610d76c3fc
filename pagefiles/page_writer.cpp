/*
 * Opens a page encoder on an output file and passes pages to it, so that the target changes only
 * when Commit succeeds. Open settles the format, opens output_ and gives its stream to the encoder
 * for that format; WritePage checks a page before the encoder sees it; Commit lets the encoder
 * finish, checks the stream and then has output_ put the file in place. A failed write recorded in
 * output_ takes precedence over the encoder's own reason. SinglePageEncoder keeps the page count
 * for formats that hold one page.
 */
#include "pagefiles/page_writer.h"

#include <cmath>
#include <new>

#include "pagefiles/output_failure.h"
#include "pagefiles/page_codec.h"

// 300 dpi gives 300 / 0.0254, rounded to 11811. Zero, negative, NaN and anything above 1e7 give 0.
unsigned long PerMetreOfDpi(double dpi) {
    if (!(dpi > 0) || dpi > 1e7)
        return 0;
    return static_cast<unsigned long>(std::lround(dpi / 0.0254));
}

bool SinglePageEncoder::Write(const Page& page, std::string& reason) {
    if (pages_ > 0) {
        reason = std::string("a ") + Name() + " file holds one page; write a TIFF for several";
        return false;
    }
    // Counted before the write, so a page that fails still uses up the file's one place.
    ++pages_;
    return WriteOnly(page, reason);
}

bool SinglePageEncoder::Finish(std::string& reason) {
    if (pages_ == 0) {
        reason = "no page to write";
        return false;
    }
    return true;
}

PageWriter::PageWriter() = default;

PageWriter::~PageWriter() {
    Discard();
}

bool PageWriter::Open(const std::string& path, FileFormat format, const WriteOptions& options,
                      std::string& error) {
    Discard();
    path_ = path == "-" ? "standard output" : path;
    format_ = format != FileFormat::Unknown ? format : FormatOfPath(path);
    if (format_ == FileFormat::Unknown) {
        error = path_ + ": no format for this name (use .tif, .png, .jpg, .pnm, .bmp or .pdf, "
                        "or choose one with --format)";
        return false;
    }
    // 0 passes, as it leaves the quality to be chosen from the input.
    if (options.jpegQuality < 0 || options.jpegQuality > 100) {
        error = path_ + ": the JPEG quality must be 1 to 100";
        return false;
    }
    if (!output_.Open(path, options.noClobber, error))
        return false;
    std::string reason;
    FILE* stream = output_.Stream();
    // options is const, so the kind taken from the path goes into a copy.
    WriteOptions chosen = options;
    if (format_ == FileFormat::Pnm && chosen.pnmKind == 0)
        chosen.pnmKind = PnmKindOfPath(path);
    switch (format_) {
    case FileFormat::Bmp:
        encoder_ = OpenBmpEncoder(stream, options);
        break;
    case FileFormat::Tiff:
        encoder_ = OpenTiffEncoder(stream, options, reason);
        break;
    case FileFormat::Png:
        encoder_ = OpenPngEncoder(stream, options);
        break;
    case FileFormat::Jpeg:
        encoder_ = OpenJpegEncoder(stream, options);
        break;
    case FileFormat::Pnm:
        encoder_ = OpenPnmEncoder(stream, chosen);
        break;
    case FileFormat::Pdf:
        encoder_ = OpenPdfEncoder(stream, options, reason);
        break;
    case FileFormat::Unknown:
        break;
    }
    if (!encoder_) {
        error = path_ + ": " + reason;
        output_.Discard();
        return false;
    }
    return true;
}

bool PageWriter::WritePage(const Page& page, std::string& error) {
    std::string reason;
    if (!encoder_)
        reason = "not open";
    else if (page.width <= 0 || page.height <= 0 || (page.channels != 1 && page.channels != 3) ||
             page.pixels.size() != page.RowBytes() * static_cast<size_t>(page.height))
        reason = "the page is not an 8-bit grey or 24-bit colour picture";
    else {
        try {
            if (encoder_->Write(page, reason))
                return true;
        } catch (const std::bad_alloc&) {
            reason = "not enough memory to write the page";
        }
    }
    error =
        output_.Failure() != 0 ? OutputFailure(path_, output_.Failure()) : path_ + ": " + reason;
    return false;
}

bool PageWriter::Commit(std::string& error) {
    std::string reason;
    if (!encoder_) {
        error = path_ + ": not open";
        return false;
    }
    bool finished = encoder_->Finish(reason);
    // The encoder goes before the stream is checked, so a write error raised while it is destroyed
    // is still seen.
    encoder_.reset();
    if (!finished || std::ferror(output_.Stream()) || output_.Failure() != 0) {
        // The encoders word a failed write their own way: the stream knows it.
        if (output_.Failure() != 0)
            error = OutputFailure(path_, output_.Failure());
        else
            error = finished ? OutputFailure(path_, EIO) : path_ + ": " + reason;
        output_.Discard();
        return false;
    }
    return output_.Commit(error);
}

void PageWriter::Discard() {
    // The encoder works on output_'s stream, so it is released first.
    encoder_.reset();
    output_.Discard();
}
