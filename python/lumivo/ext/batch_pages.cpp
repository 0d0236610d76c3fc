#include "batch_pages.h"

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <pybind11/stl.h>

#include "host/page_report.h"
#include "library_call.h"
#include "library_failure.h"
#include "owned_block.h"
#include "page_files.h"
#include "page_operations.h"
#include "pagefiles/dib_page.h"
#include "pagefiles/file_format.h"
#include "pagefiles/page_nature.h"

namespace py = pybind11;

namespace {

// What a page was in its file (pagefiles/page_nature.h) as plain values, so
// that it travels with the page's part to the join: "bilevel",
// "tiff_compression", "jpeg_quality", "icc" (bytes) and "resolution_stated".
py::dict FactsOfNature(const PageNature& nature) {
    py::dict facts;
    facts["bilevel"] = nature.bilevel;
    facts["tiff_compression"] = nature.tiffCompression;
    facts["jpeg_quality"] = nature.jpegQuality;
    facts["icc"] = py::bytes(reinterpret_cast<const char*>(nature.icc.data()), nature.icc.size());
    facts["resolution_stated"] = nature.resolutionStated;
    return facts;
}

// Whether a page written to a PDF takes its input's JPEG stream as it was:
// it came with one and its pixels are still those the stream decodes to.
bool KeepsJpegStream(HGLOBAL dib, const PageNature& nature) {
    if (!nature.jpegStream || nature.jpegQuality <= 0)
        return false;
    Page page;
    std::string error;
    return PageOfDib(dib, page, error) && PixelsHash(page) == nature.pixelsHash;
}

// The resolution a packed DIB holds, and the same written into another.
std::pair<long, long> PelsPerMeterOf(HGLOBAL dib) {
    const auto* header = static_cast<const BITMAPINFOHEADER*>(GlobalLock(dib));
    if (header == nullptr)
        return {0, 0};
    std::pair<long, long> ppm(header->biXPelsPerMeter, header->biYPelsPerMeter);
    GlobalUnlock(dib);
    return ppm;
}

void SetPelsPerMeter(HGLOBAL dib, const std::pair<long, long>& ppm) {
    auto* header = static_cast<BITMAPINFOHEADER*>(GlobalLock(dib));
    if (header == nullptr)
        return;
    header->biXPelsPerMeter = static_cast<LONG>(ppm.first);
    header->biYPelsPerMeter = static_cast<LONG>(ppm.second);
    GlobalUnlock(dib);
}

PageNature NatureOfFacts(const py::dict& facts) {
    PageNature nature;
    nature.bilevel = facts["bilevel"].cast<bool>();
    nature.tiffCompression = facts["tiff_compression"].cast<uint16_t>();
    nature.jpegQuality = facts["jpeg_quality"].cast<int>();
    const std::string icc = facts["icc"].cast<std::string>();
    nature.icc.assign(icc.begin(), icc.end());
    nature.resolutionStated = facts["resolution_stated"].cast<bool>();
    return nature;
}

// Corrects page index of a file (its resolution replaced by dpi unless 0)
// into a one-page file at output, in the format formatOf's extension or
// format names, the whole way in the library's packed DIBs as the command
// line does it. Returns what was done: "angle", "method" and "confidence"
// of Deskew's turn (the angle 0 and the method "none" when it left the
// page; all None when the operations have no Deskew), "measured" (the skew
// of the page's borders as the library last measured it, by Crop's edge
// tracing or Deskew; None when nothing measures it), "report" (the
// command line's -v line) and "nature" (what the page was in its file, which
// the join of a multi-page file writes it back as; FactsOfNature, with "ppm",
// the result's resolution as its packed DIB holds it). A page that still
// holds its input's JPEG stream (KeepsJpegStream) is written in the format
// that keptJpegFormat's extension names, when it is not empty, so that the
// stream goes with it.
py::dict CorrectFilePage(const std::string& input, int index, const std::string& output,
                         const std::string& formatOf, const std::string& format,
                         const std::vector<std::string>& ops, double dpi,
                         const std::string& keptJpegFormat) {
    std::vector<int> ids = CorrectionIds(ops);
    double measured = 0;
    RunReport report;
    PageNature nature;
    std::pair<long, long> ppm;
    {
        LibraryCall call;
        OwnedBlock file;
        std::vector<std::pair<std::string, std::string>> documentInfo;
        {
            PageFileSource source(input, dpi);
            source.SkipTo(index);
            file.Reset(source.Next());
            documentInfo = source.DocumentInfo();
            nature = source.Nature();
            if (file.Get() == nullptr)
                throw LibraryFailure(FailureKind::Read,
                                     input + " has no page " + std::to_string(index + 1));
        }
        PageSettings settings;
        settings.report = &report;
        OwnedBlock result(CorrectPage(file.Get(), ids, &measured, settings));
        file.Reset(nullptr);
        ppm = PelsPerMeterOf(result.Get());
        const bool keeps = !keptJpegFormat.empty() && KeepsJpegStream(result.Get(), nature);
        PageFileSink sink(output, keeps ? keptJpegFormat : formatOf, format, nature, documentInfo);
        sink.Write(result.Get(), nature);
        sink.Commit();
    }
    py::dict facts;
    facts["angle"] = py::none();
    facts["method"] = py::none();
    facts["confidence"] = py::none();
    for (const StepReport& step : report.steps)
        if (step.deskewed) {
            const bool turned = step.deskew.turned != 0.0;
            facts["angle"] = step.deskew.turned;
            facts["method"] = turned ? SkewSourceName(step.deskew.choice.source) : "none";
            facts["confidence"] = turned ? py::object(py::float_(step.deskew.choice.confidence))
                                         : py::object(py::none());
        }
    facts["measured"] =
        std::isnan(measured) ? py::object(py::none()) : py::object(py::float_(measured));
    facts["report"] = DescribeSteps(report);
    py::dict natureFacts = FactsOfNature(nature);
    natureFacts["ppm"] = py::make_tuple(ppm.first, ppm.second);
    facts["nature"] = natureFacts;
    return facts;
}

// Writes the one-page files at parts, in order, as the pages of one file at
// output: one page read and written at a time, each in kind of what it was
// in the input (natures, one per part, as CorrectFilePage gave them; without
// them, what the part itself says). A PDF keeps the document information of
// input (when not empty).
void JoinPageFiles(const std::vector<std::string>& parts, const std::string& output,
                   const std::string& formatOf, const std::string& format, const std::string& input,
                   const std::vector<py::dict>& natures) {
    if (!natures.empty() && natures.size() != parts.size())
        throw py::value_error("join_page_files: one nature for each part");
    // Taken from Python's objects while the interpreter's lock is held: the
    // call gives it up.
    std::vector<PageNature> given;
    std::vector<std::pair<long, long>> ppms;
    for (const py::dict& facts : natures) {
        given.push_back(NatureOfFacts(facts));
        ppms.push_back(facts["ppm"].cast<std::pair<long, long>>());
    }
    LibraryCall call;
    std::vector<std::pair<std::string, std::string>> documentInfo;
    if (!input.empty())
        documentInfo = PageFileSource(input).DocumentInfo();
    // Made once the first part is read, which it is written to suit.
    std::unique_ptr<PageFileSink> sink;
    for (size_t k = 0; k < parts.size(); ++k) {
        PageFileSource source(parts[k]);
        OwnedBlock page(source.Next());
        if (page.Get() == nullptr)
            throw LibraryFailure(FailureKind::Read, parts[k] + ": no page");
        PageNature nature = source.Nature();
        if (!given.empty()) {
            // A part that holds its page's JPEG stream (a PDF) hands it on;
            // its resolution is the page's as it was, not as the part's
            // page size in points gives it back.
            nature = given[k];
            nature.jpegStream = source.Nature().jpegStream;
            nature.pixelsHash = source.Nature().pixelsHash;
            if (nature.jpegStream)
                SetPelsPerMeter(page.Get(), ppms[k]);
        }
        if (!sink)
            sink = std::make_unique<PageFileSink>(output, formatOf, format, nature, documentInfo);
        sink->Write(page.Get(), nature);
    }
    if (!sink)
        sink = std::make_unique<PageFileSink>(output, formatOf, format, PageNature(), documentInfo);
    sink->Commit();
}

} // namespace

void BindBatchPages(py::module_& m) {
    m.def("correct_file_page", CorrectFilePage, py::arg("input"), py::arg("index"),
          py::arg("output"), py::arg("format_of"), py::arg("format"), py::arg("ops"),
          py::arg("dpi"), py::arg("kept_jpeg_format") = "");
    m.def("join_page_files", JoinPageFiles, py::arg("parts"), py::arg("output"),
          py::arg("format_of"), py::arg("format"), py::arg("input") = "",
          py::arg("natures") = std::vector<py::dict>());
    // The format an input's or output's name says ("tiff"), empty for none.
    m.def(
        "format_of_path",
        [](const std::string& path) {
            FileFormat format = FormatOfPath(path);
            return format == FileFormat::Unknown ? std::string() : FormatName(format);
        },
        py::arg("path"));
    // The format a user's name says ("tif" is "tiff"), empty for none.
    m.def("format_named", FormatNamed, py::arg("name"));
    // A format's usual extension (".tif"), and whether it keeps several pages.
    m.def(
        "format_extension",
        [](const std::string& name) { return FormatExtension(FormatOfName(name)); },
        py::arg("format"));
    m.def(
        "format_holds_pages",
        [](const std::string& name) { return FormatHoldsPages(FormatOfName(name)); },
        py::arg("format"));
}
