// Stands in for the suite's outside programs (Programmer, Update, ZEBU02)
// and for a configurator in the Launcher's tests. A compiled program, since
// a script's process is its interpreter. Driven by files beside itself:
//   <self>.argv.<pid>  written at start: its arguments, one per line
//   <self>.opened.<pid> "ok" or "fail": whether it could open $QV_STUB_OPEN
//   <self>.exit-now    present: it ends at once
//   <self>.stop        present: it ends (checked every 20 ms)
// A SIGTERM ends it too.
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool exists(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

// Written beside, then renamed: a reader never sees half of it.
void put(const std::string& path, const std::string& text)
{
    const std::string tmp = path + ".tmp";
    if (FILE* f = std::fopen(tmp.c_str(), "w")) {
        std::fputs(text.c_str(), f);
        std::fclose(f);
        std::rename(tmp.c_str(), path.c_str());
    }
}

std::string self_path(const char* argv0)
{
    char buf[4096];
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    return n > 0 ? std::string(buf, std::size_t(n)) : std::string(argv0);
}

} // namespace

int main(int argc, char** argv)
{
    const std::string self = self_path(argv[0]);
    const std::string pid = std::to_string(::getpid());
    if (const char* port = std::getenv("QV_STUB_OPEN"); port && *port) {
        const int fd = ::open(port, O_RDWR | O_NOCTTY | O_NONBLOCK);
        put(self + ".opened." + pid, fd >= 0 ? "ok" : "fail");
        if (fd >= 0)
            ::close(fd);
    }
    std::string args;
    for (int i = 1; i < argc; ++i)
        args += std::string(argv[i]) + "\n";
    put(self + ".argv." + pid, args);
    if (exists(self + ".exit-now"))
        return 0;
    while (!exists(self + ".stop"))
        ::usleep(20000);
    return 0;
}
