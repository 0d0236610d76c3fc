/*
 * Plans a batch and runs it in forked worker processes. PlanBatch turns the operands into jobs
 * without making anything, MakeOutputFolders creates the folders those jobs need, and RunBatch
 * hands the jobs to a fixed number of slots. A worker runs one job and sends lines of one letter
 * and a text through a pipe, which RunBatch's poll loop takes apart to drive the progress display.
 * The end of the pipe marks the end of a worker, and its exit status decides whether the file
 * counts as written or failed.
 */
#include "batch.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <map>
#include <set>

#include <dirent.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "batch_progress.h"
#include "pagefiles/file_format.h"
#include "pagefiles/output_file.h"
#include "ops/row_bands.h"
#include "page_threads.h"
#include "temp_directory.h"

// The extern declaration in the header gives this constant external linkage; a const at namespace
// scope would otherwise be private to this file.
const int kExitSomeFailed = 4;

namespace {

// An empty dir gives the bare name, not "/name", which WalkFolder needs because its relative path
// starts out empty. "out" and "out/" both give "out/a.tif".
std::string Join(const std::string& dir, const std::string& name) {
    return dir.empty() || dir.back() == '/' ? dir + name : dir + "/" + name;
}

// Slashes at the end go first, so "scans/" gives "scans" and not an empty name.
std::string BaseName(const std::string& path) {
    std::string p = path;
    while (p.size() > 1 && p.back() == '/')
        p.pop_back();
    size_t slash = p.find_last_of('/');
    return slash == std::string::npos ? p : p.substr(slash + 1);
}

// Works like mkdir -p: the path is cut at each slash and at its end, so "out/a" checks or makes
// "out" and then "out/a". Starting at 1 steps over the leading slash of an absolute path. EEXIST
// is accepted because another process may make the folder between the stat and the mkdir.
bool MakeDirectories(const std::string& path, std::string& error) {
    for (size_t at = 1; at <= path.size(); ++at) {
        if (at != path.size() && path[at] != '/')
            continue;
        std::string part = path.substr(0, at);
        struct stat st;
        if (stat(part.c_str(), &st) == 0) {
            if (!S_ISDIR(st.st_mode)) {
                error = part + ": " + std::strerror(ENOTDIR);
                return false;
            }
        } else if (mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) {
            error = part + ": " + std::strerror(errno);
            return false;
        }
    }
    return true;
}

std::string Renamed(const std::string& name, const std::string& format) {
    if (format.empty())
        return name;
    size_t dot = name.find_last_of('.');
    // Just the last extension goes: "a.b.tif" has the stem "a.b". A name whose one dot comes
    // first, such as ".tif", is kept whole so that the stem is not empty.
    std::string stem = dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
    return stem + FormatExtension(FormatOfName(format));
}

// One Walk serves all operands of a plan, so a folder that is named twice, or lies inside another
// operand, is walked once. outDevice and outInode mean something only while haveOut is true.
struct Walk {
    bool recursive;
    dev_t outDevice;
    ino_t outInode;
    bool haveOut;
    std::vector<std::pair<std::string, std::string>> files; // path, path under the output
    std::set<std::pair<dev_t, ino_t>> folders;              // walked, so none twice
};

// Adds the image files of dir to walk.files, going down into subfolders by calling itself. A
// folder that cannot be opened ends the whole plan, while an entry that stat fails on, such as a
// dangling link, is passed over.
bool WalkFolder(Walk& walk, const std::string& dir, const std::string& relative,
                std::string& error) {
    // A link back to a folder on the way (or to one walked already) is not
    // followed again.
    struct stat self;
    // Folders are known by device and inode because links can give one folder many paths. If stat
    // fails, the opendir below reports the error.
    if (stat(dir.c_str(), &self) == 0 && !walk.folders.emplace(self.st_dev, self.st_ino).second)
        return true;
    DIR* d = opendir(dir.c_str());
    if (d == nullptr) {
        error = dir + ": " + std::strerror(errno);
        return false;
    }
    // The names are collected and the folder closed before any subfolder is entered, so deep trees
    // do not hold one open descriptor per level.
    std::vector<std::string> names;
    while (dirent* e = readdir(d))
        if (e->d_name[0] != '.')
            names.push_back(e->d_name);
    closedir(d);
    // readdir promises no order; sorting makes the jobs come out in the same order on each run.
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        std::string path = Join(dir, name);
        struct stat st;
        if (stat(path.c_str(), &st) != 0)
            continue;
        if (S_ISDIR(st.st_mode)) {
            // The output folder may lie inside the input: never read it back.
            if (walk.haveOut && st.st_dev == walk.outDevice && st.st_ino == walk.outInode)
                continue;
            if (walk.recursive && !WalkFolder(walk, path, Join(relative, name), error))
                return false;
        } else if (S_ISREG(st.st_mode) && FormatOfPath(name) != FileFormat::Unknown) {
            // The second path leaves out the operand's own name: for the operand "scans",
            // "scans/a/1.tif" is paired with "a/1.tif".
            walk.files.emplace_back(path, Join(relative, name));
        }
    }
    return true;
}

// --- the worker's side -------------------------------------------------------

int reportFd = -1;
// Each worker counts in its own copy after the fork, so it starts at 0 whatever other workers have
// done.
int pagesDone = 0;
// Below zero, so that even a first position of 0 passes the 0.02 step in WorkerProgress.
double lastReported = -1;

// Sends one line to the parent. Newlines inside the text become spaces because the parent splits
// its input at newlines. Short writes are continued; on an error other than EINTR the rest of the
// line is dropped, and the exit code still tells the result.
void Report(char kind, const std::string& text) {
    std::string line = std::string(1, kind) + " " + text;
    std::replace(line.begin(), line.end(), '\n', ' ');
    line += '\n';
    for (size_t done = 0; done < line.size();) {
        ssize_t n = write(reportFd, line.data() + done, line.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        done += static_cast<size_t>(n);
    }
}

// Adds the current page's share to the finished pages: with 3 pages done, position 50 of 200 gives
// 3.25. Steps under 0.02 are not sent, which keeps the pipe traffic low, and a position that falls
// back sends nothing until it has passed the last report.
void LUMIVO_CALL WorkerProgress(uint32_t, uint32_t range, uint32_t position, const char*) {
    if (range == 0)
        return;
    double pages = pagesDone + std::min(1.0, static_cast<double>(position) / range);
    if (pages - lastReported >= 0.02) {
        lastReported = pages;
        Report('p', std::to_string(pages));
    }
}

void WorkerPageDone(void*) {
    ++pagesDone;
    Report('p', std::to_string(pagesDone));
}

// Runs in the forked child and leaves through _exit, never returning into the parent's loop. The
// notes, details, error and page count must be sent before the pipe is closed, since the parent
// stops reading there.
[[noreturn]] void RunWorker(const BatchJob& job, const PageWork& work, JobOptions options, int fd) {
    reportFd = fd;
    // The child inherits OnStopSignal, which just sets a flag that nothing in the worker reads;
    // with it in place, SIGTERM from the parent would not end the worker.
    for (int stop : kStopSignals)
        signal(stop, SIG_DFL);
    RemoveOutputsOnSignals(RemoveOwnSwapFiles);
    options.progress = WorkerProgress;
    JobOutcome outcome = RunPageJob(job.input, job.output, work, options, WorkerPageDone, nullptr);
    for (const std::string& note : outcome.notes)
        Report('n', note);
    for (const std::string& detail : outcome.details)
        Report('v', detail);
    if (outcome.code != kExitOk)
        Report('e', outcome.error);
    Report('d', std::to_string(outcome.pages));
    close(fd);
    // _exit does not flush stdio buffers, so this has to.
    std::fflush(nullptr);
    _exit(outcome.code);
}

// --- the parent's side -------------------------------------------------------

volatile sig_atomic_t stopSignal = 0;

// Does no more than store the number, as little else is allowed in a signal handler; RunBatch's
// loop acts on it.
void OnStopSignal(int signal) {
    stopSignal = signal;
}

// One slot of RunBatch. A pid of -1 marks it free, and job is an index into the jobs. buffer keeps
// the start of a line whose end has not arrived yet.
struct Worker {
    pid_t pid = -1;
    int fd = -1;
    size_t job = 0;
    std::string buffer;
    std::string error;
    int pages = 0;
};

} // namespace

bool PlanBatch(const std::vector<std::string>& inputs, const std::string& outDir, bool recursive,
               const std::string& format, std::vector<BatchJob>& jobs, std::string& error) {
    if (inputs.empty()) {
        error = "no input files given";
        return false;
    }
    struct stat out;
    // An output folder that does not exist yet cannot turn up during the walk, so haveOut may stay
    // false for it.
    Walk walk{recursive, 0, 0, !outDir.empty() && stat(outDir.c_str(), &out) == 0, {}, {}};
    if (walk.haveOut) {
        walk.outDevice = out.st_dev;
        walk.outInode = out.st_ino;
    }
    for (const std::string& input : inputs) {
        if (input == "-") {
            error = "'-' (standard input) stands for a single page: lumivo COMMAND - OUT";
            return false;
        }
        struct stat st;
        // Operands that are not folders become jobs as they stand, even when stat fails or the
        // extension is unknown; the choice by format applies to files found in folders.
        if (stat(input.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
            if (!WalkFolder(walk, input, "", error))
                return false;
        } else {
            walk.files.emplace_back(input, BaseName(input));
        }
    }
    // Maps each output to the input that claimed it, so that no job overwrites another's result:
    // a/1.tif and b/1.tif would both become out/1.tif. With a format given, 1.png and 1.jpg in one
    // folder collide too.
    std::map<std::string, std::string> taken;
    for (const auto& file : walk.files) {
        BatchJob job;
        job.input = file.first;
        job.output = outDir.empty() ? file.first : Join(outDir, Renamed(file.second, format));
        auto seen = taken.emplace(job.output, job.input);
        if (!seen.second) {
            error = seen.first->second + " and " + job.input + " would both be written to " +
                    job.output;
            return false;
        }
        job.pages = PagesOf(job.input);
        jobs.push_back(job);
    }
    if (jobs.empty()) {
        error = "no image files (.tif .png .jpg .pnm .bmp ...) in the inputs";
        return false;
    }
    return true;
}

bool MakeOutputFolders(const std::string& outDir, const std::vector<BatchJob>& jobs,
                       std::string& error) {
    if (!outDir.empty() && !MakeDirectories(outDir, error))
        return false;
    std::set<std::string> made;
    for (const BatchJob& job : jobs) {
        // A name without a slash lies in the current folder and one with its only slash in front
        // lies in the root, so neither needs a folder made.
        size_t slash = job.output.find_last_of('/');
        if (slash == std::string::npos || slash == 0)
            continue;
        std::string folder = job.output.substr(0, slash);
        if (made.insert(folder).second && !MakeDirectories(folder, error))
            return false;
    }
    return true;
}

// Each turn of the loop passes on a stop signal, fills free slots, waits for reports and collects
// ended workers. It ends when no worker's pipe is open, so after a stop the running workers are
// still waited for.
int RunBatch(const std::vector<BatchJob>& jobs, const PageWork& work, const JobOptions& options,
             const BatchSettings& settings) {
    int totalPages = 0;
    for (const BatchJob& job : jobs)
        totalPages += job.pages;
    long cores = sysconf(_SC_NPROCESSORS_ONLN);
    // There are never more slots than files: 8 cores and 3 files give 3. sysconf may return -1,
    // which counts as one core.
    size_t slots = static_cast<size_t>(settings.jobs > 0 ? settings.jobs : (cores > 0 ? cores : 1));
    slots = std::min(slots, jobs.size());
    // Set before the workers are made, which take it with them.
    SetRowBandThreads(PageThreads(settings.threads, slots));

    constexpr int kStops = sizeof kStopSignals / sizeof kStopSignals[0];
    struct sigaction stop, previous[kStops];
    // The zeroed flags leave out SA_RESTART, so a signal may break off a call with EINTR; poll,
    // read and waitpid below allow for that.
    std::memset(&stop, 0, sizeof stop);
    stop.sa_handler = OnStopSignal;
    sigemptyset(&stop.sa_mask);
    for (int i = 0; i < kStops; ++i)
        sigaction(kStopSignals[i], &stop, &previous[i]);

    BatchProgress progress(totalPages, static_cast<int>(jobs.size()), settings.verbosity);
    std::vector<Worker> workers(slots);
    size_t next = 0;
    int lastCode = kExitOk;
    bool stopping = false;
    for (;;) {
        if (stopSignal != 0 && !stopping) {
            stopping = true;
            for (Worker& w : workers)
                if (w.pid > 0)
                    kill(w.pid, SIGTERM);
        }
        // Start files in the free slots.
        for (size_t s = 0; s < slots && !stopping; ++s) {
            // A skipped file leaves the slot free, so the loop tries the next one until a worker
            // starts or the files run out.
            while (workers[s].pid < 0 && next < jobs.size()) {
                const BatchJob& job = jobs[next];
                if (settings.skipExisting && OutputsExist(job)) {
                    progress.FileSkipped(job.input, job.pages);
                    ++next;
                    continue;
                }
                int fds[2];
                if (pipe(fds) != 0) {
                    progress.Say(std::string("cannot start a worker: ") + std::strerror(errno));
                    stopping = true;
                    break;
                }
                // Text still buffered here would be copied into the child and printed twice.
                std::fflush(nullptr);
                pid_t pid = fork();
                if (pid == 0) {
                    close(fds[0]);
                    for (const Worker& w : workers)
                        if (w.fd >= 0)
                            close(w.fd);
                    RunWorker(job, work, options, fds[1]);
                }
                // The parent must give up its write end, or read would never report the end of the
                // pipe and the slot would never come free.
                close(fds[1]);
                if (pid < 0) {
                    close(fds[0]);
                    progress.Say(std::string("cannot start a worker: ") + std::strerror(errno));
                    stopping = true;
                    break;
                }
                // A fresh Worker clears the last job's buffer, error and page count.
                workers[s] = Worker();
                workers[s].pid = pid;
                workers[s].fd = fds[0];
                workers[s].job = next++;
            }
        }
        std::vector<pollfd> polls;
        std::vector<size_t> owners;
        for (size_t s = 0; s < slots; ++s)
            if (workers[s].fd >= 0) {
                polls.push_back({workers[s].fd, POLLIN, 0});
                owners.push_back(s);
            }
        if (polls.empty())
            break;
        // The timeout covers a signal that arrives after the check above but before poll starts
        // waiting; it is noticed within 200 ms.
        int ready = poll(polls.data(), polls.size(), 200);
        if (ready < 0 && errno != EINTR)
            break;
        for (size_t i = 0; ready > 0 && i < polls.size(); ++i) {
            // A closed pipe may show as POLLHUP without POLLIN, so any event leads to the read,
            // which then returns 0.
            if (polls[i].revents == 0)
                continue;
            Worker& w = workers[owners[i]];
            const BatchJob& job = jobs[w.job];
            char chunk[4096];
            ssize_t n = read(w.fd, chunk, sizeof chunk);
            if (n < 0 && errno == EINTR)
                continue;
            if (n > 0) {
                w.buffer.append(chunk, static_cast<size_t>(n));
                size_t end;
                // One read may bring several lines or part of one; an unfinished tail waits in the
                // buffer for the next read.
                while ((end = w.buffer.find('\n')) != std::string::npos) {
                    std::string line = w.buffer.substr(0, end);
                    w.buffer.erase(0, end + 1);
                    // "p 3.25" splits into the kind 'p' and the text "3.25".
                    std::string text = line.size() > 2 ? line.substr(2) : "";
                    switch (line[0]) {
                    case 'p':
                        progress.SetRunning(static_cast<int>(owners[i]), std::atof(text.c_str()));
                        break;
                    case 'n':
                        if (settings.verbosity >= 1)
                            progress.Say(text);
                        break;
                    case 'v':
                        if (settings.verbosity >= 2)
                            progress.Say(text);
                        break;
                    case 'e':
                        w.error = text;
                        break;
                    case 'd':
                        w.pages = std::atoi(text.c_str());
                        break;
                    }
                }
                continue;
            }
            // The worker is done: its exit says how.
            close(w.fd);
            w.fd = -1;
            int status = 0;
            while (waitpid(w.pid, &status, 0) < 0 && errno == EINTR) {
            }
            // Frees the slot for the next turn's start loop.
            w.pid = -1;
            int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            if (code == kExitOk) {
                progress.FileWritten(static_cast<int>(owners[i]), job.input, w.pages);
                continue;
            }
            if (stopping && !WIFEXITED(status))
                continue; // stopped by us: neither written nor failed
            // A worker ended by a signal has code -1, which is no exit code, so kExitNoImage
            // stands in for it.
            lastCode = code > 0 ? code : kExitNoImage;
            std::string why = !w.error.empty()      ? w.error
                              : WIFSIGNALED(status) ? job.input + ": the worker ended by signal " +
                                                          std::to_string(WTERMSIG(status))
                                                    : job.input + ": failed";
            progress.FileFailed(static_cast<int>(owners[i]), why);
            if (settings.failFast && !stopping) {
                stopping = true;
                for (Worker& other : workers)
                    if (other.pid > 0)
                        kill(other.pid, SIGTERM);
            }
        }
    }
    int failed = progress.Finish(stopSignal != 0);
    for (int i = 0; i < kStops; ++i)
        sigaction(kStopSignals[i], &previous[i], nullptr);
    // With the default action back, raising the signal again lets the calling shell see that the
    // program was ended by it. The return is reached only if raise comes back; signal 2 would give
    // 130.
    if (stopSignal != 0) {
        int signal = stopSignal;
        std::signal(signal, SIG_DFL);
        raise(signal);
        return 128 + signal;
    }
    // Without a failed file, stopping can still be set because a worker could not be started, and
    // then files were left undone. A single job passes on its own exit code.
    if (failed == 0)
        return stopping ? kExitSomeFailed : kExitOk;
    return jobs.size() == 1 ? lastCode : kExitSomeFailed;
}
