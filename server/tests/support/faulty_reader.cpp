// A spreadsheet reader that fails as a faulty parser would when the upload
// begins with one of the words below; any other upload is read as usual.
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "import/reader_process.hpp"

namespace {

bool startsWith(const std::string& bytes, const char* word) {
    return bytes.compare(0, std::strlen(word), word) == 0;
}

int confinedFault(const std::string& head) {
    if (startsWith(head, "open")) {
        const int fd = open("/etc/passwd", O_RDONLY);
        char c;
        return fd >= 0 && read(fd, &c, 1) == 1 ? 0 : 5;
    }
    if (startsWith(head, "socket")) {
        const int fd = socket(AF_INET, SOCK_STREAM, 0);
        return fd >= 0 ? 0 : 5;
    }
    if (startsWith(head, "exec")) {
        execl("/bin/true", "true", static_cast<char*>(nullptr));
        return 5;
    }
    if (startsWith(head, "descriptors")) {
        // Nothing of the parent's is left open but 0, 1 and 2.
        for (int fd = 3; fd < 1024; ++fd) {
            if (fcntl(fd, F_GETFD) >= 0) return 7;
        }
        const char answer[] = "{\"rows\": [[2, \"S1\", \"Noy\", \"Keo\"]]}";
        return write(1, answer, sizeof answer - 1) < 0;
    }
    if (startsWith(head, "upload")) {
        // The one path that opens gives the upload itself, from its start.
        const int fd = open(sorvane::import::kUploadPath, O_RDONLY);
        char word[6] = {};
        if (fd < 0 || read(fd, word, 6) != 6 || std::string(word, 6) != "upload") return 5;
        const char answer[] = "{\"rows\": [[2, \"S1\", \"Noy\", \"Keo\"]]}";
        return write(1, answer, sizeof answer - 1) < 0;
    }
    if (startsWith(head, "spin")) {
        volatile unsigned long turns = 0;
        for (;;) turns = turns + 1;
    }
    if (startsWith(head, "flood")) {
        const std::string block(65536, '[');
        for (;;) {
            if (write(1, block.data(), block.size()) < 0) return 1;
        }
    }
    if (startsWith(head, "garbage")) {
        const char text[] = "{\"rows\": [[1, \"a\"";
        return write(1, text, sizeof text - 1) < 0;
    }
    if (startsWith(head, "memory")) {
        std::vector<std::vector<char>> blocks;
        for (int i = 0; i < 64; ++i) blocks.emplace_back(64u * 1024 * 1024, 'x');
        return 0;
    }
    return 6;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 6) sorvane::import::limitReaderProcess(std::stoull(argv[4]), std::stoi(argv[5]));
    std::string head(64, '\0');
    const ssize_t n = pread(0, head.data(), head.size(), 0);
    head.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    if (startsWith(head, "crash")) std::raise(SIGSEGV);
    if (startsWith(head, "abort")) std::abort();
    if (startsWith(head, "hang")) {
        for (;;) pause();
    }
    // The faults below happen as they would inside the real reader: confined.
    const bool known = [&] {
        for (const char* word : {"crash", "abort", "spin", "flood", "garbage", "memory", "open",
                                 "socket", "exec", "upload", "descriptors"}) {
            if (startsWith(head, word)) return true;
        }
        return false;
    }();
    if (!known) return sorvane::import::runReaderProcess(argc, argv);
    if (!sorvane::import::confineReaderProcess()) return 4;
    // _exit: a sanitizer's leak check at exit would need calls the filter refuses.
    _exit(confinedFault(head));
}
