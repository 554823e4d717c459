#include <iostream>

#include "cli.hpp"

int main(int argc, char** argv) { return sorvane::runCli(argc, argv, std::cout, std::cerr); }
