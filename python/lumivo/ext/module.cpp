// lumivo._lumivo: the compiled half of the package. Pages arrive as NumPy
// arrays (H x W uint8 grey, H x W x 3 uint8 RGB), become packed DIBs for the
// library and come back as new arrays. The Python half (__init__.py) holds
// the documented functions and checks their arguments.
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include "host/argument_ranges.h"
#include "host/page_report.h"
#include "host/skew_by_method.h"
#include "batch_pages.h"
#include "library_call.h"
#include "library_failure.h"
#include "image/dib_image.h"
#include "pagefiles/dib_page.h"
#include "pagefiles/red_blue_swap.h"
#include "owned_block.h"
#include "page_files.h"
#include "ops/row_bands.h"
#include "page_operations.h"
#include "spare_block.h"
#include "platform/memory_budget.h"

namespace py = pybind11;

namespace {

constexpr py::ssize_t kMostSide = 0x7FFFFFFF;

const char* ErrorClassOf(FailureKind kind) {
    switch (kind) {
    case FailureKind::Page:
        return "PageError";
    case FailureKind::NotApplied:
        return "NotAppliedError";
    case FailureKind::Read:
        return "ReadError";
    case FailureKind::Write:
        return "WriteError";
    case FailureKind::Argument:
    case FailureKind::Library:
        break;
    }
    return "LumivoError";
}

void TranslateFailure(std::exception_ptr failure) {
    try {
        if (failure)
            std::rethrow_exception(failure);
    } catch (const LibraryFailure& e) {
        py::object type = e.Kind() == FailureKind::Argument
                              ? py::reinterpret_borrow<py::object>(PyExc_ValueError)
                              : py::module_::import("lumivo.errors").attr(ErrorClassOf(e.Kind()));
        PyErr_SetString(type.ptr(), e.what());
    } catch (const std::bad_alloc&) {
        py::object type = py::module_::import("lumivo.errors").attr("LumivoError");
        PyErr_SetString(type.ptr(), "not enough memory");
    }
}

// A new packed DIB of a page array, checked and copied straight into the
// DIB's rows.
HGLOBAL DibOfArray(const py::array& array, int xDpi, int yDpi) {
    py::dtype dtype = array.dtype();
    if (dtype.kind() != 'u' || dtype.itemsize() != 1)
        throw LibraryFailure(FailureKind::Page,
                             "a page is a uint8 array, not " + std::string(py::str(dtype)));
    bool grey = array.ndim() == 2;
    if (!grey && !(array.ndim() == 3 && array.shape(2) == 3))
        throw LibraryFailure(FailureKind::Page,
                             "a page is an H x W (grey) or H x W x 3 (RGB) array, not " +
                                 std::string(py::str(array.attr("shape"))));
    if (array.shape(0) == 0 || array.shape(1) == 0)
        throw LibraryFailure(FailureKind::Page, "a page is at least one pixel wide and high");
    const int channels = grey ? 1 : 3;
    // Height x width x channels against the library's limit before any copy.
    if (array.shape(0) > kMostSide || array.shape(1) > kMostSide ||
        !PageFitsLibrary(array.shape(1), array.shape(0), channels))
        throw LibraryFailure(FailureKind::Page, "the page is too large for the library");
    if (xDpi == 0 || yDpi == 0)
        throw LibraryFailure(FailureKind::Page,
                             "the page's resolution is not known: give dpi=, or a lumivo.Page "
                             "(lumivo.read gives one)");
    if (!InRange(kDpiRange, xDpi) || !InRange(kDpiRange, yDpi))
        throw LibraryFailure(FailureKind::Page,
                             "a resolution is " + RangeText(kDpiRange) + " dots per inch");
    // The rows are read where the array keeps them, strided or not, and the
    // page is copied once: into the DIB (a strided row through one row of
    // room).
    const int height = static_cast<int>(array.shape(0));
    const int width = static_cast<int>(array.shape(1));
    const char* base = static_cast<const char*>(array.data());
    const py::ssize_t rowStep = array.strides(0);
    const py::ssize_t pixelStep = array.strides(1);
    const py::ssize_t sampleStep = grey ? 1 : array.strides(2);
    const bool packedRows = pixelStep == channels && sampleStep == 1;
    // An RGB view of packed B, G, R rows (the package's order="BGR"): each
    // row is swapped as a whole, not gathered a byte at a time.
    const bool reversedRows = !grey && pixelStep == 3 && sampleStep == -1;
    const size_t rowBytes = static_cast<size_t>(width) * static_cast<size_t>(channels);
    std::vector<uint8_t> gathered(packedRows ? 0 : rowBytes);
    auto row = [&](int y) -> const uint8_t* {
        const char* first = base + rowStep * y;
        if (packedRows)
            return reinterpret_cast<const uint8_t*>(first);
        uint8_t* out = gathered.data();
        if (reversedRows) {
            SwapRedBlue(reinterpret_cast<const uint8_t*>(first - 2), out,
                        static_cast<size_t>(width));
            return gathered.data();
        }
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < channels; ++c)
                *out++ = static_cast<uint8_t>(first[pixelStep * x + sampleStep * c]);
        return gathered.data();
    };
    std::string error;
    bool outOfMemory = false;
    HGLOBAL dib = TakeSpareBlock(DibBlockBytesOfPage(width, height, channels));
    {
        py::gil_scoped_release released;
        dib = DibOfRows(width, height, channels, xDpi, yDpi, row, error, &outOfMemory, dib);
    }
    if (dib == nullptr)
        throw LibraryFailure(outOfMemory ? FailureKind::Library : FailureKind::Page, error);
    return dib;
}

// A new array of a packed DIB's pixels, copied straight from its rows; the
// block stays the caller's.
py::array ArrayOfDib(HGLOBAL dib) {
    const size_t size = GlobalSize(dib);
    const unsigned char* bytes = static_cast<const unsigned char*>(GlobalLock(dib));
    DibRows rows;
    std::string error;
    if (!rows.Open(bytes, size, error)) {
        if (bytes != nullptr)
            GlobalUnlock(dib);
        throw LibraryFailure(FailureKind::Library, error);
    }
    std::vector<py::ssize_t> shape = {rows.Height(), rows.Width()};
    if (rows.Channels() == 3)
        shape.push_back(3);
    py::array_t<uint8_t> array(shape);
    uint8_t* top = array.mutable_data();
    const size_t rowBytes =
        static_cast<size_t>(rows.Width()) * static_cast<size_t>(rows.Channels());
    {
        py::gil_scoped_release released;
        for (int y = 0; y < rows.Height(); ++y)
            rows.CopyRow(y, top + rowBytes * static_cast<size_t>(y));
    }
    GlobalUnlock(dib);
    return std::move(array);
}

// Reverses the channels of every pixel of an H x W x 3 C-contiguous uint8
// array in place: a page the package made, handed out as B, G, R.
void ReverseChannels(py::array& array) {
    if (!(array.flags() & py::array::c_style) || !array.writeable() || array.ndim() != 3 ||
        array.shape(2) != 3 || array.dtype().kind() != 'u' || array.dtype().itemsize() != 1)
        throw LibraryFailure(FailureKind::Argument,
                             "channels are reversed in a writable C-ordered H x W x 3 uint8 array");
    const size_t width = static_cast<size_t>(array.shape(1));
    uint8_t* rows = static_cast<uint8_t*>(array.mutable_data());
    std::vector<uint8_t> row(3 * width);
    py::gil_scoped_release released;
    for (py::ssize_t y = 0; y < array.shape(0); ++y, rows += 3 * width) {
        SwapRedBlue(rows, row.data(), width);
        std::memcpy(rows, row.data(), row.size());
    }
}

// The seconds the library's road took in the last call on an array, the
// crossings between the array and packed DIBs left out (for the benchmarks).
double lastRoadSeconds = 0;

// Runs run(packed DIB of the page) -> new packed DIB in one library call and
// returns the result as an array. run takes the page's block over.
template <typename Run> py::array RunOnArray(const py::array& array, int xDpi, int yDpi, Run run) {
    OwnedBlock input(DibOfArray(array, xDpi, yDpi));
    OwnedBlock result;
    {
        LibraryCall call;
        const auto start = std::chrono::steady_clock::now();
        result.Reset(run(input.Release()));
        lastRoadSeconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    // The result is the next page's block where it has that page's size: the
    // library works on a page's block in place, and hands it out.
    py::array out = ArrayOfDib(result.Get());
    KeepSpareBlock(result.Release());
    return out;
}

// The page as the library hands pages out (see CorrectPage).
HGLOBAL HandedOutForm(HGLOBAL dib) {
    LibraryCall call;
    return CorrectPage(dib, {});
}

// The pages of a file for Python, one at a time: (array, x dpi, y dpi).
class PythonPageReader {
public:
    // Reading a page loads it as the library does, so it is a library call.
    explicit PythonPageReader(const std::string& path) {
        LibraryCall call;
        source_ = std::make_unique<PageFileSource>(path);
    }
    int PageCount() const { return source_->PageCount(); }
    // Passes over pages until page index (from 0) is the next one.
    void SkipTo(int index) {
        LibraryCall call;
        source_->SkipTo(index);
    }
    // The page as the library would hand it out, read without a working
    // copy: the file's pixels and the resolution of the library's copy.
    py::object Next() {
        OwnedBlock page;
        LONG xppm = 0, yppm = 0;
        {
            LibraryCall call;
            page.Reset(source_->Next());
            if (page.Get() != nullptr)
                ResolutionOfPage(page.Get(), xppm, yppm);
        }
        if (page.Get() == nullptr)
            return py::none();
        py::array array = ArrayOfDib(page.Get());
        return py::make_tuple(array, DpiOfPelsPerMeter(xppm), DpiOfPelsPerMeter(yppm));
    }

private:
    std::unique_ptr<PageFileSource> source_;
};

// The pages of a file written one at a time, each with its own resolution,
// in the form the library hands pages out.
class PythonPageWriter {
public:
    PythonPageWriter(const std::string& path, const std::string& format)
        : sink_(path, path, format) {}
    void Write(const py::array& array, int xDpi, int yDpi) {
        OwnedBlock input(DibOfArray(array, xDpi, yDpi));
        OwnedBlock page(HandedOutForm(input.Get()));
        KeepSpareBlock(input.Release());
        py::gil_scoped_release released;
        sink_.Write(page.Get());
    }
    void Commit() {
        if (sink_.Pages() == 0)
            throw LibraryFailure(FailureKind::Argument, "no pages to write");
        py::gil_scoped_release released;
        sink_.Commit();
    }

private:
    PageFileSink sink_;
};

// Deskew's options and Trim's margin from the package's keywords (checked there).
PageSettings SettingsOf(const std::string& method, double minConfidence, long margin,
                        RunReport* report) {
    PageSettings settings;
    if (!DeskewMethodNamed(method, settings.deskew.method))
        throw LibraryFailure(FailureKind::Argument,
                             "deskew_method is border, content or auto, not '" + method + "'");
    if (minConfidence >= 0)
        settings.deskew.minConfidence = minConfidence;
    settings.margin = margin;
    settings.report = report;
    return settings;
}

// What each operation did, for Python: a dict per step, the command line's
// -v line and its notes.
py::dict ReportOf(const RunReport& report) {
    py::list steps;
    for (const StepReport& step : report.steps) {
        py::dict entry;
        entry["operation"] = StepName(step);
        entry["applied"] = step.applied != 0;
        entry["size_before"] = py::make_tuple(step.givenWidth, step.givenHeight);
        entry["size"] = py::make_tuple(step.width, step.height);
        if (step.cut)
            entry["kept"] =
                py::make_tuple(step.kept.left, step.kept.top, step.kept.right, step.kept.bottom);
        if (step.deskewed) {
            const DeskewReport& d = step.deskew;
            entry["border_angle"] =
                d.borderTraced ? py::object(py::float_(d.borderAngle)) : py::object(py::none());
            entry["border_evidence"] = d.borderTrusted;
            entry["content_angle"] = d.contentMeasured ? py::object(py::float_(d.content.angle))
                                                       : py::object(py::none());
            entry["content_confidence"] = d.contentMeasured
                                              ? py::object(py::float_(d.content.confidence))
                                              : py::object(py::none());
            entry["method"] = SkewSourceName(d.choice.source);
            entry["angle"] = d.choice.angle;
            entry["confidence"] = d.choice.confidence;
            entry["turned"] = d.turned;
        }
        entry["decline"] = step.applied == 0 || (step.deskewed && step.deskew.decline != nullptr)
                               ? py::object(py::str(DeclineReason(step)))
                               : py::object(py::none());
        steps.append(entry);
    }
    py::dict out;
    out["steps"] = steps;
    out["text"] = DescribeSteps(report);
    py::list notes;
    for (const std::string& note : DeclineNotes(report))
        notes.append(note);
    out["notes"] = notes;
    return out;
}

} // namespace

PYBIND11_MODULE(_lumivo, m) {
    m.doc() = "The compiled half of lumivo; use the functions of the lumivo package.";
    m.attr("__version__") = LUMIVO_VERSION;
    CaptureLibraryMessages();
    py::register_exception_translator(TranslateFailure);

    m.def(
        "correct",
        [](const py::array& page, const std::vector<std::string>& ops, int xDpi, int yDpi,
           const std::string& method, double minConfidence, long margin) {
            std::vector<int> ids = CorrectionIds(ops);
            RunReport report;
            PageSettings settings = SettingsOf(method, minConfidence, margin, &report);
            settings.block = PageBlock::HandedOver;
            py::array result = RunOnArray(page, xDpi, yDpi, [&](HGLOBAL dib) {
                return CorrectPage(dib, ids, nullptr, settings);
            });
            return py::make_tuple(result, ReportOf(report));
        },
        py::arg("page"), py::arg("ops"), py::arg("xdpi"), py::arg("ydpi"),
        py::arg("deskew_method") = "auto", py::arg("min_confidence") = -1.0,
        py::arg("margin") = -1);
    m.def(
        "sharpen",
        [](const py::array& page, int xDpi, int yDpi) {
            return RunOnArray(page, xDpi, yDpi,
                              [](HGLOBAL dib) { return SharpenPage(dib, PageBlock::HandedOver); });
        },
        py::arg("page"), py::arg("xdpi"), py::arg("ydpi"));
    m.def(
        "apply",
        [](const py::array& page, const std::string& op, double argument, long margin, int xDpi,
           int yDpi, const std::string& method, double minConfidence) {
            std::string note;
            RunReport report;
            PageSettings settings = SettingsOf(method, minConfidence, margin, &report);
            settings.block = PageBlock::HandedOver;
            py::array result = RunOnArray(page, xDpi, yDpi, [&](HGLOBAL dib) {
                return ApplyToPage(dib, op, argument, settings, note);
            });
            return py::make_tuple(result, note.empty() ? py::object(py::none()) : py::str(note),
                                  ReportOf(report));
        },
        py::arg("page"), py::arg("op"), py::arg("argument"), py::arg("margin"), py::arg("xdpi"),
        py::arg("ydpi"), py::arg("deskew_method") = "auto", py::arg("min_confidence") = -1.0);
    m.def(
        "skew",
        [](const py::array& array, int xDpi, int yDpi, const std::string& method,
           double minConfidence) {
            PageSettings settings = SettingsOf("auto", minConfidence, -1, nullptr);
            if (!IsSkewMethod(method))
                throw LibraryFailure(FailureKind::Argument,
                                     "method is border, content or auto, not '" + method + "'");
            OwnedBlock input(DibOfArray(array, xDpi, yDpi));
            SkewChoice choice = {SkewSource::None, 0.0, 0.0};
            {
                LibraryCall call;
                choice = MeasurePageSkew(input.Get(), method, settings);
            }
            KeepSpareBlock(input.Release());
            return py::make_tuple(choice.angle, SkewSourceName(choice.source), choice.confidence);
        },
        py::arg("page"), py::arg("xdpi"), py::arg("ydpi"), py::arg("method"),
        py::arg("min_confidence"));
    py::class_<PythonPageReader>(m, "PageFileReader")
        .def(py::init<const std::string&>(), py::arg("path"))
        .def_property_readonly("page_count", &PythonPageReader::PageCount)
        .def("skip_to", &PythonPageReader::SkipTo, py::arg("index"))
        .def("next", &PythonPageReader::Next);
    py::class_<PythonPageWriter>(m, "PageFileWriter")
        .def(py::init<const std::string&, const std::string&>(), py::arg("path"),
             py::arg("format") = "")
        .def("write", &PythonPageWriter::Write, py::arg("page"), py::arg("xdpi"), py::arg("ydpi"))
        .def("commit", &PythonPageWriter::Commit);
    BindBatchPages(m);
    m.def("reverse_channels", ReverseChannels, py::arg("page"));
    m.def("correction_ids", CorrectionIds, py::arg("ops"));
    m.def("last_road_seconds", [] { return lastRoadSeconds; });
    m.def(
        "set_memory_budget",
        [](unsigned long long bytes) {
            DropSpareBlock();
            SetGlobalMemoryBudget(bytes);
        },
        py::arg("bytes"));
    m.def("memory_budget", GlobalMemoryBudget);
    m.def("set_threads", SetRowBandThreads, py::arg("count"));
    m.def("threads", RowBandThreads);
    // The ranges of the numbers the package takes, as the command line declares them:
    // {name: (low, high, whole)}.
    m.def("argument_ranges", [] {
        py::dict ranges;
        for (int i = 0; i < kArgumentRangeCount; ++i) {
            const ArgumentRange& range = *kArgumentRanges[i];
            ranges[range.name] = py::make_tuple(range.low, range.high, range.whole);
        }
        return ranges;
    });
    m.def(
        "operation_takes_argument",
        [](const std::string& op) {
            bool takesArgument = false;
            if (!IsSingleOperation(op, takesArgument))
                throw LibraryFailure(FailureKind::Argument, "unknown operation '" + op + "'");
            return takesArgument;
        },
        py::arg("op"));
}
