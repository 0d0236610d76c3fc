#include "pagefiles/output_file.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <vector>

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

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
        stream_ = std::tmpfile();
        if (stream_ == nullptr) {
            error = Reason(path, errno);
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
        error = Reason(path, created);
        return false;
    }
    if (fchmod(fd, mode) != 0 || (stream_ = fdopen(fd, "w+b")) == nullptr) {
        int saved = errno;
        close(fd);
        Discard();
        error = Reason(path, saved);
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
    if (!ok)
        error = Reason(path_, saved);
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
    bool ok = std::fflush(stream_) == 0 && fsync(fileno(stream_)) == 0;
    int saved = errno;
    ok = std::fclose(stream_) == 0 && ok;
    if (saved == 0)
        saved = errno;
    stream_ = nullptr;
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
        error = Reason(path_, saved != 0 ? saved : EIO);
        Discard();
        return false;
    }
    temp_.clear();
    Reset();
    return true;
}
