// A spreadsheet reader that fails as a faulty parser would when the upload
// begins with one of the words below; any other upload is read as usual.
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
    return sorvane::import::runReaderProcess(argc, argv);
}
