// Runs a command and counts the library's temporary files (~plb*.tmp) that it
// creates in a directory, watching the directory with inotify, so that a sweep
// can tell the runs that really used the disk from those that did not.
// Creations that fail before a file exists (a read-only directory) are not
// seen. Writes the count to COUNT_FILE and exits with the command's code (128
// + the signal when a signal ended it).
//   count_temp_files DIR COUNT_FILE COMMAND...
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

bool IsTempFileName(const char* name) {
    size_t n = std::strlen(name);
    return n >= 12 && std::strncmp(name, "~plb", 4) == 0 && std::strcmp(name + n - 4, ".tmp") == 0;
}

// The temporary files created since the watch began; an overflowed queue
// counts as one more than it kept.
long CountCreated(int watch) {
    long count = 0;
    alignas(inotify_event) char buffer[1 << 16];
    for (;;) {
        ssize_t got = read(watch, buffer, sizeof buffer);
        if (got <= 0)
            return count;
        for (char* at = buffer; at < buffer + got;) {
            const inotify_event* event = reinterpret_cast<const inotify_event*>(at);
            if ((event->mask & IN_Q_OVERFLOW) || (event->len > 0 && IsTempFileName(event->name)))
                ++count;
            at += sizeof(inotify_event) + event->len;
        }
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: count_temp_files DIR COUNT_FILE COMMAND...\n");
        return 2;
    }
    int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (watch < 0 || inotify_add_watch(watch, argv[1], IN_CREATE) < 0) {
        std::fprintf(stderr, "count_temp_files: cannot watch %s: %s\n", argv[1],
                     std::strerror(errno));
        return 2;
    }
    pid_t child = fork();
    if (child == 0) {
        execvp(argv[3], argv + 3);
        std::fprintf(stderr, "count_temp_files: %s: %s\n", argv[3], std::strerror(errno));
        _exit(127);
    }
    int status = 0;
    while (child > 0 && waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    long count = CountCreated(watch);
    close(watch);
    FILE* out = std::fopen(argv[2], "w");
    if (out != nullptr) {
        std::fprintf(out, "%ld\n", count);
        std::fclose(out);
    }
    if (child < 0)
        return 2;
    return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
}
