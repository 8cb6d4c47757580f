#include "program/program.hpp"
#include "ft/ft_analysis.hpp"

int main(int argc, char** argv) { return dnaspec::program_main(argc, argv, dnaspec::ft_program); }
