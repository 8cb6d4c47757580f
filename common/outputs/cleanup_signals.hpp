#pragma once
// The removal of named temporary files before a signal ends the run. Every
// signal whose default action ends the process is covered (SIGKILL and
// SIGSTOP aside, which no handler sees), where it is left to that default:
// the handler removes every temporary file armed in its table, then the run
// ends by the signal it received. SIGXFSZ is ignored instead, so that a
// file-size limit is a write failure, not death by signal.

#include <csignal>
#include <string>

namespace dnaspec {

// Idempotent, and cheap enough to run for every output: a handler stays
// installed once it is. Only a signal left to its default action gets one: a
// run started with a signal ignored (nohup) goes on ignoring it, and a
// handler someone else installed (a sanitizer's) stays in charge.
void install_signal_handling();

// Holds off the cleanup signals in this thread while a name and its slot
// change together, so the handler never sees one without the other, and
// while a set is renamed into place. The signals the program's own faults
// raise are never held: held off, they would end the run at once without
// the handler.
class CleanupSignalsHeld {
public:
    CleanupSignalsHeld();
    ~CleanupSignalsHeld();
    CleanupSignalsHeld(const CleanupSignalsHeld&) = delete;
    CleanupSignalsHeld& operator=(const CleanupSignalsHeld&) = delete;

private:
    sigset_t previous_;
};

// The slot now naming directory/name (a name of at most NAME_MAX bytes) for
// the handler, or -1 when all are taken.
int arm_cleanup_slot(int directory, const std::string& name);

// The slot armed names no file any more.
void free_cleanup_slot(int slot);

}  // namespace dnaspec
