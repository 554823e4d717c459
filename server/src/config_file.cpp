#include "config_file.hpp"

#include <fstream>
#include <stdexcept>

namespace sorvane {

namespace {

std::string trimmed(const std::string& s) {
    const auto first = s.find_first_not_of(" \t\r");
    if (first == std::string::npos) return {};
    const auto last = s.find_last_not_of(" \t\r");
    return s.substr(first, last - first + 1);
}

}  // namespace

std::vector<std::string> readConfigFile(const std::string& path) {
    std::ifstream in(path);
    if (!in) throw std::runtime_error("cannot read the configuration file " + path);
    std::vector<std::string> words;
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        const std::string text = trimmed(line);
        if (text.empty() || text[0] == '#') continue;
        const auto eq = text.find('=');
        const std::string name = eq == std::string::npos ? text : trimmed(text.substr(0, eq));
        if (eq == std::string::npos || name.empty() || name[0] == '-' || name == "config") {
            throw std::runtime_error(path + ":" + std::to_string(number) +
                                     ": expected `option = value`");
        }
        words.push_back("--" + name);
        words.push_back(trimmed(text.substr(eq + 1)));
    }
    return words;
}

}  // namespace sorvane
