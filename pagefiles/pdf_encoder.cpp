// PDF files through QPDF: each page one image over the whole page, its size
// in points from its pixels and resolution. Bilevel pages (asked for, or grey
// pages of black and white only) as Group 4, pages that came from JPEG as JPEG
// at their quality (a page that came from a PDF's JPEG and is unchanged as
// that very stream), the others with Flate. Each page's stream goes to a
// spool file as soon as it is encoded, so that only one page is in memory; QPDF
// copies the streams from there when the file is completed.
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <qpdf/Pl_Flate.hh>
#include <qpdf/Pl_StdioFile.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include "pagefiles/page_codec.h"
#include "pagefiles/page_nature.h"
#include "pagefiles/pdf_fax.h"
#include "pagefiles/pixel_conversion.h"

namespace {

// The resolution of pages that state none.
const double kDefaultDpi = 96.0;

// Streams kept in the spool file, handed to QPDF when it writes them.
class SpoolProvider : public QPDFObjectHandle::StreamDataProvider {
public:
    // Passing true tells QPDF that this provider has the overload returning bool, so a failed read
    // can be reported by returning false.
    explicit SpoolProvider(FILE* spool)
        : QPDFObjectHandle::StreamDataProvider(true), spool_(spool) {}
    void Add(QPDFObjGen id, long offset, long length) { parts_[id] = {offset, length}; }
    // Copies one part of the spool file into the pipeline in chunks of at most 64 KB: a part of
    // 100000 bytes takes a read of 65536 and one of 34464. An id that was not added, a failed seek
    // or a short read gives false, and finish is then not called.
    bool provideStreamData(QPDFObjGen const& id, Pipeline* pipeline, bool, bool) override {
        auto part = parts_.find(id);
        if (part == parts_.end() || std::fseek(spool_, part->second.first, SEEK_SET) != 0)
            return false;
        unsigned char chunk[65536];
        long left = part->second.second;
        while (left > 0) {
            size_t want =
                left < static_cast<long>(sizeof chunk) ? static_cast<size_t>(left) : sizeof chunk;
            size_t got = std::fread(chunk, 1, want, spool_);
            if (got != want)
                return false;
            pipeline->write(chunk, got);
            left -= static_cast<long>(got);
        }
        // An empty part skips the loop but must still finish the pipeline.
        pipeline->finish();
        return true;
    }

private:
    // Shared with PdfEncoder, which closes it; it has to stay open until QPDF has written the
    // file.
    FILE* spool_;
    // Offset and length in the spool file, by the object id of the image.
    std::map<QPDFObjGen, std::pair<long, long>> parts_;
};

// Stops at the first value between black and white, so only pages that pass are scanned to the
// end. A colour page fails even if it shows nothing but black and white.
bool TwoValued(const Page& page) {
    if (page.channels != 1)
        return false;
    for (uint8_t v : page.pixels)
        if (v != 0 && v != 255)
            return false;
    return true;
}

// Fixed notation with four decimals, since PDF numbers allow no exponent: 595.2 becomes 595.2000.
std::string Number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.4f", value);
    return text;
}

class PdfEncoder : public PageEncoder {
public:
    PdfEncoder(FILE* file, FILE* spool, const WriteOptions& options)
        : file_(file), spool_(spool), options_(options) {
        pdf_.emptyPDF();
        provider_ = std::make_shared<SpoolProvider>(spool_);
    }
    // Closes only the spool; file_ remains the caller's to close.
    ~PdfEncoder() override { std::fclose(spool_); }
    // Turns exceptions, QPDF's among them, into a reason and false, but lets running out of memory
    // pass on to the caller.
    bool Write(const Page& page, std::string& reason) override {
        try {
            return WritePage(page, reason);
        } catch (const std::bad_alloc&) {
            throw;
        } catch (const std::exception& e) {
            reason = e.what();
        }
        return false;
    }
    bool Finish(std::string& reason) override {
        if (pages_ == 0) {
            reason = "no page to write";
            return false;
        }
        try {
            return Complete(reason);
        } catch (const std::bad_alloc&) {
            throw;
        } catch (const std::exception& e) {
            reason = e.what();
        }
        return false;
    }

private:
    bool WritePage(const Page& page, std::string& reason);
    // [/ICCBased profile], the profile's stream written once for the pages
    // that share it.
    QPDFObjectHandle ProfileSpace(const std::vector<uint8_t>& icc, int channels);
    bool Complete(std::string& reason);

    FILE* file_;
    FILE* spool_;
    WriteOptions options_;
    QPDF pdf_;
    std::shared_ptr<SpoolProvider> provider_;
    std::vector<uint8_t> lastProfile_;
    // Uninitialized until a page brings the first profile, which is how ProfileSpace knows that
    // there is nothing to reuse yet.
    QPDFObjectHandle lastSpace_;
    int pages_ = 0;
};

// Appends the page's encoded data to the spool first, then builds the image object, the contents
// and the page that refer to it. A failure while encoding returns before any page is added to the
// document.
bool PdfEncoder::WritePage(const Page& page, std::string& reason) {
    // Each part begins at the end of the spool, so bytes left by a page that failed midway lie
    // before start and belong to no part.
    if (std::fseek(spool_, 0, SEEK_END) != 0) {
        reason = "cannot write the spool file";
        return false;
    }
    const long start = std::ftell(spool_);
    QPDFObjectHandle dict = QPDFObjectHandle::newDictionary();
    dict.replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
    dict.replaceKey("/Subtype", QPDFObjectHandle::newName("/Image"));
    dict.replaceKey("/Width", QPDFObjectHandle::newInteger(page.width));
    dict.replaceKey("/Height", QPDFObjectHandle::newInteger(page.height));
    // The parameters stay null except for fax data, which cannot be decoded without its row width.
    QPDFObjectHandle filter, parms = QPDFObjectHandle::newNull();
    // The two flags come first because TwoValued may have to look at every pixel.
    if (options_.bilevel || page.bilevel || TwoValued(page)) {
        std::string data;
        if (!EncodeGroup4(page, data, reason))
            return false;
        // The result is not looked at here: a failed write sets the stream's error flag, which
        // ferror finds after the flush below.
        std::fwrite(data.data(), 1, data.size(), spool_);
        dict.replaceKey("/ColorSpace", QPDFObjectHandle::newName("/DeviceGray"));
        dict.replaceKey("/BitsPerComponent", QPDFObjectHandle::newInteger(1));
        filter = QPDFObjectHandle::newName("/CCITTFaxDecode");
        // A negative /K means Group 4. With /BlackIs1 false black pixels decode to 0, which is
        // black in /DeviceGray.
        parms =
            QPDFObjectHandle::parse("<< /K -1 /Columns " + std::to_string(page.width) + " /Rows " +
                                    std::to_string(page.height) + " /BlackIs1 false >>");
    } else {
        const bool grey = page.channels == 1;
        if (IccFits(page.nature.icc, page.channels))
            dict.replaceKey("/ColorSpace", ProfileSpace(page.nature.icc, page.channels));
        else
            dict.replaceKey("/ColorSpace",
                            QPDFObjectHandle::newName(grey ? "/DeviceGray" : "/DeviceRGB"));
        dict.replaceKey("/BitsPerComponent", QPDFObjectHandle::newInteger(8));
        // Only the page's own nature selects JPEG; a quality in the options does not turn other
        // pages into JPEG.
        if (page.nature.jpegQuality > 0) {
            // The input's stream where the page is as it decoded (and no
            // quality is asked for), else at the quality asked for or the
            // input's.
            const std::shared_ptr<const std::string>& kept = page.nature.jpegStream;
            // The hash is computed last, only when there is a stream to keep and no quality was
            // asked for. Changed pixels give another hash, and the page is encoded anew.
            if (options_.jpegQuality == 0 && kept && PixelsHash(page) == page.nature.pixelsHash) {
                std::fwrite(kept->data(), 1, kept->size(), spool_);
            } else {
                std::unique_ptr<PageEncoder> encoder = OpenJpegEncoder(spool_, options_);
                if (!encoder->Write(page, reason))
                    return false;
            }
            filter = QPDFObjectHandle::newName("/DCTDecode");
        } else {
            Pl_StdioFile out("spool", spool_);
            Pl_Flate flate("flate", &out, Pl_Flate::a_deflate);
            for (int y = 0; y < page.height; ++y)
                flate.write(page.Row(y), page.RowBytes());
            // Writes out what the compressor still holds; without it the stream would be cut
            // short. It must come before the length is taken.
            flate.finish();
            filter = QPDFObjectHandle::newName("/FlateDecode");
        }
    }
    if (std::fflush(spool_) != 0 || std::ferror(spool_)) {
        reason = "cannot write the spool file";
        return false;
    }
    // The length is whatever was appended since start, whichever branch wrote it: from 5000 to
    // 12000 makes 7000 bytes.
    const long length = std::ftell(spool_) - start;
    QPDFObjectHandle image = pdf_.makeIndirectObject(QPDFObjectHandle::newStream(&pdf_));
    // The dictionary goes in before the stream data, because replaceStreamData enters /Filter and
    // /DecodeParms in it and a later replacement would lose them.
    image.replaceDict(dict);
    image.replaceStreamData(provider_, filter, parms);
    // QPDF asks the provider for data only when the file is written, so the part can be registered
    // after the provider is attached.
    provider_->Add(image.getObjGen(), start, length);

    // Each axis falls back on its own. 2480 pixels at 300 dpi make 2480 * 72 / 300 = 595.2 points;
    // 960 pixels without a resolution make 720.
    const double xDpi = page.xDpi > 0 ? page.xDpi : kDefaultDpi;
    const double yDpi = page.yDpi > 0 ? page.yDpi : kDefaultDpi;
    const std::string width = Number(page.width * 72.0 / xDpi);
    const std::string height = Number(page.height * 72.0 / yDpi);
    // PDF draws an image into the unit square, so the matrix stretches it to the page size. The
    // same strings form the /MediaBox, which keeps image and page equal after rounding.
    QPDFObjectHandle contents =
        QPDFObjectHandle::newStream(&pdf_, "q " + width + " 0 0 " + height + " 0 0 cm /Im0 Do Q\n");
    QPDFObjectHandle resources = QPDFObjectHandle::newDictionary();
    QPDFObjectHandle xobjects = QPDFObjectHandle::newDictionary();
    // The name must match the one in the contents. Every page has its own resources, so /Im0 can
    // serve for all of them.
    xobjects.replaceKey("/Im0", image);
    resources.replaceKey("/XObject", xobjects);
    QPDFObjectHandle pageDict = QPDFObjectHandle::newDictionary();
    pageDict.replaceKey("/Type", QPDFObjectHandle::newName("/Page"));
    pageDict.replaceKey("/MediaBox", QPDFObjectHandle::parse("[0 0 " + width + " " + height + "]"));
    pageDict.replaceKey("/Resources", resources);
    pageDict.replaceKey("/Contents", contents);
    // False appends the page, which keeps the pages in the order of the Write calls.
    QPDFPageDocumentHelper(pdf_).addPage(QPDFPageObjectHelper(pdf_.makeIndirectObject(pageDict)),
                                         false);
    ++pages_;
    return true;
}

// Compares only with the profile used last: pages with profiles A, A, B, A share one stream for
// the first two and get three streams in all.
QPDFObjectHandle PdfEncoder::ProfileSpace(const std::vector<uint8_t>& icc, int channels) {
    if (lastSpace_.isInitialized() && icc == lastProfile_)
        return lastSpace_;
    QPDFObjectHandle profile = QPDFObjectHandle::newStream(
        &pdf_, std::string(reinterpret_cast<const char*>(icc.data()), icc.size()));
    // PDF requires /N, the number of colour components, in a profile's stream.
    profile.getDict().replaceKey("/N", QPDFObjectHandle::newInteger(channels));
    lastSpace_ = QPDFObjectHandle::newArray(
        std::vector<QPDFObjectHandle>{QPDFObjectHandle::newName("/ICCBased"), profile});
    lastProfile_ = icc;
    return lastSpace_;
}

// Failures in here arrive as exceptions, which Finish turns into a reason.
bool PdfEncoder::Complete(std::string&) {
    if (!options_.documentInfo.empty()) {
        QPDFObjectHandle info = QPDFObjectHandle::newDictionary();
        for (const auto& entry : options_.documentInfo)
            info.replaceKey(entry.first, QPDFObjectHandle::newString(entry.second));
        pdf_.getTrailer().replaceKey("/Info", pdf_.makeIndirectObject(info));
    }
    QPDFWriter writer(pdf_);
    // False leaves file_ open after writing.
    writer.setOutputFile("PDF", file_, false);
    // The file's /ID is derived from its content instead of the time, so equal output gets an
    // equal ID.
    writer.setDeterministicID(true);
    // Keeps QPDF from decoding the streams, so fax, JPEG and Flate data go into the file as they
    // were encoded.
    writer.setDecodeLevel(qpdf_dl_none);
    // Here QPDF calls SpoolProvider for each image, reading back from the spool what WritePage put
    // there.
    writer.write();
    return true;
}

} // namespace

std::unique_ptr<PageEncoder> OpenPdfEncoder(FILE* file, const WriteOptions& options,
                                            std::string& reason) {
    // The system removes this file when it is closed.
    FILE* spool = std::tmpfile();
    if (spool == nullptr) {
        reason = "cannot make a spool file for the pages";
        return nullptr;
    }
    try {
        return std::make_unique<PdfEncoder>(file, spool, options);
    } catch (const std::exception& e) {
        // When the constructor throws, the destructor does not run, so the spool has to be closed
        // here.
        std::fclose(spool);
        reason = e.what();
    }
    return nullptr;
}
