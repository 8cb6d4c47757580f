/*
 * Starts program_main with the Fourier description and returns its exit status.
 */
#include "ft/ft_program.hpp"

int main(int argc, char** argv) { return dnaspec::program_main(argc, argv, dnaspec::ft_program); }
