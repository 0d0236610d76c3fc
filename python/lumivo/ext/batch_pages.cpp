#include "batch_pages.h"

#include <cmath>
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
#include "pagefiles/file_format.h"

namespace py = pybind11;

namespace {

// Corrects page index of a file (its resolution replaced by dpi unless 0)
// into a one-page file at output, in the format formatOf's extension or
// format names, the whole way in the library's packed DIBs as the command
// line does it. Returns what was done: "angle", "method" and "confidence"
// of Deskew's turn (the angle 0 and the method "none" when it left the
// page; all None when the operations have no Deskew), "measured" (the skew
// of the page's borders as the library last measured it, by Crop's edge
// tracing or Deskew; None when nothing measures it) and "report" (the
// command line's -v line).
py::dict CorrectFilePage(const std::string& input, int index, const std::string& output,
                         const std::string& formatOf, const std::string& format,
                         const std::vector<std::string>& ops, double dpi) {
    std::vector<int> ids = CorrectionIds(ops);
    double measured = 0;
    RunReport report;
    {
        LibraryCall call;
        OwnedBlock file;
        std::vector<std::pair<std::string, std::string>> documentInfo;
        PageNature nature;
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
        PageFileSink sink(output, formatOf, format, nature, documentInfo);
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
    return facts;
}

// Writes the one-page files at parts, in order, as the pages of one file at
// output: one page read and written at a time. A PDF keeps the document
// information of input (when not empty).
void JoinPageFiles(const std::vector<std::string>& parts, const std::string& output,
                   const std::string& formatOf, const std::string& format,
                   const std::string& input) {
    LibraryCall call;
    std::vector<std::pair<std::string, std::string>> documentInfo;
    if (!input.empty())
        documentInfo = PageFileSource(input).DocumentInfo();
    // Made once the first part is read, which it is written to suit.
    std::unique_ptr<PageFileSink> sink;
    for (const std::string& part : parts) {
        PageFileSource source(part);
        OwnedBlock page(source.Next());
        if (page.Get() == nullptr)
            throw LibraryFailure(FailureKind::Read, part + ": no page");
        if (!sink)
            sink = std::make_unique<PageFileSink>(output, formatOf, format, source.Nature(),
                                                  documentInfo);
        sink->Write(page.Get(), source.Nature());
    }
    if (!sink)
        sink = std::make_unique<PageFileSink>(output, formatOf, format, PageNature(), documentInfo);
    sink->Commit();
}

} // namespace

void BindBatchPages(py::module_& m) {
    m.def("correct_file_page", CorrectFilePage, py::arg("input"), py::arg("index"),
          py::arg("output"), py::arg("format_of"), py::arg("format"), py::arg("ops"),
          py::arg("dpi"));
    m.def("join_page_files", JoinPageFiles, py::arg("parts"), py::arg("output"),
          py::arg("format_of"), py::arg("format"), py::arg("input") = "");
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
