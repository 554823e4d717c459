#include <iostream>
#include <string_view>

#include "cli.hpp"
#include "import/reader_process.hpp"

int main(int argc, char** argv) {
    // The server starts itself this way to read an uploaded spreadsheet.
    if (argc >= 2 && std::string_view(argv[1]) == sorvane::import::kReaderArgument) {
        return sorvane::import::runReaderProcess(argc, argv);
    }
    return sorvane::runCli(argc, argv, std::cout, std::cerr);
}
