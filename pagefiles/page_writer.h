// Writes pages to a file in the format its extension or a format name asks
// for, through a safe output file: the target is replaced only once the file
// is complete.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "pagefiles/file_format.h"
#include "pagefiles/output_file.h"
#include "pagefiles/page.h"

constexpr int kDefaultJpegQuality = 92;

struct WriteOptions {
    bool bilevel = false;   // threshold at middle grey and write one bit per pixel
                            // (TIFF as Group 4, PNG, BMP and PBM; JPEG stays grey), as a
                            // page that went in bilevel is written in any case
    int jpegQuality = 0;    // 1 to 100; 0: the input's estimated quality, else kDefaultJpegQuality
    bool noClobber = false; // refuse to replace an existing file
    char pnmKind = 0;       // 'b' PBM, 'g' PGM, 'p' PPM; 0 as the page is (set by the name)
    // A PDF's document information ("/Title" and its value as the file held it).
    std::vector<std::pair<std::string, std::string>> documentInfo;
};

class PageEncoder;

class PageWriter {
public:
    PageWriter();
    ~PageWriter(); // discards an uncommitted file
    PageWriter(const PageWriter&) = delete;
    PageWriter& operator=(const PageWriter&) = delete;

    // Starts the file at path ("-" standard output). format Unknown takes
    // the format from the extension. False with "path: reason" in error.
    bool Open(const std::string& path, FileFormat format, const WriteOptions& options,
              std::string& error);
    FileFormat Format() const { return format_; }

    // Adds a page; only TIFF and PDF hold more than one.
    bool WritePage(const Page& page, std::string& error);

    // Completes the file and puts it in place.
    bool Commit(std::string& error);

    // Leaves the target as it was and removes the temporary file.
    void Discard();

    // Whether the last Open, WritePage or Commit failed for the disk: a
    // write of the contents, or putting the file in place (OutputFailure's
    // words in error).
    bool DiskFailed() const { return output_.Failure() != 0; }

private:
    std::string path_;
    FileFormat format_ = FileFormat::Unknown;
    OutputFile output_;
    std::unique_ptr<PageEncoder> encoder_;
};
