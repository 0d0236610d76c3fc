#include "pagefiles/pdf_jbig2.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "pagefiles/pixel_conversion.h"

// Last, as it defines inline away for compilers it takes to have none.
#include <jbig2.h>
#undef inline

namespace {

// jbig2dec's allocations, counted against a budget: a stream that claims a
// page or symbols far beyond the image's size fails instead of taking memory.
struct BudgetAllocator {
    Jbig2Allocator calls; // first, so that jbig2dec's pointer is this one's
    size_t left;
};

// Each block carries its size ahead of what jbig2dec is handed.
constexpr size_t kHead = alignof(std::max_align_t);

void* Allocate(Jbig2Allocator* allocator, size_t size) {
    auto* budget = reinterpret_cast<BudgetAllocator*>(allocator);
    if (size > budget->left)
        return nullptr;
    auto* block = static_cast<unsigned char*>(std::malloc(size + kHead));
    if (block == nullptr)
        return nullptr;
    *reinterpret_cast<size_t*>(block) = size;
    budget->left -= size;
    return block + kHead;
}

void Release(Jbig2Allocator* allocator, void* p) {
    if (p == nullptr)
        return;
    auto* budget = reinterpret_cast<BudgetAllocator*>(allocator);
    unsigned char* block = static_cast<unsigned char*>(p) - kHead;
    budget->left += *reinterpret_cast<size_t*>(block);
    std::free(block);
}

void* Reallocate(Jbig2Allocator* allocator, void* p, size_t size) {
    if (p == nullptr)
        return Allocate(allocator, size);
    auto* budget = reinterpret_cast<BudgetAllocator*>(allocator);
    unsigned char* block = static_cast<unsigned char*>(p) - kHead;
    const size_t old = *reinterpret_cast<size_t*>(block);
    if (size > old && size - old > budget->left)
        return nullptr;
    auto* grown = static_cast<unsigned char*>(std::realloc(block, size + kHead));
    if (grown == nullptr)
        return nullptr;
    *reinterpret_cast<size_t*>(grown) = size;
    budget->left = budget->left + old - size;
    return grown + kHead;
}

uint32_t Big32(const std::string& s, size_t at) {
    auto byte = [&](size_t k) {
        return static_cast<uint32_t>(static_cast<unsigned char>(s[at + k]));
    };
    return (byte(0) << 24) | (byte(1) << 16) | (byte(2) << 8) | byte(3);
}

// Whether a stream of segments holds all the data its segment headers claim.
// jbig2dec waits for the rest of a segment cut short and completes the page
// without it, as if it were white.
bool SegmentsWhole(const std::string& s) {
    const size_t n = s.size();
    for (size_t at = 0; at < n;) {
        if (n - at < 6)
            return false;
        const uint32_t number = Big32(s, at);
        const bool widePage = (static_cast<unsigned char>(s[at + 4]) & 0x40) != 0;
        uint64_t referred = static_cast<unsigned char>(s[at + 5]) >> 5;
        uint64_t p = at + 6;
        if (referred == 7) { // the long form: a count of 29 bits, then a bit each and one more
            if (n - at < 9)
                return false;
            referred = Big32(s, at + 5) & 0x1fffffffu;
            p = at + 9 + (referred + 8) / 8;
        }
        p += referred * (number <= 256 ? 1 : number <= 65536 ? 2 : 4) + (widePage ? 4 : 1);
        if (p + 4 > n)
            return false;
        const uint32_t length = Big32(s, static_cast<size_t>(p));
        p += 4;
        if (length == 0xffffffffu)
            return true; // a region whose end jbig2dec finds by its marker
        if (length > n - p)
            return false;
        at = static_cast<size_t>(p + length);
    }
    return true;
}

// Keeps the first fatal error's text.
void KeepFatal(void* data, const char* message, Jbig2Severity severity, uint32_t) {
    auto* error = static_cast<std::string*>(data);
    if (severity == JBIG2_SEVERITY_FATAL && error->empty() && message != nullptr)
        *error = message;
}

// Frees what jbig2dec made, on every path.
struct Decoding {
    BudgetAllocator budget;
    std::string error;
    Jbig2Ctx* globalsCtx = nullptr;
    Jbig2GlobalCtx* globals = nullptr;
    Jbig2Ctx* ctx = nullptr;
    Jbig2Image* image = nullptr;
    ~Decoding() {
        if (image != nullptr)
            jbig2_release_page(ctx, image);
        if (ctx != nullptr)
            jbig2_ctx_free(ctx);
        if (globals != nullptr)
            jbig2_global_ctx_free(globals);
        else if (globalsCtx != nullptr)
            jbig2_ctx_free(globalsCtx);
    }
};

} // namespace

std::string Jbig2Version() {
    return std::to_string(JBIG2_VERSION_MAJOR) + "." + std::to_string(JBIG2_VERSION_MINOR);
}

bool DecodeJbig2(const std::string& data, const std::string& globals, int width, int height,
                 bool inverted, Page& page, std::string& reason) {
    SampleLayout layout;
    layout.bits = 1;
    layout.maxValue = 1;
    layout.whiteIsZero = !inverted; // a 1 bit of JBIG2 is black
    if (!PreparePage(page, width, height, layout, reason))
        return false;
    Decoding d;
    // The page's bitmap a few times over, and room for the symbols and the
    // decoders' state.
    const size_t bitmap = (static_cast<size_t>(width) + 7) / 8 * static_cast<size_t>(height);
    d.budget = {{Allocate, Release, Reallocate}, 4 * bitmap + (64u << 20)};
    Jbig2Allocator* allocator = &d.budget.calls;
    if (!SegmentsWhole(data) || !SegmentsWhole(globals)) {
        reason = "the JBIG2 image ends early";
        return false;
    }
    if (!globals.empty()) {
        d.globalsCtx =
            jbig2_ctx_new(allocator, JBIG2_OPTIONS_EMBEDDED, nullptr, KeepFatal, &d.error);
        if (d.globalsCtx == nullptr ||
            jbig2_data_in(d.globalsCtx, reinterpret_cast<const unsigned char*>(globals.data()),
                          globals.size()) < 0) {
            reason = "unreadable JBIG2 globals" + (d.error.empty() ? "" : " (" + d.error + ")");
            return false;
        }
        d.globals = jbig2_make_global_ctx(d.globalsCtx);
    }
    d.ctx = jbig2_ctx_new(allocator, JBIG2_OPTIONS_EMBEDDED, d.globals, KeepFatal, &d.error);
    if (d.ctx == nullptr ||
        jbig2_data_in(d.ctx, reinterpret_cast<const unsigned char*>(data.data()), data.size()) <
            0 ||
        jbig2_complete_page(d.ctx) < 0 || (d.image = jbig2_page_out(d.ctx)) == nullptr) {
        reason = "unreadable JBIG2 image" + (d.error.empty() ? "" : " (" + d.error + ")");
        return false;
    }
    if (d.image->width != static_cast<uint32_t>(width) ||
        d.image->height != static_cast<uint32_t>(height)) {
        reason = "the page's image is not the size its dictionary states";
        return false;
    }
    for (int y = 0; y < height; ++y)
        ConvertRow(layout, d.image->data + static_cast<size_t>(d.image->stride) * y, page, y);
    return true;
}
