#include "syscallfaults.h"
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <dlfcn.h>
#include <limits.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace SyscallFaults {
namespace {
std::mutex g_mutex;
std::atomic<bool> g_armed = false;
std::string g_directory;   // with a trailing slash
Fault g_fault = Fault::None;
bool g_lostOnce = false;
std::vector<std::string> g_events;

template <class F> F real(const char *name) { return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name)); }

std::string pathOf(int fd)
{
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char target[PATH_MAX];
    const ssize_t n = ::readlink(link, target, sizeof target - 1);
    return n > 0 ? std::string(target, size_t(n)) : std::string();
}

// The name inside the armed directory; blank when outside it. The
// directory itself is ".".
std::string inside(const std::string &path)
{
    if (path + '/' == g_directory)
        return ".";
    if (path.compare(0, g_directory.size(), g_directory) != 0)
        return {};
    return path.substr(g_directory.size());
}
}

void arm(const std::string &directory, Fault fault)
{
    std::lock_guard lock(g_mutex);
    char resolved[PATH_MAX];
    g_directory = (::realpath(directory.c_str(), resolved) ? std::string(resolved) : directory) + '/';
    g_fault = fault;
    g_lostOnce = false;
    g_events.clear();
    g_armed = true;
}

void disarm()
{
    std::lock_guard lock(g_mutex);
    g_armed = false;
}

std::vector<std::string> events()
{
    std::lock_guard lock(g_mutex);
    return g_events;
}
}

using namespace SyscallFaults;

extern "C" ssize_t write(int fd, const void *buf, size_t n)
{
    static const auto next = real<ssize_t (*)(int, const void *, size_t)>("write");
    if (!g_armed)
        return next(fd, buf, n);
    std::unique_lock lock(g_mutex);
    const std::string name = inside(pathOf(fd));
    if (name.empty()) {
        lock.unlock();
        return next(fd, buf, n);
    }
    g_events.push_back("write " + name);
    if (g_fault == Fault::ShortWrites)
        return next(fd, buf, std::min<size_t>(n, 100));
    if (g_fault == Fault::LostBytes && !g_lostOnce && n > 1) {
        g_lostOnce = true;
        const ssize_t written = next(fd, buf, n / 2);
        return written < 0 ? written : ssize_t(n);
    }
    return next(fd, buf, n);
}

extern "C" int fsync(int fd)
{
    static const auto next = real<int (*)(int)>("fsync");
    if (!g_armed)
        return next(fd);
    std::unique_lock lock(g_mutex);
    const std::string name = inside(pathOf(fd));
    if (name.empty()) {
        lock.unlock();
        return next(fd);
    }
    struct stat st;
    const bool directory = ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
    g_events.push_back(directory ? "fsync-dir " + name : "fsync " + name);
    if ((directory && g_fault == Fault::DirectoryFsyncFails) || (!directory && g_fault == Fault::FileFsyncFails)) {
        errno = EIO;
        return -1;
    }
    return next(fd);
}

extern "C" int rename(const char *from, const char *to) noexcept
{
    static const auto next = real<int (*)(const char *, const char *)>("rename");
    if (g_armed) {
        std::lock_guard lock(g_mutex);
        char resolved[PATH_MAX];
        const auto nameOf = [&](const char *path) {
            // the file's directory resolved, the name as given
            const std::string p(path);
            const size_t slash = p.rfind('/');
            const std::string dir = slash == std::string::npos ? "." : p.substr(0, slash);
            const std::string base = slash == std::string::npos ? p : p.substr(slash + 1);
            return ::realpath(dir.c_str(), resolved) && std::string(resolved) + '/' == g_directory ? base : std::string();
        };
        const std::string a = nameOf(from), b = nameOf(to);
        if (!a.empty() || !b.empty())
            g_events.push_back("rename " + a + " -> " + b);
    }
    return next(from, to);
}
