#include "pagefiles/output_file.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <new>
#include <vector>

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include "pagefiles/output_failure.h"

namespace {

// The temporary files being written, for a signal handler to remove. A slot
// is claimed with its flag; the handler reads only slots whose flag is set.
const int kPendingSlots = 64;
struct PendingSlot {
    std::atomic<int> state{0}; // 0 free, 1 being filled, 2 holds a path
    char path[PATH_MAX];
};
PendingSlot pendingSlots[kPendingSlots];

int ClaimSlot(const std::string& path) {
    if (path.size() >= PATH_MAX)
        return -1;
    for (int i = 0; i < kPendingSlots; ++i) {
        int expected = 0;
        if (pendingSlots[i].state.compare_exchange_strong(expected, 1)) {
            std::memcpy(pendingSlots[i].path, path.c_str(), path.size() + 1);
            pendingSlots[i].state.store(2);
            return i;
        }
    }
    return -1;
}

void ReleaseSlot(int slot) {
    if (slot >= 0)
        pendingSlots[slot].state.store(0);
}

constexpr int kStopSignalCount = sizeof kStopSignals / sizeof kStopSignals[0];
struct sigaction previousActions[kStopSignalCount];

int StopSignalIndex(int signal) {
    for (int i = 0; i < kStopSignalCount; ++i)
        if (kStopSignals[i] == signal)
            return i;
    return 0;
}

void (*removeAlso)() = nullptr;

void OnSignal(int signal) {
    RemovePendingOutputs();
    if (removeAlso != nullptr)
        removeAlso();
    sigaction(signal, &previousActions[StopSignalIndex(signal)], nullptr);
    raise(signal);
}

std::string Reason(const std::string& path, int error) {
    return path + ": " + std::strerror(error);
}

// A stream over a descriptor that keeps the error of its first failed write
// (libtiff, libpng and libjpeg word a full disk each their own way, if at
// all): the stream's cookie.
struct RecordingFile {
    int fd;
    int* failure;
    void Record(int error) {
        if (*failure == 0)
            *failure = error != 0 ? error : EIO;
    }
};

ssize_t RecordingRead(void* cookie, char* buffer, size_t size) {
    RecordingFile* file = static_cast<RecordingFile*>(cookie);
    for (;;) {
        ssize_t got = read(file->fd, buffer, size);
        if (got >= 0 || errno != EINTR)
            return got;
    }
}

ssize_t RecordingWrite(void* cookie, const char* buffer, size_t size) {
    RecordingFile* file = static_cast<RecordingFile*>(cookie);
    size_t done = 0;
    while (done < size) {
        ssize_t put = write(file->fd, buffer + done, size - done);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0) {
            file->Record(put < 0 ? errno : ENOSPC);
            break;
        }
        done += static_cast<size_t>(put);
    }
    return static_cast<ssize_t>(done);
}

int RecordingSeek(void* cookie, off64_t* offset, int whence) {
    off64_t at = lseek64(static_cast<RecordingFile*>(cookie)->fd, *offset, whence);
    if (at < 0)
        return -1;
    *offset = at;
    return 0;
}

int RecordingClose(void* cookie) {
    RecordingFile* file = static_cast<RecordingFile*>(cookie);
    int closed = close(file->fd);
    if (closed != 0)
        file->Record(errno);
    delete file;
    return closed;
}

// A read and write stream over fd, which it closes; null (fd closed) when
// none can be made.
FILE* OpenRecordingStream(int fd, int* failure) {
    cookie_io_functions_t functions = {RecordingRead, RecordingWrite, RecordingSeek,
                                       RecordingClose};
    RecordingFile* file = new (std::nothrow) RecordingFile{fd, failure};
    FILE* stream = file != nullptr ? fopencookie(file, "w+", functions) : nullptr;
    if (stream == nullptr) {
        delete file;
        close(fd);
    }
    return stream;
}

// A disk that refuses the output's file at all (full, read-only, failing):
// the output could not be written, rather than a path or permission error.
bool IsDiskFailure(int error) {
    return IsNoSpace(error) || error == EROFS || error == EIO;
}

std::string DirectoryOf(const std::string& path) {
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string CurrentDirectory() {
    std::vector<char> path(PATH_MAX);
    return getcwd(path.data(), path.size()) != nullptr ? std::string(path.data()) : ".";
}

// Follows symbolic links at path to what they finally name (which may not
// exist yet). False after too many links.
bool ResolveLinks(const std::string& path, std::string& target) {
    target = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st;
        if (lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return true;
        std::string link(static_cast<size_t>(PATH_MAX), '\0');
        ssize_t n = readlink(target.c_str(), &link[0], link.size());
        if (n <= 0 || static_cast<size_t>(n) >= link.size())
            return false;
        link.resize(static_cast<size_t>(n));
        target = link[0] == '/' ? link : DirectoryOf(target) + "/" + link;
    }
    errno = ELOOP;
    return false;
}

// The permissions a new file gets from the process's umask.
mode_t NewFileMode() {
    mode_t mask = 022;
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.compare(0, 6, "Umask:") == 0)
            mask = static_cast<mode_t>(std::strtoul(line.c_str() + 6, nullptr, 8));
    return 0666 & ~mask;
}

} // namespace

void RemovePendingOutputs() {
    for (PendingSlot& slot : pendingSlots)
        if (slot.state.load() == 2)
            unlink(slot.path);
}

void RemoveOutputsOnSignals(void (*alsoRemove)()) {
    removeAlso = alsoRemove;
    for (int signal : kStopSignals) {
        struct sigaction& previous = previousActions[StopSignalIndex(signal)];
        if (sigaction(signal, nullptr, &previous) != 0 || previous.sa_handler == SIG_IGN)
            continue;
        struct sigaction action;
        std::memset(&action, 0, sizeof action);
        action.sa_handler = OnSignal;
        sigemptyset(&action.sa_mask);
        sigaction(signal, &action, nullptr);
    }
}

bool OutputExists(const std::string& path) {
    if (path == "-")
        return false;
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

OutputFile::~OutputFile() {
    Discard();
}

void OutputFile::Reset() {
    if (stream_ != nullptr)
        std::fclose(stream_);
    stream_ = nullptr;
    fd_ = -1;
    ReleaseSlot(slot_);
    slot_ = -1;
    temp_.clear();
    direct_ = false;
}

void OutputFile::Discard() {
    if (!temp_.empty())
        unlink(temp_.c_str());
    Reset();
}

bool OutputFile::Open(const std::string& path, bool noClobber, std::string& error) {
    Discard();
    failure_ = 0;
    path_ = path;
    noClobber_ = noClobber;
    mode_t mode = NewFileMode();
    if (path == "-") {
        direct_ = true;
        target_.clear();
    } else {
        if (path.empty() || path.back() == '/') {
            error = Reason(path.empty() ? "''" : path, EISDIR);
            return false;
        }
        if (!ResolveLinks(path, target_)) {
            error = Reason(path, errno);
            return false;
        }
        struct stat st;
        if (stat(target_.c_str(), &st) == 0) {
            if (S_ISDIR(st.st_mode)) {
                error = Reason(path, EISDIR);
                return false;
            }
            if (!S_ISREG(st.st_mode)) {
                direct_ = true;
            } else if (noClobber) {
                error = Reason(path, EEXIST);
                return false;
            } else {
                mode = st.st_mode & 07777;
            }
        } else if (errno != ENOENT) {
            error = Reason(path, errno);
            return false;
        }
    }
    if (direct_) {
        // Devices and pipes cannot seek; the contents wait in an unnamed file.
        FILE* unnamed = std::tmpfile();
        fd_ = unnamed != nullptr ? dup(fileno(unnamed)) : -1;
        int saved = errno;
        if (unnamed != nullptr)
            std::fclose(unnamed);
        stream_ = fd_ >= 0 ? OpenRecordingStream(fd_, &failure_) : nullptr;
        if (stream_ == nullptr) {
            fd_ = -1;
            error = Reason(path, saved);
            return false;
        }
        return true;
    }
    std::string base = target_.substr(target_.find_last_of('/') + 1);
    std::string name = DirectoryOf(target_) + "/." + base + ".XXXXXX";
    std::vector<char> buffer(name.begin(), name.end());
    buffer.push_back('\0');
    // A signal between the file's creation and its entry in the list would
    // leave it behind: the two happen with the stop signals held back.
    sigset_t stops, previous;
    sigemptyset(&stops);
    for (int signal : kStopSignals)
        sigaddset(&stops, signal);
    pthread_sigmask(SIG_BLOCK, &stops, &previous);
    int fd = mkstemp(buffer.data()); // O_CREAT | O_EXCL: never through a link
    int created = errno;
    if (fd >= 0) {
        temp_ = buffer.data();
        // The handler may run while the current directory is another (the
        // library's temporary files'): it is given the whole path.
        slot_ = ClaimSlot(temp_[0] == '/' ? temp_ : CurrentDirectory() + "/" + temp_);
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    if (fd < 0) {
        if (IsDiskFailure(created)) {
            failure_ = created;
            error = OutputFailure(path, created);
        } else {
            error = Reason(path, created);
        }
        return false;
    }
    if (fchmod(fd, mode) != 0) {
        int saved = errno;
        close(fd);
        Discard();
        error = Reason(path, saved);
        return false;
    }
    fd_ = fd;
    stream_ = OpenRecordingStream(fd, &failure_);
    if (stream_ == nullptr) {
        fd_ = -1;
        Discard();
        error = Reason(path, ENOMEM);
        return false;
    }
    return true;
}

bool OutputFile::CopyToTarget(std::string& error) {
    int fd = target_.empty() ? STDOUT_FILENO : open(target_.c_str(), O_WRONLY | O_NOCTTY);
    if (fd < 0) {
        error = Reason(path_, errno);
        return false;
    }
    bool ok = std::fseek(stream_, 0, SEEK_SET) == 0;
    char chunk[65536];
    size_t n = 0;
    while (ok && (n = std::fread(chunk, 1, sizeof chunk, stream_)) > 0) {
        for (size_t done = 0; ok && done < n;) {
            ssize_t wrote = write(fd, chunk + done, n - done);
            if (wrote < 0 && errno == EINTR)
                continue;
            ok = wrote > 0;
            done += ok ? static_cast<size_t>(wrote) : 0;
        }
    }
    ok = ok && !std::ferror(stream_);
    int saved = ok ? 0 : (errno != 0 ? errno : EIO);
    if (fd != STDOUT_FILENO && close(fd) != 0 && ok) {
        ok = false;
        saved = errno;
    }
    if (!ok) {
        if (failure_ == 0)
            failure_ = saved;
        error = OutputFailure(path_ == "-" ? "standard output" : path_, failure_);
    }
    return ok;
}

bool OutputFile::Commit(std::string& error) {
    if (stream_ == nullptr) {
        error = Reason(path_, EBADF);
        return false;
    }
    if (direct_) {
        bool ok = CopyToTarget(error);
        Reset();
        return ok;
    }
    errno = 0;
    bool ok = std::fflush(stream_) == 0 && fsync(fd_) == 0;
    int saved = errno;
    ok = std::fclose(stream_) == 0 && ok;
    if (saved == 0)
        saved = errno;
    stream_ = nullptr;
    fd_ = -1;
    if (!ok && failure_ == 0)
        failure_ = saved != 0 ? saved : EIO;
    if (ok) {
        if (noClobber_) {
            // link() fails rather than replace a file that appeared meanwhile.
            ok = link(temp_.c_str(), target_.c_str()) == 0;
            saved = errno;
            if (ok)
                unlink(temp_.c_str());
        } else {
            ok = std::rename(temp_.c_str(), target_.c_str()) == 0;
            saved = errno;
        }
    }
    if (!ok) {
        // The contents could not be written, or not put in place: a file
        // that appeared meanwhile (no clobbering) says so instead.
        if (failure_ == 0 && saved != EEXIST)
            failure_ = saved != 0 ? saved : EIO;
        error = failure_ != 0 ? OutputFailure(path_ == "-" ? "standard output" : path_, failure_)
                              : Reason(path_, saved != 0 ? saved : EIO);
        Discard();
        return false;
    }
    temp_.clear();
    Reset();
    return true;
}
