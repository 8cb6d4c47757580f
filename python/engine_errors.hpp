#pragma once
// How the engine's failures reach Python: as the exception each failure
// stands for, carrying the programs' own message text.

namespace dnaspec {

// Thrown from inside a computation when the interpreter has a signal to
// deliver (Ctrl-C): the Python error is already set.
struct Interrupted {};

// Registers the translation of RunFailure, std::bad_alloc and Interrupted
// for every function of the module.
void register_failure_translator();

}  // namespace dnaspec
