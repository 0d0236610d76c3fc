/*
 * Estimates a JPEG stream's quality by reading just its header and trying all qualities from 1 to
 * 100 against its first quantisation table. Errors from libjpeg jump back into
 * EstimateJpegQuality, which then returns 0.
 */
#include "pagefiles/jpeg_quality.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>

namespace {

// The luminance table of the JPEG standard's annex K, in natural order.
const unsigned kStandardLuminance[64] = {
    16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55,
    14, 13, 16, 24, 40,  57,  69,  56,  14, 17, 22, 29, 51,  87,  80,  62,
    18, 22, 37, 56, 68,  109, 103, 77,  24, 35, 55, 64, 81,  104, 113, 92,
    49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99};

// The manager must stay the first member: Leave casts libjpeg's pointer to it back to the whole
// struct.
struct QuietError {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

void Leave(j_common_ptr info) {
    std::longjmp(reinterpret_cast<QuietError*>(info->err)->jump, 1);
}
void Ignore(j_common_ptr, int) {}

int Closest(const JQUANT_TBL* table) {
    int best = 0;
    long bestError = -1;
    for (int quality = 1; quality <= 100; ++quality) {
        long scale = quality < 50 ? 5000 / quality : 200 - quality * 2;
        long error = 0;
        for (int i = 0; i < 64; ++i) {
            // At quality 75 the scale is 50, so the first entry, 16, becomes 850 / 100 = 8. At 100
            // the scale is 0 and the entries are raised to 1.
            long q = (static_cast<long>(kStandardLuminance[i]) * scale + 50) / 100;
            q = q < 1 ? 1 : (q > 255 ? 255 : q);
            error += std::labs(q - static_cast<long>(table->quantval[i]));
        }
        // The strict comparison keeps the lowest quality on a tie.
        if (bestError < 0 || error < bestError) {
            bestError = error;
            best = quality;
        }
    }
    return best;
}

} // namespace

int EstimateJpegQuality(const unsigned char* data, size_t size) {
    jpeg_decompress_struct info;
    QuietError error;
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = Leave;
    error.manager.emit_message = Ignore;
    int quality = 0;
    if (setjmp(error.jump) == 0) {
        jpeg_create_decompress(&info);
        jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
        jpeg_read_header(&info, TRUE);
        if (info.quant_tbl_ptrs[0] != nullptr)
            quality = Closest(info.quant_tbl_ptrs[0]);
    }
    jpeg_destroy_decompress(&info);
    return quality;
}
