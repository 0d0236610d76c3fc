// PDF files through QPDF and Poppler. QPDF reads the file's structure: a page
// that is one image drawn over the whole page (what scanners and image-to-PDF
// tools write) is taken at the image's own pixels, its resolution from the
// image's size on the page, decoded by the JPEG reader (DCT), libtiff's fax
// codec (Group 3 and 4), jbig2dec (JBIG2) or QPDF's stream filters (Flate,
// LZW and the others). Every other page, and images of the codecs none of
// these decode (JPEG 2000), is rendered by Poppler: images alone at their
// own resolution, anything else at the resolution asked for. The page's
// /Rotate and the quarter turns and mirrors of the image's placement are
// applied. A page that is described only (headers only) is described from
// the structure where it is taken at the image's own pixels; only a page to
// render is rendered, as its size and colours are the rendering's.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <poppler-document.h>
#include <poppler-global.h>
#include <poppler-image.h>
#include <poppler-page-renderer.h>
#include <poppler-page.h>
#include <qpdf/Pipeline.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include "pagefiles/page_codec.h"
#include "pagefiles/page_nature.h"
#include "pagefiles/pdf_fax.h"
#include "pagefiles/pdf_jbig2.h"
#include "pagefiles/pixel_conversion.h"

namespace {

// The most a page's pixels may take, as for every other format.
const unsigned long long kMaxPageBytes = 1ull << 31;

// An affine matrix of PDF's content streams: [a b c d e f].
struct Matrix {
    double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
    // This matrix applied after m (m then this).
    Matrix After(const Matrix& m) const {
        // The product in PDF's row-vector order, m on the left. With m scaling by 2 and this
        // matrix moving x by 10, the result is [2 0 0 2 10 0]: a point at 3 goes to 6, then to 16.
        return {m.a * a + m.b * c, m.a * b + m.b * d,     m.c * a + m.d * c,
                m.c * b + m.d * d, m.e * a + m.f * c + e, m.e * b + m.f * d + f};
    }
    void Apply(double u, double v, double& x, double& y) const {
        x = a * u + c * v + e;
        y = b * u + d * v + f;
    }
};

// Reads a page's content stream for the one case taken as it stands: images
// drawn through q, Q and cm only, and text that is not shown (render mode 3,
// the layer OCR tools lay over a scan). Anything else (visible text, paths,
// shadings, inline images) leaves it a page to render.
class PlacementReader : public QPDFObjectHandle::ParserCallbacks {
public:
    // Operands come before their operator in a content stream, so they gather in operands_ until
    // one arrives and are cleared once it is handled. A known operator with the wrong number or
    // type of operands drops through to the last branch and makes the page one to render.
    void handleObject(QPDFObjectHandle object) override {
        if (!object.isOperator()) {
            operands_.push_back(object);
            return;
        }
        const std::string op = object.getOperatorValue();
        if (op == "q") {
            stack_.push_back({ctm_, textMode_});
        } else if (op == "Q") {
            // A Q without its q is ignored, and the matrix and text mode stay as they are.
            if (!stack_.empty()) {
                ctm_ = stack_.back().first;
                textMode_ = stack_.back().second;
                stack_.pop_back();
            }
        } else if (op == "Tr" && operands_.size() == 1 && operands_[0].isNumber()) {
            // The render mode is part of the graphics state, which is why q and Q save and restore
            // it along with the matrix.
            textMode_ = static_cast<int>(operands_[0].getNumericValue());
        } else if (IsTextState(op)) {
            // Positions and fonts of text: nothing is drawn by them.
        } else if (IsTextShown(op)) {
            if (textMode_ != 3) {
                Give();
                return;
            }
        } else if (op == "cm" && operands_.size() == 6) {
            double v[6];
            for (int i = 0; i < 6; ++i) {
                if (!operands_[static_cast<size_t>(i)].isNumber()) {
                    Give();
                    return;
                }
                v[i] = operands_[static_cast<size_t>(i)].getNumericValue();
            }
            // The new matrix maps through the operands first, then the old one.
            ctm_ = ctm_.After({v[0], v[1], v[2], v[3], v[4], v[5]});
        } else if (op == "Do" && operands_.size() == 1 && operands_[0].isName()) {
            // names_ and placements_ grow together, so the same index gives an image and its
            // matrix. After "612 0 0 792 0 0 cm" on a fresh page, Do records a matrix that
            // stretches the image's unit square over 612 by 792 points.
            names_.push_back(operands_[0].getName());
            placements_.push_back(ctm_);
        } else {
            Give();
            return;
        }
        operands_.clear();
    }
    void handleEOF() override {}

    // Once this is false the parse has stopped midway, and the two lists hold just what came
    // before that point; they describe the page only while it is true.
    bool simple = true;
    std::vector<std::string> names_;
    std::vector<Matrix> placements_;

private:
    void Give() {
        simple = false;
        // Ends the parse at once, so the rest of a long content stream is not read for a page that
        // will be rendered anyway.
        terminateParsing();
    }
    static bool IsTextState(const std::string& op) {
        static const char* const kOps[] = {"BT", "ET", "Tf", "Td", "TD", "Tm",
                                           "T*", "Tc", "Tw", "Tz", "TL", "Ts"};
        for (const char* k : kOps)
            if (op == k)
                return true;
        return false;
    }
    static bool IsTextShown(const std::string& op) {
        return op == "Tj" || op == "TJ" || op == "'" || op == "\"";
    }

    // Starts as the identity, so placements come out in the page's own units, before /Rotate and
    // the crop box are taken into account.
    Matrix ctm_;
    int textMode_ = 0;
    std::vector<std::pair<Matrix, int>> stack_;
    std::vector<QPDFObjectHandle> operands_;
};

// A missing key comes back as a null object, which is not a boolean and so counts as false.
bool IsTrue(QPDFObjectHandle object) {
    return object.isBool() && object.getBoolValue();
}

// A stream's decoded data up to the size its image needs: what a hostile
// stream inflates to beyond that is dropped as it comes.
class CappedData : public Pipeline {
public:
    // The null next stage makes this the end of the pipeline: the bytes stay here and are passed
    // no further.
    explicit CappedData(size_t cap) : Pipeline("image data", nullptr), cap_(cap) {}
    void write(unsigned char const* data, size_t length) override {
        // bytes never grows past cap_, so the subtraction cannot wrap. With a cap of 100 and 90
        // bytes held, a block of 30 adds 10 and later blocks add nothing.
        size_t room = cap_ - bytes.size();
        bytes.insert(bytes.end(), data, data + std::min(room, length));
    }
    void finish() override {}
    std::vector<unsigned char> bytes;

private:
    size_t cap_;
};

// The colour profile of an /ICCBased colour space, for a page of that many
// channels; empty for any other space or a profile that does not fit.
std::vector<uint8_t> ProfileOf(QPDFObjectHandle space, int channels) {
    const size_t kMostProfileBytes = 16u << 20;
    if (!space.isArray() || space.getArrayNItems() < 2 ||
        !space.getArrayItem(0).isNameAndEquals("/ICCBased") || !space.getArrayItem(1).isStream())
        return {};
    CappedData data(kMostProfileBytes);
    // The last argument asks QPDF not to warn: Next fails a page on any warning, while a profile
    // that cannot be decoded should cost no more than the profile.
    if (!space.getArrayItem(1).pipeStreamData(&data, nullptr, 0, qpdf_dl_generalized, true))
        return {};
    std::vector<uint8_t> icc(data.bytes.begin(), data.bytes.end());
    return IccFits(icc, channels) ? icc : std::vector<uint8_t>();
}

// A real number loses its fraction, and the fallback stands for a missing key or another type.
int ToInt(QPDFObjectHandle object, int fallback) {
    if (object.isInteger())
        return static_cast<int>(object.getIntValue());
    if (object.isReal())
        return static_cast<int>(object.getNumericValue());
    return fallback;
}

// The last filter of a stream and its parameters; empty when it has none.
void LastFilter(QPDFObjectHandle dict, std::string& filter, QPDFObjectHandle& parms, int& count) {
    // /Filter may be one name or an array applied in order. [/ASCII85Decode /DCTDecode] gives
    // "/DCTDecode" and a count of 2; callers that take the raw stream insist on a count of 1, as
    // the raw bytes would otherwise still be wrapped in the earlier filter. Without a filter,
    // filter and parms keep what the caller put in them.
    QPDFObjectHandle f = dict.getKey("/Filter");
    QPDFObjectHandle p = dict.getKey("/DecodeParms");
    count = 0;
    if (f.isName()) {
        filter = f.getName();
        parms = p;
        count = 1;
    } else if (f.isArray() && f.getArrayNItems() > 0) {
        count = f.getArrayNItems();
        QPDFObjectHandle last = f.getArrayItem(count - 1);
        filter = last.isName() ? last.getName() : "";
        parms = p.isArray() ? p.getArrayItem(count - 1) : p;
    }
}

// The description of a bilevel page of width x height (headers only).
bool DescribeBilevel(Page& page, int width, int height, std::string& reason) {
    SampleLayout layout;
    layout.bits = 1;
    layout.maxValue = 1;
    return PreparePage(page, width, height, layout, reason);
}

// Whether an image's /Decode array swaps black and white.
bool DecodeInverts(QPDFObjectHandle dict) {
    // Looks at the first entry alone, which is enough for one-component images: [1 0] inverts,
    // while [0 1] or no array does not.
    QPDFObjectHandle decode = dict.getKey("/Decode");
    return decode.isArray() && decode.getArrayNItems() >= 1 && decode.getArrayItem(0).isNumber() &&
           decode.getArrayItem(0).getNumericValue() > 0.5;
}

// A page as the image's pixels in their own order, and how they map onto the
// page as shown: pixel (i, j) lands at (ox + i cx + j rx, oy + i cy + j ry).
struct Orientation {
    // (cx, cy) is the step on the shown page for the next pixel of a row, (rx, ry) the step for
    // the next row. A clockwise quarter turn is cx 0, cy 1, rx -1, ry 0: rows run downwards and
    // each new row lies to the left of the last.
    int cx = 1, cy = 0, rx = 0, ry = 1;
    bool Identity() const { return cx == 1 && cy == 0 && rx == 0 && ry == 1; }
    bool Transposed() const { return cx == 0; }
};

// Turns the page's description (size and resolution) alone.
void OrientDescription(Page& page, const Orientation& o) {
    // Half turns and mirrors change neither size nor resolution, so a description needs work only
    // when rows become columns.
    if (o.Transposed()) {
        std::swap(page.width, page.height);
        std::swap(page.xDpi, page.yDpi);
    }
}

void Orient(Page& page, const Orientation& o) {
    if (o.Identity())
        return;
    // The full height is asked for first, because the output takes its size from page.pixels and
    // every row is read below.
    GrowPage(page, page.height);
    // Only the fields assigned here survive the turn; one added to Page has to be copied here too.
    Page out;
    out.width = o.Transposed() ? page.height : page.width;
    out.height = o.Transposed() ? page.width : page.height;
    out.channels = page.channels;
    out.xDpi = o.Transposed() ? page.yDpi : page.xDpi;
    out.yDpi = o.Transposed() ? page.xDpi : page.yDpi;
    out.source = page.source;
    out.converted = page.converted;
    out.bilevel = page.bilevel;
    out.nature = page.nature;
    out.pixels.resize(page.pixels.size());
    // Where a step runs left or up, the origin moves to the far edge so that the coordinates stay
    // within the output. A page 2 wide and 3 high turned clockwise becomes 3 by 2 with ox 2 and oy
    // 0, and its last pixel (1, 2) lands at x = 2 - 2 = 0, y = 1.
    const int ox = (o.cx < 0 || o.rx < 0) ? out.width - 1 : 0;
    const int oy = (o.cy < 0 || o.ry < 0) ? out.height - 1 : 0;
    const size_t n = static_cast<size_t>(page.channels);
    for (int j = 0; j < page.height; ++j) {
        const uint8_t* in = page.Row(j);
        for (int i = 0; i < page.width; ++i) {
            int x = ox + i * o.cx + j * o.rx;
            int y = oy + i * o.cy + j * o.ry;
            std::memcpy(out.Row(y) + static_cast<size_t>(x) * n, in + static_cast<size_t>(i) * n,
                        n);
        }
    }
    page = std::move(out);
}

int Sign(double v) {
    return v > 0 ? 1 : (v < 0 ? -1 : 0);
}

// A resolution as a whole number when it is one but for rounding.
double Tidy(double dpi) {
    // Page sizes in points are seldom exact: 2480 pixels over 595.276 points come to 299.96 dpi,
    // which becomes 300. A value such as 300.1 is too far from a whole number and stays.
    double whole = std::round(dpi);
    return std::fabs(dpi - whole) < 0.05 ? whole : dpi;
}

// Open must succeed before pages are asked for: it fills pages_ and info_, and Next and Skip then
// move next_ along. The file is borrowed and not closed here, and it has to stay open as long as
// the decoder, since QPDF reads objects from it on demand.
class PdfDecoder : public PageDecoder {
public:
    PdfDecoder(FILE* file, double renderDpi) : file_(file), renderDpi_(renderDpi) {}
    bool Open(std::string& reason);
    int PageCount() const override { return static_cast<int>(pages_.size()); }
    bool Next(Page& page, std::string& reason) override;
    std::vector<std::pair<std::string, std::string>> DocumentInfo() const override { return info_; }
    bool Skip(std::string&) override {
        // Nothing of the page is read, so damage in a skipped page goes unnoticed. At the end the
        // result is false with no reason set, as in Next.
        if (next_ >= pages_.size())
            return false;
        ++next_;
        return true;
    }

private:
    bool ReadPage(QPDFPageObjectHelper& pdfPage, int index, Page& page, std::string& reason);
    bool ReadImage(QPDFObjectHandle image, Page& page, bool& render, std::string& reason);
    bool ReadSamples(QPDFObjectHandle image, int width, int height, Page& page, bool& render,
                     std::string& reason);
    bool Render(int index, double xDpi, double yDpi, bool smooth, Page& page, std::string& reason);
    bool Warned(std::string& reason);

    FILE* file_;
    double renderDpi_;
    QPDF pdf_;
    std::vector<QPDFPageObjectHelper> pages_;
    size_t next_ = 0;
    // Has to be declared before rendered_: Poppler reads from this buffer without copying it, and
    // members are destroyed in reverse order, so the document goes first.
    std::vector<char> bytes_; // the whole file, once Poppler needs it
    std::vector<std::pair<std::string, std::string>> info_;
    std::unique_ptr<poppler::document> rendered_;
};

void NoPopplerMessages(const std::string&, void*) {}

bool PdfDecoder::Open(std::string& reason) {
    try {
        // Warnings are kept off the error stream but still collected, which anyWarnings relies on.
        // With recovery off, a broken cross-reference table is an error and not something QPDF
        // rebuilds by guesswork.
        pdf_.setSuppressWarnings(true);
        pdf_.setAttemptRecovery(false);
        pdf_.processFile("PDF", file_, false);
        if (pdf_.anyWarnings())
            return Warned(reason);
        pages_ = QPDFPageDocumentHelper(pdf_).getAllPages();
        QPDFObjectHandle info = pdf_.getTrailer().getKey("/Info");
        // Keys keep their slash and values their raw bytes, with no conversion of the text.
        // Entries that are not strings are left out.
        if (info.isDictionary())
            for (const std::string& key : info.getKeys())
                if (info.getKey(key).isString())
                    info_.emplace_back(key, info.getKey(key).getStringValue());
        if (pages_.empty()) {
            reason = "the PDF file has no pages";
            return false;
        }
        return true;
    } catch (const QPDFExc& e) {
        // A missing password gets its own wording, since the file need not be damaged; every other
        // QPDF error counts as an unreadable file.
        if (e.getErrorCode() == qpdf_e_password)
            reason = "the PDF file is encrypted and needs a password";
        else
            reason = "not a readable PDF file (" + e.getMessageDetail() + ")";
    } catch (const std::exception& e) {
        reason = std::string("not a readable PDF file (") + e.what() + ")";
    }
    return false;
}

bool PdfDecoder::Warned(std::string& reason) {
    // getWarnings also empties QPDF's list, so a later page is judged by its own warnings. The
    // first one goes into the reason, and the result is always false so that callers can return it
    // directly.
    std::vector<QPDFExc> warnings = pdf_.getWarnings();
    reason = "damaged PDF file (" +
             (warnings.empty() ? std::string("unknown fault") : warnings[0].getMessageDetail()) +
             ")";
    return false;
}

bool PdfDecoder::Next(Page& page, std::string& reason) {
    if (next_ >= pages_.size())
        return false;
    // next_ moves on before the page is read, so a page that fails is not tried again by the next
    // call.
    const int index = static_cast<int>(next_++);
    try {
        if (!ReadPage(pages_[static_cast<size_t>(index)], index, page, reason))
            return false;
        // QPDF resolves objects as they are used, so faults the opening could not see turn up
        // here. A page that came out whole is still refused if reading it raised a warning.
        if (pdf_.anyWarnings())
            return Warned(reason);
        return true;
    } catch (const QPDFExc& e) {
        reason = "damaged PDF file (" + e.getMessageDetail() + ")";
    } catch (const std::bad_alloc&) {
        // Passed on so that a lack of memory is not reported as damage. This handler has to stand
        // before the one for std::exception, which would otherwise catch it.
        throw;
    } catch (const std::exception& e) {
        reason = std::string("damaged PDF file (") + e.what() + ")";
    }
    return false;
}

bool PdfDecoder::ReadPage(QPDFPageObjectHelper& pdfPage, int index, Page& page,
                          std::string& reason) {
    // Both arguments are false so that QPDF hands over the box, inherited or taken from the media
    // box, without copying it into the page.
    QPDFObjectHandle::Rectangle box = pdfPage.getCropBox(false, false).getArrayAsRectangle();
    const double boxWidth = box.urx - box.llx, boxHeight = box.ury - box.lly;
    // Written as negations so that NaN is refused along with zero and negative sizes.
    if (!(boxWidth > 0) || !(boxHeight > 0)) {
        reason = "the page has no size";
        return false;
    }
    // Brought into 0 to 359 and then down to a quarter turn: -90 becomes 270, 450 becomes 90, and
    // an irregular 95 counts as 90.
    int rotate = ToInt(pdfPage.getAttribute("/Rotate", false), 0) % 360;
    if (rotate < 0)
        rotate += 360;
    rotate = rotate / 90 * 90;

    PlacementReader placement;
    QPDFObjectHandle resources = pdfPage.getAttribute("/Resources", false);
    QPDFObjectHandle xobjects =
        resources.isDictionary() ? resources.getKey("/XObject") : QPDFObjectHandle();
    pdfPage.parseContents(&placement);
    QPDFObjectHandle image;
    // A single drawn image qualifies. Forms, stencil masks and images with a mask or soft mask do
    // not, since their pixels alone are not what the page shows. image stays uninitialized in
    // those cases, and the page goes to Poppler.
    if (placement.simple && placement.names_.size() == 1 && xobjects.isDictionary()) {
        QPDFObjectHandle x = xobjects.getKey(placement.names_[0]);
        if (x.isStream() && x.getDict().getKey("/Subtype").isNameAndEquals("/Image") &&
            !IsTrue(x.getDict().getKey("/ImageMask")) && !x.getDict().hasKey("/SMask") &&
            !x.getDict().hasKey("/Mask"))
            image = x;
    }

    // Where the image's unit square lands on the page as shown, in points
    // from the top left corner after the page's rotation.
    const Matrix m = image.isInitialized() ? placement.placements_[0] : Matrix();
    // PDF's y axis points up and the shown page's down, hence the subtraction from ury before the
    // turn. On a 612 by 792 page with /Rotate 90, the bottom left corner has x0 0 and y0 792,
    // which gives X 0 and Y 0: the top left once the page is turned clockwise.
    auto shown = [&](double u, double v, double& X, double& Y) {
        double x = 0, y = 0;
        m.Apply(u, v, x, y);
        double x0 = x - box.llx, y0 = box.ury - y;
        switch (rotate) {
        case 90:
            X = boxHeight - y0;
            Y = x0;
            break;
        case 180:
            X = boxWidth - x0;
            Y = boxHeight - y0;
            break;
        case 270:
            X = y0;
            Y = boxWidth - x0;
            break;
        default:
            X = x0;
            Y = y0;
        }
    };
    bool covers = false;
    Orientation o;
    double colLength = 0, rowLength = 0;
    if (image.isInitialized()) {
        double tlX, tlY, trX, trY, blX, blY;
        shown(0, 1, tlX, tlY); // the image's first pixel
        shown(1, 1, trX, trY); // the end of its first row
        shown(0, 0, blX, blY); // the start of its last row
        // After a quarter turn the page's width and height change places.
        const double shownWidth = rotate % 180 ? boxHeight : boxWidth;
        const double shownHeight = rotate % 180 ? boxWidth : boxHeight;
        // The image may miss or overhang the page's edges by up to 1% of the longer side, 7.92
        // points on a page 792 high, and still count as covering it.
        const double tol = 0.01 * std::max(shownWidth, shownHeight);
        // The first case has rows running across the shown page, the second has them running up or
        // down it. Skewed or slanted images satisfy neither and are rendered.
        const bool axisAligned = (std::fabs(trY - tlY) < 1e-6 && std::fabs(blX - tlX) < 1e-6) ||
                                 (std::fabs(trX - tlX) < 1e-6 && std::fabs(blY - tlY) < 1e-6);
        if (axisAligned) {
            o.cx = Sign(trX - tlX);
            o.cy = Sign(trY - tlY);
            o.rx = Sign(blX - tlX);
            o.ry = Sign(blY - tlY);
            colLength = std::hypot(trX - tlX, trY - tlY);
            rowLength = std::hypot(blX - tlX, blY - tlY);
            // The fourth corner is not mapped separately: in a parallelogram it is the top right
            // plus the bottom left minus the top left.
            double minX = std::min({tlX, trX, blX, trX + blX - tlX});
            double maxX = std::max({tlX, trX, blX, trX + blX - tlX});
            double minY = std::min({tlY, trY, blY, trY + blY - tlY});
            double maxY = std::max({tlY, trY, blY, trY + blY - tlY});
            // The lengths must be above zero here because the resolution is found by dividing by
            // them.
            covers = std::fabs(minX) < tol && std::fabs(minY) < tol &&
                     std::fabs(maxX - shownWidth) < tol && std::fabs(maxY - shownHeight) < tol &&
                     colLength > 0 && rowLength > 0 && (o.cx != 0 || o.cy != 0) &&
                     (o.rx != 0 || o.ry != 0);
        }
    }
    if (covers) {
        bool render = false;
        QPDFObjectHandle dict = image.getDict();
        const int width = ToInt(dict.getKey("/Width"), 0),
                  height = ToInt(dict.getKey("/Height"), 0);
        if (width <= 0 || height <= 0) {
            reason = "the page's image has no size";
            return false;
        }
        // Pixels over inches along the image's own sides: 1700 pixels over 612 points are 1700 *
        // 72 / 612 = 200 dpi. The values belong to the image's rows and columns, and orienting the
        // page swaps them where needed.
        const double xDpi = Tidy(width * 72.0 / colLength), yDpi = Tidy(height * 72.0 / rowLength);
        if (!ReadImage(image, page, render, reason))
            return false;
        if (!render) {
            // A JPEG states its own size, which can differ from the dictionary's. The resolution
            // was worked out from the dictionary, so a mismatch is refused.
            if (page.width != width || page.height != height) {
                reason = "the page's image is not the size its dictionary states";
                return false;
            }
            page.xDpi = xDpi;
            page.yDpi = yDpi;
            page.nature.resolutionStated = true;
            if (headersOnly_) {
                OrientDescription(page, o);
                return true;
            }
            Orient(page, o);
            if (page.nature.jpegStream && !o.Identity())
                page.nature.jpegStream.reset(); // the stream holds the page unturned
            // The stream is still here only if the page was not turned, so the hash is taken of
            // the pixels as the JPEG decoder delivered them.
            if (page.nature.jpegStream) {
                GrowPage(page, page.height);
                page.nature.pixelsHash = PixelsHash(page);
            }
            return true;
        }
        // An image of a codec QPDF does not decode: drawn at its own resolution.
        const bool across = o.Transposed();
        // Poppler wants the resolutions across and down the shown page. For a transposed image the
        // rows run down it, so the two trade places: 200 by 100 dpi is rendered at 100 across and
        // 200 down. Smoothing is off to keep the image's pixels from being blended.
        return Render(index, across ? yDpi : xDpi, across ? xDpi : yDpi, false, page, reason);
    }
    return Render(index, renderDpi_, renderDpi_, true, page, reason);
}

bool PdfDecoder::ReadImage(QPDFObjectHandle image, Page& page, bool& render, std::string& reason) {
    QPDFObjectHandle dict = image.getDict();
    const int width = ToInt(dict.getKey("/Width"), 0), height = ToInt(dict.getKey("/Height"), 0);
    QPDFObjectHandle length = dict.getKey("/Length");
    // Multiplied in 64 bits, as the product of two ints may not fit in one. ReadPage has already
    // refused sizes of zero or less, so the casts keep the values.
    const unsigned long long samples =
        static_cast<unsigned long long>(width) * static_cast<unsigned long long>(height);
    // Allows three bytes a pixel, the most a decoded page takes, which puts the limit at 715827882
    // pixels. The stated length of the compressed stream is held to 2 GiB as well.
    if (samples > kMaxPageBytes / 3 ||
        (length.isInteger() &&
         static_cast<unsigned long long>(std::max(0ll, length.getIntValue())) > kMaxPageBytes)) {
        reason = "the page's image is larger than 2 GiB";
        return false;
    }
    std::string filter;
    QPDFObjectHandle parms;
    int filters = 0;
    LastFilter(dict, filter, parms, filters);
    if (filter == "/DCTDecode" && filters == 1) {
        std::shared_ptr<Buffer> data = image.getRawStreamData();
        // The stream reads straight from data's buffer, so data must outlive both it and the
        // decoder.
        FILE* memory = fmemopen(data->getBuffer(), data->getSize(), "rb");
        if (memory == nullptr) {
            reason = "cannot read the page's JPEG image";
            return false;
        }
        std::unique_ptr<PageDecoder> jpeg = OpenEmbeddedJpegDecoder(memory);
        if (jpeg && headersOnly_)
            jpeg->SetHeadersOnly();
        bool read = jpeg && jpeg->Next(page, reason);
        // The decoder works on memory, so it has to go before that is closed.
        jpeg.reset();
        std::fclose(memory);
        if (!read && reason.empty())
            reason = "unreadable JPEG image";
        if (read && !headersOnly_ && !page.converted)
            // Its samples as they stand (grey or RGB): the stream holds the
            // page as long as nothing changes it.
            page.nature.jpegStream = std::make_shared<const std::string>(
                reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
        // A profile found by the JPEG reader takes precedence; the one in the image's colour space
        // fills in when there is none.
        if (read) {
            page.source += ", JPEG";
            if (page.nature.icc.empty())
                page.nature.icc = ProfileOf(dict.getKey("/ColorSpace"), page.channels);
        }
        return read;
    }
    if (filter == "/CCITTFaxDecode" && filters == 1) {
        FaxParameters fax;
        if (parms.isDictionary()) {
            fax.k = ToInt(parms.getKey("/K"), 0);
            fax.columns = ToInt(parms.getKey("/Columns"), 1728);
            fax.rows = ToInt(parms.getKey("/Rows"), 0);
            fax.byteAligned = IsTrue(parms.getKey("/EncodedByteAlign"));
            fax.endOfLine = IsTrue(parms.getKey("/EndOfLine"));
            fax.inverted = IsTrue(parms.getKey("/BlackIs1"));
        }
        // /Rows is optional, and the image's own height stands in for it.
        if (fax.rows <= 0)
            fax.rows = height;
        // /Decode [1 0] and /BlackIs1 each swap the two colours, so with both present they cancel
        // out.
        if (DecodeInverts(dict))
            fax.inverted = !fax.inverted;
        // Setting render and returning true means "not an error, but leave it to Poppler". A
        // column count other than the image's width is sent the same way.
        if (!FaxDecodable(fax) || fax.columns != width) {
            render = true;
            return true;
        }
        if (headersOnly_) {
            if (!DescribeBilevel(page, fax.columns, fax.rows, reason))
                return false;
        } else {
            std::shared_ptr<Buffer> data = image.getRawStreamData();
            std::string bytes(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
            if (!DecodeFax(bytes, fax, page, reason))
                return false;
        }
        // A negative /K is Group 4; zero and above are the one- and two-dimensional forms of Group
        // 3.
        page.source = fax.k < 0 ? "1-bit bilevel, Group 4" : "1-bit bilevel, Group 3";
        page.converted = true;
        return true;
    }
    QPDFObjectHandle space = dict.getKey("/ColorSpace");
    // Only plain one-bit grey is taken here. A JBIG2 image with another colour space or depth goes
    // on to ReadSamples, which leaves filters QPDF cannot decode to Poppler.
    if (filter == "/JBIG2Decode" && filters == 1 &&
        ToInt(dict.getKey("/BitsPerComponent"), 1) == 1 &&
        (space.isNull() || space.isNameAndEquals("/DeviceGray") || space.isNameAndEquals("/G"))) {
        if (headersOnly_) {
            if (!DescribeBilevel(page, width, height, reason))
                return false;
        } else {
            // The globals are segments the image refers to, kept in a stream of their own. That
            // stream may be compressed, so its decoded data is used, while the image's data must
            // stay raw for the JBIG2 decoder.
            std::string globals;
            if (parms.isDictionary() && parms.getKey("/JBIG2Globals").isStream()) {
                std::shared_ptr<Buffer> g =
                    parms.getKey("/JBIG2Globals").getStreamData(qpdf_dl_generalized);
                globals.assign(reinterpret_cast<const char*>(g->getBuffer()), g->getSize());
            }
            std::shared_ptr<Buffer> data = image.getRawStreamData();
            std::string bytes(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
            if (!DecodeJbig2(bytes, globals, width, height, DecodeInverts(dict), page, reason))
                return false;
        }
        page.source = "1-bit bilevel, JBIG2";
        page.converted = true;
        return true;
    }
    return ReadSamples(image, width, height, page, render, reason);
}

bool PdfDecoder::ReadSamples(QPDFObjectHandle image, int width, int height, Page& page,
                             bool& render, std::string& reason) {
    QPDFObjectHandle dict = image.getDict();
    SampleLayout layout;
    // A missing depth becomes 0, which the check of allowed depths below turns into a page to
    // render.
    layout.bits = ToInt(dict.getKey("/BitsPerComponent"), 0);
    QPDFObjectHandle space = dict.getKey("/ColorSpace");
    std::string base = space.isName() ? space.getName() : "";
    QPDFObjectHandle indexed;
    if (space.isArray() && space.getArrayNItems() >= 1 && space.getArrayItem(0).isName()) {
        std::string family = space.getArrayItem(0).getName();
        if (family == "/ICCBased" && space.getArrayNItems() >= 2 &&
            space.getArrayItem(1).isStream()) {
            // An ICC space is read as the device space with the same number of components: /N 3 is
            // treated as RGB. The samples are not converted through the profile, which is attached
            // to the page at the end instead.
            int n = ToInt(space.getArrayItem(1).getDict().getKey("/N"), 0);
            base = n == 1 ? "/DeviceGray" : (n == 3 ? "/DeviceRGB" : (n == 4 ? "/DeviceCMYK" : ""));
        } else if (family == "/CalGray" || family == "/CalRGB") {
            // The calibrated spaces are taken at their device values; gamma and white point are
            // not applied.
            base = family == "/CalGray" ? "/DeviceGray" : "/DeviceRGB";
        } else if (family == "/Indexed" || family == "/I") {
            indexed = space;
            base = "/Indexed";
        }
    }
    if (base == "/DeviceGray" || base == "/G") {
        layout.kind = SampleKind::Grey;
    } else if (base == "/DeviceRGB" || base == "/RGB") {
        layout.kind = SampleKind::Rgb;
    } else if (base == "/DeviceCMYK" || base == "/CMYK") {
        layout.kind = SampleKind::Cmyk;
    } else if (base == "/Indexed" && indexed.getArrayNItems() == 4) {
        layout.kind = SampleKind::Palette;
        QPDFObjectHandle paletteBase = indexed.getArrayItem(1);
        int channels = 0;
        if (paletteBase.isNameAndEquals("/DeviceRGB"))
            channels = 3;
        else if (paletteBase.isNameAndEquals("/DeviceGray"))
            channels = 1;
        else if (paletteBase.isArray() && paletteBase.getArrayNItems() >= 2 &&
                 paletteBase.getArrayItem(0).isNameAndEquals("/ICCBased") &&
                 paletteBase.getArrayItem(1).isStream())
            channels = ToInt(paletteBase.getArrayItem(1).getDict().getKey("/N"), 0);
        // The third item is the highest index, not the count: 255 means 256 entries. If it is
        // missing, -1 + 1 gives 0, which the check below refuses.
        const int entries = ToInt(indexed.getArrayItem(2), -1) + 1;
        QPDFObjectHandle lookup = indexed.getArrayItem(3);
        std::string table;
        if (lookup.isString())
            table = lookup.getStringValue();
        else if (lookup.isStream()) {
            std::shared_ptr<Buffer> b = lookup.getStreamData(qpdf_dl_generalized);
            table.assign(reinterpret_cast<const char*>(b->getBuffer()), b->getSize());
        }
        // Guarantees that the loop below reads inside the table: 256 RGB entries need 768 bytes.
        // Palettes over CMYK or other spaces leave channels at another value and are rendered.
        if ((channels != 1 && channels != 3) || entries < 1 || entries > 256 ||
            table.size() < static_cast<size_t>(entries * channels)) {
            render = true;
            return true;
        }
        for (int i = 0; i < entries; ++i) {
            const auto* t = reinterpret_cast<const uint8_t*>(table.data()) + i * channels;
            layout.palette.push_back(channels == 3 ? PaletteEntry{t[0], t[1], t[2], 255}
                                                   : PaletteEntry{t[0], t[0], t[0], 255});
        }
    } else {
        render = true;
        return true;
    }
    if (layout.bits != 1 && layout.bits != 2 && layout.bits != 4 && layout.bits != 8 &&
        layout.bits != 16) {
        render = true;
        return true;
    }
    layout.samplesPerPixel = ColourSamples(layout.kind);
    // The largest sample at that depth: 15 for 4 bits, 65535 for 16.
    layout.maxValue = (1u << layout.bits) - 1u;
    QPDFObjectHandle decode = dict.getKey("/Decode");
    if (decode.isArray() && decode.getArrayNItems() >= 2) {
        const bool inverted =
            decode.getArrayItem(0).isNumber() && decode.getArrayItem(0).getNumericValue() > 0.5;
        // Grey can be inverted by a flag in the layout. For the other kinds nothing here expresses
        // a reversed range, so the image is rendered.
        if (inverted && layout.kind == SampleKind::Grey)
            layout.whiteIsZero = true;
        else if (inverted) {
            render = true;
            return true;
        }
    }
    std::string filter;
    QPDFObjectHandle parms;
    int filters = 0;
    LastFilter(dict, filter, parms, filters);
    // Each row starts on a new byte, so the bits are rounded up: 1001 one-bit pixels take (1001 +
    // 7) / 8 = 126 bytes.
    const size_t rowBytes =
        (static_cast<size_t>(width) * static_cast<size_t>(layout.samplesPerPixel) *
             static_cast<size_t>(layout.bits) +
         7u) /
        8u;
    const size_t needed = rowBytes * static_cast<size_t>(height);
    // The earlier limit counted three bytes a pixel, but 16-bit CMYK needs eight, so the real
    // amount is checked again.
    if (needed > kMaxPageBytes) {
        reason = "the page's image is larger than 2 GiB";
        return false;
    }
    // Without a pipeline, QPDF only tells whether it could decode the stream's filters; no image
    // data is produced.
    if (!image.pipeStreamData(nullptr, 0, qpdf_dl_generalized, true)) {
        render = true; // filters QPDF does not decode (JBIG2, JPEG 2000)
        return true;
    }
    if (headersOnly_) {
        if (!PreparePage(page, width, height, layout, reason))
            return false;
        // substr drops the name's slash, so the source ends in ", FlateDecode", for example.
        if (!filter.empty())
            page.source += ", " + filter.substr(1);
        return true;
    }
    CappedData data(needed);
    bool attempted = false;
    // attempted tells whether the filters were really applied. If they were not, the bytes in data
    // would be the encoded ones, so both it and the result have to be true.
    if (!image.pipeStreamData(&data, &attempted, 0, qpdf_dl_generalized, true) || !attempted) {
        reason = "the page's image data cannot be decoded";
        return false;
    }
    // Surplus bytes were dropped by the cap, but a short stream is an error: ConvertRow would
    // otherwise read past the end of the data.
    if (data.bytes.size() < needed) {
        reason = "the page's image data ends early";
        return false;
    }
    if (!PreparePage(page, width, height, layout, reason))
        return false;
    for (int y = 0; y < height; ++y)
        ConvertRow(layout, data.bytes.data() + rowBytes * static_cast<size_t>(y), page, y);
    // The profile describes grey or RGB samples that reach the page as such. Palette and CMYK
    // images get none, since their profile would describe different values.
    if (layout.kind == SampleKind::Grey || layout.kind == SampleKind::Rgb)
        page.nature.icc = ProfileOf(space, page.channels);
    if (!filter.empty())
        page.source += ", " + filter.substr(1);
    return true;
}

bool PdfDecoder::Render(int index, double xDpi, double yDpi, bool smooth, Page& page,
                        std::string& reason) {
    // The document is opened at the first page that needs rendering and kept for the later ones,
    // so a file of plain scans never reaches Poppler.
    if (!rendered_) {
        // Replaces Poppler's default handler, which prints its messages on the error stream.
        poppler::set_debug_error_function(NoPopplerMessages, nullptr);
        // Poppler reads the open file on its own, as it needs it; a file in
        // memory (standard input) is handed over whole.
        const int fd = fileno(file_);
        // Opening the descriptor's entry under /proc gives Poppler a file position of its own, so
        // it does not disturb QPDF's reading through file_. A memory stream has no descriptor:
        // fileno gives -1 and the step is passed over.
        if (fd >= 0)
            rendered_.reset(
                poppler::document::load_from_file("/proc/self/fd/" + std::to_string(fd)));
    }
    // Also reached when loading through /proc failed, so the file then gets a second chance from
    // memory.
    if (!rendered_) {
        if (std::fseek(file_, 0, SEEK_END) != 0) {
            reason = "cannot read the file";
            return false;
        }
        long size = std::ftell(file_);
        // The limit of 2^31 bytes also keeps the size within the int that load_from_raw_data
        // takes.
        if (size <= 0 || static_cast<unsigned long long>(size) >= kMaxPageBytes ||
            std::fseek(file_, 0, SEEK_SET) != 0) {
            reason = "the PDF file is too large to render";
            return false;
        }
        bytes_.resize(static_cast<size_t>(size));
        if (std::fread(bytes_.data(), 1, bytes_.size(), file_) != bytes_.size()) {
            reason = "cannot read the file";
            return false;
        }
        rendered_.reset(
            poppler::document::load_from_raw_data(bytes_.data(), static_cast<int>(bytes_.size())));
    }
    if (!rendered_ || rendered_->is_locked()) {
        reason = "Poppler cannot open the PDF file";
        return false;
    }
    std::unique_ptr<poppler::page> p(rendered_->create_page(index));
    if (!p) {
        reason = "Poppler cannot read the page";
        return false;
    }
    // The rectangle is that of the page before its rotation, so for a page lying on its side width
    // and height are exchanged. A 612 by 792 page in landscape at 300 dpi is 792 * 300 / 72 = 3300
    // pixels wide and 2550 high.
    poppler::rectf rect = p->page_rect(poppler::crop_box);
    const bool turned =
        p->orientation() == poppler::page::landscape || p->orientation() == poppler::page::seascape;
    const double w = (turned ? rect.height() : rect.width()) * xDpi / 72.0;
    const double h = (turned ? rect.width() : rect.height()) * yDpi / 72.0;
    // Checked before rendering, in doubles so that huge values cannot overflow, and at the four
    // bytes a pixel that argb32 takes. The first test, written as a negation, also refuses NaN.
    if (!(w >= 1 && h >= 1) || w * h * 4 > static_cast<double>(kMaxPageBytes)) {
        reason = "the page would be larger than 2 GiB rendered at " + std::to_string(xDpi) + " dpi";
        return false;
    }
    poppler::page_renderer renderer;
    renderer.set_image_format(poppler::image::format_argb32);
    renderer.set_render_hint(poppler::page_renderer::antialiasing, smooth);
    renderer.set_render_hint(poppler::page_renderer::text_antialiasing, smooth);
    // Opaque white, so the parts of the page where nothing is drawn come out as paper.
    renderer.set_paper_color(0xffffffff);
    poppler::image picture = renderer.render_page(p.get(), xDpi, yDpi);
    if (!picture.is_valid() || picture.width() <= 0 || picture.height() <= 0) {
        reason = "Poppler cannot render the page";
        return false;
    }
    const int width = picture.width(), height = picture.height();
    const char* data = picture.const_data();
    const size_t stride = static_cast<size_t>(picture.bytes_per_row());
    // One channel is enough if every pixel has equal blue, green and red. The search stops at the
    // first coloured pixel, so only a picture that is grey throughout is read to its end.
    bool grey = true;
    for (int y = 0; y < height && grey; ++y) {
        const auto* row = reinterpret_cast<const uint8_t*>(data + stride * static_cast<size_t>(y));
        for (int x = 0; x < width && grey; ++x) {
            const uint8_t* px = row + 4 * x; // B, G, R, A
            grey = px[0] == px[1] && px[1] == px[2];
        }
    }
    SampleLayout layout;
    layout.kind = grey ? SampleKind::Grey : SampleKind::Rgb;
    if (!PreparePage(page, width, height, layout, reason))
        return false;
    if (!headersOnly_) {
        // PreparePage sets up the page, and the rows are asked for here before any is written. A
        // description stops short of this, though the picture had to be rendered to know its size
        // and colours.
        GrowPage(page, height);
        for (int y = 0; y < height; ++y) {
            const auto* row =
                reinterpret_cast<const uint8_t*>(data + stride * static_cast<size_t>(y));
            uint8_t* out = page.Row(y);
            for (int x = 0; x < width; ++x) {
                const uint8_t* px = row + 4 * x;
                if (grey)
                    out[x] = px[0];
                else {
                    // argb32 lies in memory as blue, green, red, alpha, while the page wants red
                    // first. Alpha is dropped, as the paper is opaque.
                    out[3 * x] = px[2];
                    out[3 * x + 1] = px[1];
                    out[3 * x + 2] = px[0];
                }
            }
        }
    }
    // The text names the horizontal resolution alone, rounded; xDpi and yDpi below keep the exact
    // values.
    page.source =
        std::string("rendered at ") + std::to_string(static_cast<int>(std::lround(xDpi))) + " dpi";
    page.converted = true;
    page.xDpi = xDpi;
    page.yDpi = yDpi;
    return true;
}

} // namespace

// A resolution of zero, below zero or NaN means 300 dpi. On failure the result is null with the
// cause in reason. The file stays the caller's and must remain open while the decoder is in use.
std::unique_ptr<PageDecoder> OpenPdfDecoder(FILE* file, double renderDpi, std::string& reason) {
    auto decoder = std::make_unique<PdfDecoder>(file, renderDpi > 0 ? renderDpi : 300.0);
    if (!decoder->Open(reason))
        return nullptr;
    return decoder;
}
