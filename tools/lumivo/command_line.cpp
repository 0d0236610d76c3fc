/*
 * Describes the command line as two tables, commands and options, and parses arguments against
 * them. An option row holds its names, its value's name (null when it takes none), a mask of the
 * commands it applies to, its help text and a function that stores the value. ParseCommandLine
 * calls that function as soon as it meets the option, and tests the masks after the last argument,
 * because options may stand before the command. The help texts carry marks such as {dpi}, which
 * WithRanges replaces with the ranges in force.
 */
#include "command_line.h"

#include "host/argument_ranges.h"
#include "host/skew_by_method.h"
#include "numbers.h"
#include "temp_directory.h"

namespace {

// An assignment yields the stored value, so a row can set its flag and report success in one
// expression. Rows that store something else turn the result into true themselves: !(s.verbosity =
// 0) stores 0 and returns true.
bool Set(bool& flag) {
    return flag = true;
}

} // namespace

// Each row gives the name, the bit that option masks are tested against, the operands, a one-line
// summary and the details. A text with a number range should use a {name} mark rather than the
// figures, so that it follows the range tables.
const CliCommand kCommands[] = {
    {"info", kInfo, "FILE...", "the format, size, pixels and resolution of each page of a file",
     "Prints, for every page of each FILE, its format, size, the pixels the file holds and "
     "what the library is given (8-bit grey or 24-bit colour, converted when needed), and the "
     "resolution."},
    {"select", kSelect, "[OP[,OP...]]", "save the operations a silent correction replays",
     "Saves the list of operations (autodensity, crop, deskew, descreen, in the order given; "
     "the dialog saves each at most once, a list here may repeat them; {selection} "
     "operations) in the "
     "settings file, as the dialog's OK does; `correct` replays all of it. Without a list, "
     "prints the saved selection, exactly as `correct` runs it (none for a slot that runs "
     "nothing). Fails when the settings file cannot be written."},
    {"correct", kCorrect, "[--ops LIST] IN OUT | IN... -o DIR",
     "replay the saved selection (or the --ops list) on pages",
     "Runs the saved selection on each page, as a host's silent call does, or with --ops the "
     "list given (crop, deskew, trim, autodensity, descreen in any order; trim runs only in "
     "such a list, never from a saved selection), through the same pipeline without reading "
     "or writing the settings file. `--ops autodensity,crop,deskew,trim,descreen` cleans a "
     "scan in one pass: the levels stretched before a turn adds its white corners, cut to the "
     "page, turned upright, the surround and the turn's corners cut away, the screen "
     "smoothed."},
    {"sharpen", kSharpen, "IN OUT | IN... -o DIR", "unsharp mask, auto density and descreen",
     "Runs the library's second entry point on each page: unsharp mask (amount 200), auto "
     "density, descreen."},
    {"apply", kApply, "OP IN OUT | OP IN... -o DIR", "one operation on pages",
     "Runs one operation: autodensity, crop, deskew, descreen, trim (cut to the paper: no "
     "surround, no corner fill; with --margin N only N pixels of paper around the ink), "
     "rotate=DEG or unsharp=AMOUNT. "
     "rotate=DEG turns the picture counter-clockwise by DEG degrees ({rotate}; a negative "
     "angle turns it clockwise; below one degree in size nothing is turned); unsharp=AMOUNT "
     "sharpens by AMOUNT ({unsharp}; 200 is strong, negative values soften). An operation "
     "with nothing to do (deskew without evidence, crop or trim with nothing to cut) writes "
     "the page unchanged, with a note that says why; -v says what each page was measured at "
     "and what was done."},
    {"skew", kSkew, "[--method M] FILE", "print the skew angle its borders show, in degrees",
     "Prints the skew that the page's borders show, in degrees, with the sign that rotate=DEG "
     "takes: on a page whose border is real evidence (--method auto says method: border), "
     "`lumivo apply rotate=$(lumivo skew f) f out` does what `apply deskew` does. A positive "
     "angle means the page's lines fall toward the right. With --method it prints the angle, "
     "its confidence and the method taken. A multi-page file gives one answer per page."},
    {"dialog", kDialog, "IN OUT", "open the correction dialog on a page (Windows build)",
     "Opens the correction dialog; OK writes the corrected page and saves the selection, "
     "Cancel writes nothing and exits with 1."},
    {"help", kHelp, "[COMMAND]", "this text, or the details of one command",
     "Prints the usage of lumivo, or of one command with its options."},
};
// Taken from the table itself, so a new row is counted without a change here.
const int kCommandCount = static_cast<int>(sizeof kCommands / sizeof kCommands[0]);

// One row per option; an option of another helper's feature is one more row.
const CliOption kOptions[] = {
    {"output", 'o', "PATH", kPageCommands,
     "the output file (a name with an image extension), or else the folder of a batch (made "
     "when missing), where each file keeps its name and, unless --format says otherwise, its "
     "format",
     [](CliSettings& s, const std::string& v, std::string&) {
         // The path is stored as given; whether it names a file or a folder is not decided while
         // parsing.
         s.output = v;
         return true;
     }},
    {"ops", 0, "LIST", kCorrect,
     "run these operations instead of the saved selection: crop, deskew, trim, autodensity, "
     "descreen, in the order given (autodensity,crop,deskew,trim,descreen does the whole job)",
     [](CliSettings& s, const std::string& v, std::string&) {
         s.ops = v;
         // haveOps is kept apart from the text, so that an empty --ops list still counts as given
         // and is not taken for a wish to run the saved selection. The assignment also yields the
         // true that reports success.
         return s.haveOps = true;
     }},
    {"recursive", 'r', nullptr, kPageCommands, "take the pages of folders and their subfolders",
     [](CliSettings& s, const std::string&, std::string&) { return Set(s.recursive); }},
    {"jobs", 'j', "N", kPageCommands,
     "pages in parallel, each in a worker process of its own ({jobs}; default: one per core)",
     [](CliSettings& s, const std::string& v, std::string& e) {
         // The parser's result is the row's result: on false ParseCommandLine stops at once and
         // hands on the message in e. The other numeric rows with a range work the same way.
         return ParseInRange(v, kJobsRange, "--jobs", s.jobs, e);
     }},
    {"threads", 0, "N", kPageCommands,
     "threads for the passes over each page ({threads}; default: the cores, shared among the "
     "batch's -j workers); for apply and correct --ops, which run here: correct and sharpen from "
     "the "
     "saved selection go through the library module, which keeps to one",
     [](CliSettings& s, const std::string& v, std::string& e) {
         return ParseInRange(v, kThreadsRange, "--threads", s.threads, e);
     }},
    {"keep-going", 0, nullptr, kPageCommands,
     "go on after a failed file (the default); the exit code says that some failed",
     [](CliSettings& s, const std::string&, std::string&) { return !(s.failFast = false); }},
    {"fail-fast", 0, nullptr, kPageCommands, "stop the batch at the first failed file",
     [](CliSettings& s, const std::string&, std::string&) { return Set(s.failFast); }},
    {"overwrite", 'y', nullptr, kPageCommands | kDialog,
     "replace outputs that exist; without it a command whose output exists stops before any "
     "work",
     [](CliSettings& s, const std::string&, std::string&) { return Set(s.overwrite); }},
    {"in-place", 0, nullptr, kPageCommands,
     "correct each input where it is (every operand, folders too, is an input): each file is "
     "written to a temporary file beside it and renamed over it once complete",
     [](CliSettings& s, const std::string&, std::string&) { return Set(s.inPlace); }},
    {"skip-existing", 0, nullptr, kPageCommands,
     "leave out files whose output exists, so an interrupted batch resumes",
     [](CliSettings& s, const std::string&, std::string&) { return Set(s.skipExisting); }},
    {"no-clobber", 0, nullptr, kPageCommands,
     "never replace an existing output, and let each such file fail on its own (a batch goes "
     "on with the others) rather than stop the command before any work",
     [](CliSettings& s, const std::string&, std::string&) { return Set(s.noClobber); }},
    {"format", 0, "FMT", kPageCommands,
     "write tiff, png, jpeg, pnm or bmp whatever the output's name says",
     [](CliSettings& s, const std::string& v, std::string& e) {
         // The match is exact, so "TIFF" is refused. The short forms "tif" and "jpg" are accepted
         // as well, though the error text names just the long ones.
         static const char* const kNames[] = {"tiff", "tif", "png", "jpeg", "jpg", "pnm", "bmp"};
         for (const char* name : kNames)
             if (v == name) {
                 // Keeps the spelling that was typed, so later code must accept "tif" as well as
                 // "tiff".
                 s.format = v;
                 return true;
             }
         e = "--format must be tiff, png, jpeg, pnm or bmp, not '" + v + "'";
         return false;
     },
     "tiff png jpeg pnm bmp"},
    {"bilevel", 0, nullptr, kPageCommands,
     "write one bit per pixel, ink below middle grey (TIFF as Group 4; JPEG stays grey)",
     [](CliSettings& s, const std::string&, std::string&) { return Set(s.bilevel); }},
    {"dpi", 0, "N", kPageCommands | kSkew,
     "take N dots per inch as the pages' resolution ({dpi}), for files that state none or a "
     "wrong one",
     [](CliSettings& s, const std::string& v, std::string& e) {
         return ParseInRange(v, kDpiRange, "--dpi", s.dpi, e);
     }},
    {"quality", 0, "N", kPageCommands,
     "the quality of JPEG output ({quality}; default: the input JPEG's, as its tables show it, "
     "else 92)",
     [](CliSettings& s, const std::string& v, std::string& e) {
         return ParseInRange(v, kQualityRange, "--quality", s.quality, e);
     }},
    {"method", 0, "M", kSkew,
     "print the angle, its confidence (0 to 1) and the method taken: border (1 when the "
     "border is real evidence), content (text lines and rules) or auto (what deskew turns by: "
     "border, else content, else none)",
     [](CliSettings& s, const std::string& v, std::string& e) {
         // IsSkewMethod decides which names are valid, while the message spells them out; a new
         // method has to be added to the message too.
         if (!IsSkewMethod(v)) {
             e = "--method must be border, content or auto, not '" + v + "'";
             return false;
         }
         s.skewMethod = v;
         return true;
     },
     "border content auto"},
    {"margin", 0, "N", kApply | kCorrect,
     "trim (apply trim, or trim in --ops) keeps only N pixels of paper around the ink "
     "({margin})",
     [](CliSettings& s, const std::string& v, std::string& e) {
         return ParseInRange(v, kMarginRange, "--margin", s.margin, e);
     }},
    {"deskew-method", 0, "M", kApply | kCorrect,
     "which measurement may turn a page in deskew (apply deskew, or deskew in --ops): border "
     "(its borders alone), content (its text lines and rules alone) or auto (the default: "
     "each checks the other)",
     [](CliSettings& s, const std::string& v, std::string& e) {
         // The names stand here, in the message and in the row's last field, and all three must
         // change together. The check runs during parsing, so a wrong name is reported before any
         // page is touched.
         if (v != "border" && v != "content" && v != "auto") {
             e = "--deskew-method must be border, content or auto, not '" + v + "'";
             return false;
         }
         s.deskewMethod = v;
         return true;
     },
     "border content auto"},
    {"min-confidence", 0, "X", kApply | kCorrect | kSkew,
     "the content confidence ({min-confidence}) from which deskew turns a page by its "
     "content; skew --method auto chooses with it too",
     [](CliSettings& s, const std::string& v, std::string& e) {
         return ParseInRange(v, kConfidenceRange, "--min-confidence", s.minConfidence, e);
     }},
    {"quiet", 'q', nullptr, kEveryCommand, "print errors only: no progress, notes or summary",
     [](CliSettings& s, const std::string&, std::string&) { return !(s.verbosity = 0); }},
    {"verbose", 'v', nullptr, kEveryCommand,
     "also print each file's conversions and each finished file, and for apply and correct "
     "--ops a line for each page: the angle deskew measured and turned, its method and "
     "confidence, the rectangles crop and trim kept, and why an operation left the page",
     [](CliSettings& s, const std::string&, std::string&) { return (s.verbosity = 2) != 0; }},
    {"temp-dir", 0, "DIR", kEveryCommand,
     "make the temporary files of large pages in DIR (default: $TMPDIR when it is a "
     "directory, else the current directory)",
     [](CliSettings&, const std::string& v, std::string& e) { return ChooseTempDirectory(v, e); },
     kFolderValue},
    {"memory-limit", 0, "SIZE", kEveryCommand,
     "hold all global memory of the process, the page read included, to SIZE bytes (suffix "
     "K, M or G); beyond it images go to temporary files (Linux build)",
     [](CliSettings& s, const std::string& v, std::string& e) {
         // ParseSize says only yes or no, so the message with the option's name and the refused
         // text is put together here.
         if (ParseSize(v, s.memoryLimit))
             return true;
         e = "--memory-limit: '" + v + "' is not a size (bytes, or a number with K, M or G)";
         return false;
     }},
    {"version", 0, nullptr, kEveryCommand, "the version, the build and the formats available",
     [](CliSettings& s, const std::string&, std::string&) { return Set(s.version); }},
    {"help", 'h', nullptr, kEveryCommand, "the usage (of a command, after its name)",
     [](CliSettings& s, const std::string&, std::string&) { return Set(s.help); }},
    {"man-page", 0, nullptr, kHelp, "print the manual page lumivo.1 (troff)",
     [](CliSettings& s, const std::string&, std::string&) { return Set(s.manPage); }},
    {"bash-completion", 0, nullptr, kHelp, "print the bash completion script",
     [](CliSettings& s, const std::string&, std::string&) { return Set(s.completion); }},
};
const int kOptionCount = static_cast<int>(sizeof kOptions / sizeof kOptions[0]);

// Returns a help text with each {name} mark replaced by the text of the range of that name,
// wherever and however often it occurs. A mark that matches no range stays in the text as it is.
std::string WithRanges(const char* text) {
    std::string out = text;
    for (int i = 0; i < kArgumentRangeCount; ++i) {
        const ArgumentRange& range = *kArgumentRanges[i];
        // A range named "jobs" fills the mark "{jobs}". After a replacement the search goes on
        // from the start of the inserted text, so the text of a range must not contain its own
        // mark, or the loop would not end.
        std::string mark = std::string("{") + range.name + "}";
        for (size_t at = out.find(mark); at != std::string::npos; at = out.find(mark, at))
            out.replace(at, mark.size(), RangeText(range));
    }
    return out;
}

// Names must match in full; shortened commands are not recognised. The result points into the
// static table, so it stays valid and is not to be freed, and null means that there is no such
// command.
const CliCommand* FindCommand(const std::string& name) {
    for (const CliCommand& c : kCommands)
        if (name == c.name)
            return &c;
    return nullptr;
}

namespace {

// Expects the name without its dashes. Unlike getopt_long it takes no shortened names, so "--verb"
// does not find --verbose and a new option cannot make an old spelling ambiguous.
const CliOption* FindLong(const std::string& name) {
    for (const CliOption& o : kOptions)
        if (name == o.longName)
            return &o;
    return nullptr;
}

// Rows without a short form hold 0 there, so name must not be '\0', which would match the first of
// them.
const CliOption* FindShort(char name) {
    for (const CliOption& o : kOptions)
        if (o.shortName == name)
            return &o;
    return nullptr;
}

// The options given, checked against the command once it is known.
struct Given {
    // Points into kOptions and is not owned.
    const CliOption* option;
    // The form the user typed, "-j" or "--jobs", so that the message about a wrong command names
    // the option in the same way.
    std::string spelling;
};

} // namespace

// Reads the arguments once from left to right: the first plain word is the command, later ones are
// operands. For "apply -qj4 in.tif -o out" it sets quiet, stores 4 for -j, keeps in.tif as an
// operand and takes "out" as the value of -o. settings.command must be empty on entry, or the
// command word would land among the operands. On false, settings may already hold the values of
// earlier arguments.
bool ParseCommandLine(const std::vector<std::string>& args, CliSettings& settings,
                      std::string& error) {
    std::vector<Given> given;
    bool optionsEnd = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        const CliOption* option = nullptr;
        std::string value, spelling;
        bool hasValue = false;
        // Just the first "--" is dropped; after it every argument is a plain word, even one that
        // starts with a dash or a second "--".
        if (!optionsEnd && arg == "--") {
            optionsEnd = true;
            continue;
        }
        if (!optionsEnd && arg.size() > 2 && arg.compare(0, 2, "--") == 0) {
            size_t equals = arg.find('=');
            // "--format=png" splits into "--format" and "png"; without an equals sign, find
            // returns npos and substr takes the whole argument.
            spelling = arg.substr(0, equals);
            option = FindLong(spelling.substr(2));
            if (option == nullptr) {
                error = "unknown option '" + spelling + "' (try lumivo --help)";
                return false;
            }
            if (equals != std::string::npos) {
                if (option->argument == nullptr) {
                    error = spelling + " takes no value";
                    return false;
                }
                value = arg.substr(equals + 1);
                // Set even for an empty value, so "--ops=" does not swallow the next argument.
                hasValue = true;
            }
        } else if (!optionsEnd && arg.size() > 1 && arg[0] == '-' &&
                   !(arg[1] >= '0' && arg[1] <= '9')) {
            // -qr, -j4, -j 4, -oDIR
            for (size_t k = 1; k < arg.size(); ++k) {
                spelling = std::string("-") + arg[k];
                option = FindShort(arg[k]);
                if (option == nullptr) {
                    error = "unknown option '" + spelling + "' (try lumivo --help)";
                    return false;
                }
                // An option with a value ends the group, and whatever follows its letter is the
                // value: "-qj4" gives -j the value "4", and "-jq" would give it "q". With nothing
                // after the letter, the value comes from the next argument below.
                if (option->argument != nullptr) {
                    if (k + 1 < arg.size()) {
                        value = arg.substr(k + 1);
                        hasValue = true;
                    }
                    break;
                }
                // Flags before the last one are applied here. The last leaves the loop in option
                // and takes the common path below, so "-qrv" applies q and r here and v there,
                // each exactly once.
                if (k + 1 < arg.size()) {
                    if (!option->apply(settings, "", error))
                        return false;
                    given.push_back({option, spelling});
                }
            }
        } else {
            // Besides ordinary words this branch gets a lone "-", which stands for standard input
            // or output, words like "-5" whose dash is followed by a digit, and everything after
            // "--".
            if (settings.command.empty()) {
                const CliCommand* command = FindCommand(arg);
                if (command == nullptr) {
                    error = "unknown command '" + arg + "' (try lumivo --help)";
                    return false;
                }
                settings.command = command->name;
                settings.commandBit = command->bit;
            } else {
                settings.operands.push_back(arg);
            }
            continue;
        }
        // The next argument is taken as the value whatever it looks like, so in "-o -q" the output
        // is named "-q" and quiet is not set.
        if (option->argument != nullptr && !hasValue) {
            if (i + 1 >= args.size()) {
                error = spelling + " needs a value (" + option->argument + ")";
                return false;
            }
            // Moving i on keeps the value from being read again as an option or operand.
            value = args[++i];
        }
        // Options take effect in the order given, so the later of two that set the same field
        // wins: "-q -v" leaves verbosity at 2, and --fail-fast after --keep-going stops at the
        // first failure. --temp-dir acts on the process right here, not through settings, even if
        // a later argument is refused.
        if (!option->apply(settings, value, error))
            return false;
        given.push_back({option, spelling});
    }
    // help accepts any known option, and without a command there is nothing to test the masks
    // against, as in "lumivo --version". A missing command is therefore no error here, and the
    // caller has to deal with the empty name.
    if (settings.command == "help" || settings.command.empty())
        return true;
    // Waiting until now lets "lumivo --method auto skew f" work, where the option comes before the
    // command. "info --method auto f" is refused, because the mask of --method holds kSkew alone.
    // The first misplaced option in the order typed is the one reported.
    for (const Given& g : given)
        if ((g.option->commands & settings.commandBit) == 0) {
            error = g.spelling + " does not apply to '" + settings.command + "'";
            return false;
        }
    return true;
}
