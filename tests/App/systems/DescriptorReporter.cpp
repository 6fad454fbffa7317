// A stand-in for the programs the program starts: it writes the descriptors it was started
// with, one "<number> <target>" a line, to "$PELORIN_CHILD_REPORTS/<its own file name>", and
// ends with 0. Plain POSIX calls only, so the list holds nothing of a runtime's own.
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

int main(int, char** argv) {
    const char* folder = std::getenv("PELORIN_CHILD_REPORTS");
    if (!folder)
        return 2;
    std::string lines;
    if (DIR* fds = ::opendir("/proc/self/fd")) {
        const int own = ::dirfd(fds);
        while (const dirent* entry = ::readdir(fds)) {
            if (entry->d_name[0] == '.')
                continue;
            const int fd = std::atoi(entry->d_name);
            if (fd == own)
                continue;
            char target[512] = {};
            const std::string link = std::string("/proc/self/fd/") + entry->d_name;
            if (::readlink(link.c_str(), target, sizeof target - 1) < 0)
                std::strcpy(target, "?");
            lines += std::string(entry->d_name) + ' ' + target + '\n';
        }
        ::closedir(fds);
    }
    const char* slash = std::strrchr(argv[0], '/');
    const std::string name = slash ? slash + 1 : argv[0];
    const std::string out = std::string(folder) + '/' + name;
    const std::string part = out + ".part";
    FILE* file = std::fopen(part.c_str(), "we");
    if (!file)
        return 2;
    std::fputs(lines.c_str(), file);
    std::fclose(file);
    return std::rename(part.c_str(), out.c_str()) == 0 ? 0 : 2;
}
