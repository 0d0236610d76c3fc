// JPEG files through libjpeg-turbo: grey, colour and CMYK (Adobe's inverted
// inks included); the JFIF density as resolution. Written as baseline JFIF,
// grey or colour, at the chosen quality.
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <jpeglib.h>
#include <jerror.h>

#include "pagefiles/page_codec.h"
#include "pagefiles/pixel_conversion.h"

namespace {

struct JpegError {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
    char text[JMSG_LENGTH_MAX] = "";
};

void OnJpegError(j_common_ptr info) {
    JpegError* error = reinterpret_cast<JpegError*>(info->err);
    info->err->format_message(info, error->text);
    std::longjmp(error->jump, 1);
}
// Warnings are dropped, except that the data ended early, at the file's end
// or at a marker inside a scan: a page half grey is no page (and the rows
// after such an end cost the file nothing, so a few bytes could claim a page
// of any size).
void OnJpegMessage(j_common_ptr info, int level) {
    if (level < 0 &&
        (info->err->msg_code == JWRN_JPEG_EOF || info->err->msg_code == JWRN_HIT_MARKER))
        info->err->error_exit(info);
}

JpegError* PrepareErrors(JpegError& error) {
    jpeg_std_error(&error.manager);
    error.manager.error_exit = OnJpegError;
    error.manager.emit_message = OnJpegMessage;
    return &error;
}

// Coefficient bytes a progressive file's every byte can bear (128 bytes a
// block, a block at least a bit), and room for the decoder's other buffers.
constexpr long long kCoefficientBytesPerFileByte = 1024;
constexpr long long kDecoderWorkingBytes = 64ll << 20;

class JpegDecoder : public SinglePageDecoder {
public:
    // exif: the file's Exif orientation is the page's (not so for a JPEG
    // stream inside a PDF, which shows it as its samples stand).
    JpegDecoder(FILE* file, bool exif) : file_(file), exif_(exif) {}
    ~JpegDecoder() override {
        if (created_)
            jpeg_destroy_decompress(&info_);
    }

protected:
    bool ReadOnly(Page& page, std::string& reason) override;

private:
    bool Decode(Page& page);
    void ReadNature(PageNature& nature);

    FILE* file_;
    bool exif_;
    int orientation_ = 1;
    PageNature nature_; // read with the header: the page is made later
    jpeg_decompress_struct info_;
    JpegError error_;
    bool created_ = false;
    SampleLayout layout_;
    std::vector<JSAMPLE> row_;
    std::string why_; // a reason of ours, kept here across libjpeg's long jump
};

bool JpegDecoder::Decode(Page& page) {
    if (setjmp(error_.jump))
        return false;
    jpeg_create_decompress(&info_);
    created_ = true;
    const long long fileBytes = BytesLeftIn(file_);
    jpeg_stdio_src(&info_, file_);
    // The Exif block (for its orientation) and the colour profile.
    jpeg_save_markers(&info_, JPEG_APP0 + 1, 0xFFFF);
    jpeg_save_markers(&info_, JPEG_APP0 + 2, 0xFFFF);
    jpeg_read_header(&info_, TRUE);
    bool adobeInks = false;
    switch (info_.jpeg_color_space) {
    case JCS_GRAYSCALE:
        info_.out_color_space = JCS_GRAYSCALE;
        layout_.kind = SampleKind::Grey;
        break;
    case JCS_CMYK:
    case JCS_YCCK:
        info_.out_color_space = JCS_CMYK;
        layout_.kind = SampleKind::Cmyk;
        adobeInks = info_.saw_Adobe_marker != 0;
        break;
    default:
        info_.out_color_space = JCS_RGB;
        layout_.kind = SampleKind::Rgb;
    }
    ReadNature(nature_);
    jpeg_calc_output_dimensions(&info_);
    layout_.samplesPerPixel = info_.output_components;
    if (!PreparePage(page, static_cast<int>(info_.output_width),
                     static_cast<int>(info_.output_height), layout_, why_)) {
        std::snprintf(error_.text, sizeof error_.text, "%s", why_.c_str());
        return false;
    }
    page.nature = nature_;
    // A progressive or multi-scan file is decoded from the coefficients of
    // the whole image, 128 bytes a block of 8 x 8 samples, and every block
    // costs the file at least one bit (its first scan's code): the file bears
    // at most kCoefficientBytesPerFileByte bytes of them. libjpeg refuses
    // coefficients beyond what it may use (no backing store) before it
    // allocates them.
    if (layout_.kind == SampleKind::Cmyk)
        page.source += adobeInks ? " (Adobe, inverted)" : "";
    else
        page.converted = false;
    if (info_.saw_JFIF_marker && info_.X_density > 0 && info_.Y_density > 0 &&
        (info_.density_unit == 1 || info_.density_unit == 2)) {
        double scale = info_.density_unit == 2 ? 2.54 : 1.0;
        page.xDpi = info_.X_density * scale;
        page.yDpi = info_.Y_density * scale;
    }
    if (headersOnly_)
        return true;
    if (fileBytes >= 0)
        info_.mem->max_memory_to_use =
            static_cast<long>(fileBytes * kCoefficientBytesPerFileByte + kDecoderWorkingBytes);
    jpeg_start_decompress(&info_);
    row_.resize(static_cast<size_t>(info_.output_width) *
                static_cast<size_t>(info_.output_components));
    while (info_.output_scanline < info_.output_height) {
        int y = static_cast<int>(info_.output_scanline);
        JSAMPROW rows[1] = {row_.data()};
        jpeg_read_scanlines(&info_, rows, 1);
        if (adobeInks)
            for (JSAMPLE& v : row_)
                v = static_cast<JSAMPLE>(255 - v);
        ConvertRow(layout_, row_.data(), page, y);
    }
    jpeg_finish_decompress(&info_);
    if (!OrientPage(page, orientation_)) {
        std::snprintf(error_.text, sizeof error_.text, "not enough memory for the page");
        return false;
    }
    return true;
}

void JpegDecoder::ReadNature(PageNature& nature) {
    if (info_.quant_tbl_ptrs[0] != nullptr)
        nature.jpegQuality = JpegQualityOfTable(info_.quant_tbl_ptrs[0]->quantval);
    JOCTET* profile = nullptr;
    unsigned int length = 0;
    if (jpeg_read_icc_profile(&info_, &profile, &length) && profile != nullptr) {
        nature.icc.assign(profile, profile + length);
        std::free(profile);
    }
    // Shown turned as its Exif orientation says: the page is turned so before
    // it is corrected, and the output, which carries no Exif, stands upright.
    for (jpeg_saved_marker_ptr m = info_.marker_list; m != nullptr && exif_; m = m->next)
        if (m->marker == JPEG_APP0 + 1)
            orientation_ = ExifOrientation(m->data, m->data_length);
}

bool JpegDecoder::ReadOnly(Page& page, std::string& reason) {
    info_.err = &PrepareErrors(error_)->manager;
    if (Decode(page))
        return true;
    if (created_ && error_.manager.msg_code == JERR_NO_BACKING_STORE)
        reason = "the file holds too little data for the page it claims";
    else
        reason = error_.text[0] != '\0' ? error_.text : "unreadable JPEG file";
    return false;
}

class JpegEncoder : public SinglePageEncoder {
public:
    JpegEncoder(FILE* file, const WriteOptions& options) : file_(file), options_(options) {}
    ~JpegEncoder() override {
        if (created_)
            jpeg_destroy_compress(&info_);
    }

protected:
    bool WriteOnly(const Page& page, std::string& reason) override;
    const char* Name() const override { return "JPEG"; }

private:
    bool Encode(const Page& page);

    FILE* file_;
    WriteOptions options_;
    jpeg_compress_struct info_;
    JpegError error_;
    bool created_ = false;
    std::vector<uint8_t> grey_;
};

bool JpegEncoder::Encode(const Page& page) {
    if (setjmp(error_.jump))
        return false;
    jpeg_create_compress(&info_);
    created_ = true;
    jpeg_stdio_dest(&info_, file_);
    const bool bilevel = options_.bilevel || page.bilevel;
    const bool grey = bilevel || page.channels == 1;
    info_.image_width = static_cast<JDIMENSION>(page.width);
    info_.image_height = static_cast<JDIMENSION>(page.height);
    info_.input_components = grey ? 1 : 3;
    info_.in_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&info_);
    // The quality asked for, else the input's, else the usual default.
    const int quality = options_.jpegQuality > 0      ? options_.jpegQuality
                        : page.nature.jpegQuality > 0 ? page.nature.jpegQuality
                                                      : kDefaultJpegQuality;
    jpeg_set_quality(&info_, quality, TRUE);
    if (page.xDpi > 0 && page.yDpi > 0 && page.xDpi < 65535.5 && page.yDpi < 65535.5) {
        info_.write_JFIF_header = TRUE;
        info_.density_unit = 1;
        info_.X_density = static_cast<UINT16>(std::lround(page.xDpi));
        info_.Y_density = static_cast<UINT16>(std::lround(page.yDpi));
    }
    jpeg_start_compress(&info_, TRUE);
    if (IccFits(page.nature.icc, info_.input_components))
        jpeg_write_icc_profile(&info_, page.nature.icc.data(),
                               static_cast<unsigned int>(page.nature.icc.size()));
    for (int y = 0; y < page.height; ++y) {
        JSAMPROW rows[1];
        if (bilevel) {
            // One bit per pixel does not exist in JPEG: the thresholded page in grey.
            grey_ = GreyRowOf(page, y);
            for (uint8_t& v : grey_)
                v = v >= 128 ? 255 : 0;
            rows[0] = grey_.data();
        } else if (grey && page.channels == 3) {
            grey_ = GreyRowOf(page, y);
            rows[0] = grey_.data();
        } else {
            rows[0] = const_cast<JSAMPROW>(page.Row(y));
        }
        jpeg_write_scanlines(&info_, rows, 1);
    }
    jpeg_finish_compress(&info_);
    return true;
}

bool JpegEncoder::WriteOnly(const Page& page, std::string& reason) {
    info_.err = &PrepareErrors(error_)->manager;
    if (Encode(page))
        return true;
    reason = error_.text[0] != '\0' ? error_.text : "cannot write the JPEG file";
    return false;
}

} // namespace

std::unique_ptr<PageDecoder> OpenJpegDecoder(FILE* file, std::string&) {
    return std::make_unique<JpegDecoder>(file, true);
}

std::unique_ptr<PageDecoder> OpenEmbeddedJpegDecoder(FILE* file) {
    return std::make_unique<JpegDecoder>(file, false);
}

std::unique_ptr<PageEncoder> OpenJpegEncoder(FILE* file, const WriteOptions& options) {
    return std::make_unique<JpegEncoder>(file, options);
}
