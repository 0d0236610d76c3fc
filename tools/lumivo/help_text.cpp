/*
 * Turns the command and option tables into the texts the program prints: the usage, the help of
 * one command, the version, the manual page and a bash completion script. Table texts that may
 * hold {NAME} go through WithRanges first, and are then wrapped for the terminal or escaped for
 * troff. Three fixed blocks, on batches, files and exit codes, serve both the terminal texts and
 * the manual page. The printers write to the stream they are given and share no changing state, so
 * they can be called in any order.
 */
#include "help_text.h"

#include <string>

#include "api/operation_table.h"

#ifndef _WIN32
#include "pagefiles/file_format.h"
#endif

#ifndef LUMIVO_VERSION
// Stands in when the build defines no version; PrintVersion and the manual page's title line both
// show it.
#define LUMIVO_VERSION "unknown"
#endif

namespace {

// Laid out by hand and printed unwrapped. It contains a percent sign (page-%d.png), so it must go
// through fputs or as an argument of %s, not as a format string.
const char kFormats[] =
    "Files (Linux build; the Windows build reads and writes BMP only):\n"
    "  read   BMP: 12 to 124-byte headers, bottom-up or top-down, 1 to 32 bits,\n"
    "         RLE4, RLE8, bit fields. TIFF: every page; uncompressed, LZW, Deflate,\n"
    "         PackBits, Group 3 and 4, JPEG; tiles, planes and CMYK too. PNG: every\n"
    "         type and depth. JPEG: grey, colour, CMYK. PNM: PBM, PGM, PPM, plain\n"
    "         and raw.\n"
    "  pages  the library corrects 8-bit grey and 24-bit colour. Before it sees a\n"
    "         page, 1, 2 and 4-bit and 16-bit grey and grey palettes become 8-bit\n"
    "         grey; palette colour, 16-bit colour, 32-bit and CMYK become 24-bit\n"
    "         colour; alpha is composited on white; 16-bit samples are rounded to\n"
    "         8 bits.\n"
    "  write  the format of the output's extension (.tif .png .jpg .pnm .pgm .ppm\n"
    "         .pbm .bmp) or --format, in the input's kind: a bilevel page stays one\n"
    "         bit per pixel (thresholded at middle grey), a TIFF keeps its\n"
    "         compression where it can hold the page (else LZW, Group 4 when\n"
    "         bilevel), a JPEG its estimated quality (--quality overrides), a colour\n"
    "         profile is kept, an Exif orientation is applied as the page is read\n"
    "         and none written. A multi-page TIFF in gives a multi-page TIFF out,\n"
    "         one page in memory at a time.\n"
    "  dpi    read from the file (TIFF and PNG units, JPEG density, BMP pels per\n"
    "         metre) and written back in whole dots per inch; PNM holds none. A\n"
    "         page that states none is corrected as 96 dpi and written with none.\n"
    "         --dpi sets it.\n"
    "  safety an output that exists stops the command before any work, unless\n"
    "         --overwrite (-y) replaces it, --skip-existing leaves it out, or\n"
    "         --in-place corrects the files where they are. An output is written\n"
    "         to a new temporary file beside it and renamed over it when complete;\n"
    "         a link is followed and its target replaced, a folder is an error, a\n"
    "         device or pipe is written directly, a terminal refused. A failed or\n"
    "         interrupted page leaves the old output as it was. '-' is standard\n"
    "         input or output. page-%d.png writes a file for each page.\n";

// Keep the continuation lines indented. Roff guards just the first character of a whole text, so a
// later line that began with a dot or an apostrophe would be taken as a troff request in the
// manual page.
const char kExitCodes[] =
    "Exit codes: 0 every page written (or the command did its work; an operation\n"
    "  with nothing to do, such as deskew without evidence or crop and trim with\n"
    "  nothing to cut, writes the page unchanged with a note); 1 no image\n"
    "  (refused type, no saved selection, cancelled);\n"
    "  2 bad usage or unreadable input; 3 storage failed: memory (reading the page\n"
    "  too), the temporary files, or the output's disk (\"no space left for FILE\",\n"
    "  \"FILE could not be written\"; the reason is printed); 4 a batch in which\n"
    "  some files failed\n"
    "  (each is reported with its reason, and the summary counts them); 128 + the\n"
    "  signal when interrupted.\n";

// Shown in the usage, in the manual page and in the help of the commands that write pages.
const char kBatches[] =
    "Batches: several inputs, or a folder (with -r its subfolders too), and -o DIR:\n"
    "  each file is written under DIR with its name, in worker processes (-j).\n";

// An option with a short name gives "-y, --overwrite". Without one, four spaces take the place of
// "-y, ", so the long names line up in a column.
std::string Spelling(const CliOption& o) {
    std::string text = o.shortName != 0 ? std::string("-") + o.shortName + ", " : "    ";
    text += std::string("--") + o.longName;
    if (o.argument != nullptr)
        text += std::string(" ") + o.argument;
    return text;
}

// Writes text wrapped to width, each line after the first indented.
void Wrap(FILE* out, const std::string& text, size_t first, size_t indent, size_t width = 79) {
    // The caller has already printed `first` columns on the current line, so counting starts there
    // and not at zero.
    size_t column = first, start = 0;
    bool lineStart = true;
    while (start < text.size()) {
        size_t end = text.find(' ', start);
        if (end == std::string::npos)
            end = text.size();
        std::string word = text.substr(start, end - start);
        // The 1 is the space before the word. With width 79 and column 70, a word of 8 letters
        // ends at 79 and stays, while one of 9 would reach 80 and moves down. A word wider than
        // the line is printed whole, since at a line's start no break is made.
        if (!lineStart && column + 1 + word.size() > width) {
            // Printing an empty string in a field of `indent` columns gives that many spaces, and
            // none when indent is 0.
            std::fprintf(out, "\n%*s", static_cast<int>(indent), "");
            column = indent;
            lineStart = true;
        }
        if (!lineStart) {
            std::fputc(' ', out);
            ++column;
        }
        std::fputs(word.c_str(), out);
        column += word.size();
        lineStart = false;
        // After the last word, end is text.size(), so start passes the end and the loop stops. Two
        // spaces in a row give an empty word between them, which keeps both spaces in the output.
        start = end + 1;
    }
    std::fputc('\n', out);
}

void PrintOption(const CliOption& o, FILE* out) {
    std::string left = "  " + Spelling(o);
    const size_t column = 26;
    // The help begins in column 26 and needs a space before it. A left part of 25 characters still
    // fits on the line; one of 26 gets a line of its own, and the help starts below it, in the
    // same column.
    if (left.size() + 1 > column) {
        std::fprintf(out, "%s\n%*s", left.c_str(), static_cast<int>(column), "");
    } else {
        std::fprintf(out, "%-*s", static_cast<int>(column), left.c_str());
    }
    // The ranges are filled in before wrapping, so that the line lengths count the text that is
    // really printed.
    Wrap(out, WithRanges(o.help), column, column);
}

std::string CommandsOf(unsigned bits) {
    // The whole mask is compared, not single bits: an option that merely lists the commands of
    // today gets their names, in table order.
    if (bits == kEveryCommand)
        return "every command";
    std::string names;
    for (int i = 0; i < kCommandCount; ++i)
        if (bits & kCommands[i].bit)
            names += (names.empty() ? "" : ", ") + std::string(kCommands[i].name);
    return names;
}

// Text for troff: backslashes and minus signs escaped, a leading dot guarded.
std::string Roff(const std::string& text) {
    std::string out;
    for (char c : text) {
        // Each character is escaped once as it is copied, so a backslash added for a minus sign is
        // not escaped again: "-r" becomes "\-r".
        if (c == '\\')
            out += "\\e";
        else if (c == '-')
            out += "\\-";
        else
            out += c;
    }
    // troff reads a line that begins with a dot or an apostrophe as a request. The zero-width \&
    // in front makes it ordinary text.
    if (!out.empty() && (out[0] == '.' || out[0] == '\''))
        out = "\\&" + out;
    return out;
}

} // namespace

void PrintUsage(FILE* out) {
    std::fputs("usage: lumivo [OPTIONS] COMMAND [OPTIONS] ARGUMENTS\n"
               "Image auto-correction for scanned pages.\n\nCommands:\n",
               out);
    for (int i = 0; i < kCommandCount; ++i) {
        const CliCommand& c = kCommands[i];
        std::string left = std::string("  ") + c.name + " " + c.synopsis;
        if (left.size() > 40)
            std::fprintf(out, "%s\n%40s", left.c_str(), "");
        else
            std::fprintf(out, "%-40s", left.c_str());
        // The summary is not passed through WithRanges, so a {NAME} in it would be printed as it
        // stands. Ranges belong in the details or in an option's help.
        Wrap(out, c.summary, 40, 40);
    }
    std::fputs("\nOptions (anywhere on the line; `lumivo help COMMAND` lists a command's):\n", out);
    for (int i = 0; i < kOptionCount; ++i)
        PrintOption(kOptions[i], out);
    std::fputs("\nOperations: rotate=DEG turns the picture counter-clockwise (negative:\n"
               "  clockwise); `skew` prints the angle with that sign, so on a page whose\n"
               "  border is real evidence `apply rotate=$(lumivo skew f) f out` does what\n"
               "  `apply deskew` does.\n\n",
               out);
    std::fputs(kBatches, out);
    std::fputc('\n', out);
    std::fputs(kFormats, out);
    std::fputc('\n', out);
    std::fputs(kExitCodes, out);
}

// An option is listed when its mask shares a bit with the command, so the table alone decides what
// appears here. The details are printed after the summary, both from the left margin.
void PrintCommandHelp(const CliCommand& command, FILE* out) {
    std::fprintf(out, "usage: lumivo %s %s\n", command.name, command.synopsis);
    Wrap(out, command.summary, 0, 0);
    std::fputc('\n', out);
    Wrap(out, WithRanges(command.details), 0, 0);
    bool any = false;
    for (int i = 0; i < kOptionCount; ++i)
        if (kOptions[i].commands & command.bit) {
            // The heading waits for the first option that matches, so a command without options
            // shows no empty section.
            if (!any)
                std::fputs("\nOptions:\n", out);
            any = true;
            PrintOption(kOptions[i], out);
        }
    if (command.bit & kPageCommands) {
        std::fputc('\n', out);
        std::fputs(kBatches, out);
        std::fputc('\n', out);
        std::fputs(kExitCodes, out);
    }
}

// The platform and the kind of build are fixed by the preprocessor: NDEBUG, which also removes the
// assertions, selects "optimised". On Windows the formats line is a constant, because
// file_format.h is not included there.
void PrintVersion(FILE* out) {
#ifdef _WIN32
    const char* target = "Windows (i686), BMP files";
#else
    const char* target = "Linux";
#endif
    std::fprintf(out, "lumivo %s\nbuild: %s, %s, compiler %s\n", LUMIVO_VERSION, target,
#ifdef NDEBUG
                 "optimised",
#else
                 "with assertions",
#endif
                 __VERSION__);
#ifndef _WIN32
    std::fprintf(out, "formats: %s\n", FormatLibraryVersions().c_str());
#else
    std::fputs("formats: bmp\n", out);
#endif
}

void PrintManPage(FILE* out) {
    // The third field of .TH is the date. It stays empty, so the same tables and version give the
    // same page whenever it is made.
    std::fprintf(out, ".TH LUMIVO 1 \"\" \"lumivo %s\" \"User Commands\"\n", LUMIVO_VERSION);
    std::fputs(".SH NAME\nlumivo \\- image auto\\-correction for scanned pages\n"
               ".SH SYNOPSIS\n",
               out);
    // troff joins lines into paragraphs, so .br ends each command's synopsis; without it they
    // would run together.
    for (int i = 0; i < kCommandCount; ++i)
        std::fprintf(out, ".B lumivo %s\n%s\n.br\n", kCommands[i].name,
                     Roff(kCommands[i].synopsis).c_str());
    std::fputs(".SH DESCRIPTION\nlumivo corrects scanned pages: Auto Density (a levels stretch), "
               "Crop (to the content), Deskew (turn the page upright), Descreen (against "
               "moir\\('e) and Unsharp Mask. It reads and writes BMP, TIFF, PNG, JPEG and PNM "
               "files (the Windows build BMP only) and works through folders of them in "
               "parallel.\n.SH COMMANDS\n",
               out);
    // After .TP the next line is the tag and what follows is its indented body. The name is bold
    // through .B, and \fR returns to roman for the operands. WithRanges runs before Roff, so minus
    // signs inside a range are escaped too.
    for (int i = 0; i < kCommandCount; ++i)
        std::fprintf(out, ".TP\n.B %s \\fR%s\\fP\n%s\n", kCommands[i].name,
                     Roff(kCommands[i].synopsis).c_str(),
                     Roff(WithRanges(kCommands[i].details)).c_str());
    std::fputs(".SH OPTIONS\n", out);
    for (int i = 0; i < kOptionCount; ++i) {
        const CliOption& o = kOptions[i];
        // The tag must be one line of troff input. Its pieces are therefore printed without a
        // newline, which comes only at the start of the help text below.
        std::fputs(".TP\n.B ", out);
        if (o.shortName != 0)
            std::fprintf(out, "\\-%c, ", o.shortName);
        std::fprintf(out, "\\-\\-%s", Roff(o.longName).c_str());
        if (o.argument != nullptr)
            std::fprintf(out, " \\fI%s\\fP", o.argument);
        std::fprintf(out, "\n%s (%s).\n", Roff(WithRanges(o.help)).c_str(),
                     Roff(CommandsOf(o.commands)).c_str());
    }
    // .nf stops troff from filling lines, which keeps the hand-made layout. The closing .fi
    // follows the text directly and must begin a line to work, so each text passed here has to end
    // in a newline.
    auto section = [out](const char* title, const char* text) {
        std::fprintf(out, ".SH %s\n.nf\n%s.fi\n", title, Roff(text).c_str());
    };
    section("BATCHES", kBatches);
    section("FILES", kFormats);
    section("EXIT STATUS", kExitCodes);
    // This text does not pass through Roff, so its minus signs are escaped by hand; a new example
    // needs the same.
    std::fputs(
        ".SH EXAMPLES\n.nf\n"
        "lumivo correct \\-\\-ops autodensity,crop,deskew,trim,descreen \\-j 4 scans \\-o out\n"
        "lumivo apply deskew \\-r scans \\-o out \\-\\-skip\\-existing\n"
        "lumivo apply rotate=\\-2.5 \\-\\-in\\-place page.tif\n"
        "lumivo sharpen \\- \\- < page.png > sharp.png\n.fi\n",
        out);
}

namespace {

// The names of the operations a list can hold: the saved selection's
// (Dialog, Replayed), those a host's list adds (HostList), and apply's
// (every one, NAME= for those that take a value).
std::string OperationNames(bool listed, bool single) {
    // The callers use three combinations: neither flag for a saved selection, `listed` for --ops,
    // and both for apply. `single` admits each row by itself and adds the equals sign, so rotate
    // is offered as "rotate=".
    std::string names;
    for (int i = 0; i < kOperationCount; ++i) {
        const OperationEntry& e = OperationTable[i];
        bool saved = e.use == OperationUse::Dialog || e.use == OperationUse::Replayed;
        if (!(saved || (listed && e.use == OperationUse::HostList) || single))
            continue;
        names += std::string(names.empty() ? "" : " ") + e.cliName +
                 (single && e.argument != OperationArgument::None ? "=" : "");
    }
    return names;
}

// The completion of a comma-separated list of operations from words.
std::string ListCompletion(const std::string& words) {
    // Only the part after the last comma is matched, then the part before it is put back in front
    // of each match: for "crop,de" the match "deskew" becomes "crop,deskew". Without a comma the
    // prefix step is skipped. nospace leaves the cursor at the word, so that a comma can follow.
    // The words stand between single quotes and must not contain one.
    return "COMPREPLY=($(compgen -W '" + words +
           "' -- \"${cur##*,}\")); [[ $cur == *,* ]] && "
           "COMPREPLY=(\"${COMPREPLY[@]/#/${cur%,*},}\"); compopt -o nospace 2>/dev/null";
}

} // namespace

// One pass over the options gathers what the script needs: the names valid with every command, a
// case pattern of the options that take a value, and a branch that completes each such value. A
// second pass lists the options of each command.
void PrintBashCompletion(FILE* out) {
    std::string commands, globals, valued, values;
    for (int i = 0; i < kCommandCount; ++i)
        commands += std::string(i ? " " : "") + kCommands[i].name;
    for (int i = 0; i < kOptionCount; ++i) {
        const CliOption& o = kOptions[i];
        std::string names = std::string("--") + o.longName;
        std::string pattern = names;
        if (o.shortName != 0) {
            names += std::string(" -") + o.shortName;
            pattern += std::string("|-") + o.shortName;
        }
        if (o.commands == kEveryCommand)
            globals += " " + names;
        if (o.argument == nullptr)
            continue;
        // The script uses this pattern to step over values while it looks for the command. In
        // "lumivo -j 4 correct" the 4 is skipped, so that correct, not 4, is taken as the command.
        valued += (valued.empty() ? "" : "|") + pattern;
        // What each option's value completes to.
        std::string reply;
        // The order of the tests matters. --ops comes first because it needs the comma handling,
        // and the folder mark is recognised by its address before other values are read as a list
        // of choices.
        if (std::string(o.longName) == "ops")
            reply = ListCompletion(OperationNames(true, false));
        else if (o.values == kFolderValue)
            reply = "compopt -o dirnames 2>/dev/null; COMPREPLY=($(compgen -d -- \"$cur\"))";
        else if (o.values != nullptr)
            reply = std::string("COMPREPLY=($(compgen -W '") + o.values + "' -- \"$cur\"))";
        else if (std::string(o.argument) == "PATH")
            reply = "compopt -o default 2>/dev/null; COMPREPLY=()";
        else
            reply = "COMPREPLY=()"; // a number
        values += "    " + pattern + ") " + reply + "; return ;;\n";
    }
    // The four strings fill the %s in order. The commands and the global options meet without a
    // separator, because each global name brings its own leading space.
    std::fprintf(out,
                 "# bash completion for lumivo, made by `lumivo help --bash-completion`\n"
                 "_lumivo() {\n"
                 "    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}\n"
                 "    local command='' operands=0 i\n"
                 "    for ((i = 1; i < COMP_CWORD; i++)); do\n"
                 "        case ${COMP_WORDS[i]} in\n"
                 "        %s) ((i++)) ;;\n"
                 "        -*) ;;\n"
                 "        *) if [ -z \"$command\" ]; then command=${COMP_WORDS[i]};\n"
                 "           else ((operands++)); fi ;;\n"
                 "        esac\n"
                 "    done\n"
                 "    case $prev in\n"
                 "%s"
                 "    esac\n"
                 "    if [ -z \"$command\" ]; then\n"
                 "        COMPREPLY=($(compgen -W '%s%s' -- \"$cur\")); return\n"
                 "    fi\n"
                 "    local options=''\n"
                 "    case $command in\n",
                 valued.c_str(), values.c_str(), commands.c_str(), globals.c_str());
    // Writes one case branch per command, which sets the options offered once that command is on
    // the line.
    for (int i = 0; i < kCommandCount; ++i) {
        std::string names;
        for (int k = 0; k < kOptionCount; ++k)
            if (kOptions[k].commands & kCommands[i].bit) {
                names += std::string(names.empty() ? "" : " ") + "--" + kOptions[k].longName;
                if (kOptions[k].shortName != 0)
                    names += std::string(" -") + kOptions[k].shortName;
            }
        std::fprintf(out, "    %s) options='%s' ;;\n", kCommands[i].name, names.c_str());
    }
    // For apply, the first operand is an operation and later ones are files. nospace is turned off
    // again when a single match without an equals sign remains: "deskew" gets its space, while
    // "rotate=" waits for its value. The completed lists contain percent signs, which do no harm
    // as arguments but would in the format string.
    std::fprintf(out,
                 "    esac\n"
                 "    if [[ $cur == -* ]]; then\n"
                 "        COMPREPLY=($(compgen -W \"$options\" -- \"$cur\")); return\n"
                 "    fi\n"
                 "    case $command in\n"
                 "    help) COMPREPLY=($(compgen -W '%s' -- \"$cur\")); return ;;\n"
                 "    select) %s; return ;;\n"
                 "    apply) if [ $operands -eq 0 ]; then\n"
                 "        COMPREPLY=($(compgen -W '%s' -- \"$cur\"))\n"
                 "        compopt -o nospace 2>/dev/null\n"
                 "        [[ ${COMPREPLY[0]} != *= && ${#COMPREPLY[@]} -eq 1 ]] && "
                 "compopt +o nospace 2>/dev/null\n"
                 "        return; fi ;;\n"
                 "    esac\n"
                 "    compopt -o default 2>/dev/null; COMPREPLY=()\n"
                 "}\n"
                 "complete -F _lumivo lumivo\n",
                 commands.c_str(), ListCompletion(OperationNames(false, false)).c_str(),
                 OperationNames(true, true).c_str());
}
