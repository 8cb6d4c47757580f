#include "outputs/cleanup_signals.hpp"

#include <atomic>
#include <climits>

#include <pthread.h>
#include <unistd.h>
#include <fcntl.h>

namespace dnaspec {
namespace {

// Where the names of the named temporary files live while they exist. A
// signal handler can reach nothing but static storage, so this table is the
// one piece of mutable global state: PendingOutputs arms a slot when a named
// temporary file comes to be and frees it once the file is renamed or
// removed; the handler only reads it.
enum SlotState : int { slot_free, slot_claimed, slot_armed };

struct CleanupSlot {
    std::atomic<int> state{slot_free};
    int directory = -1;
    char name[NAME_MAX + 1] = {};
};

static_assert(std::atomic<int>::is_always_lock_free, "the signal handler reads the slot states");

// More than the files any run has pending at once: a group of records
// waiting to be put in place (32 records, up to three files each) and the
// shared track.
constexpr int cleanup_slot_count = 128;
CleanupSlot cleanup_table[cleanup_slot_count];

// Every signal whose default action ends the process, SIGKILL and SIGSTOP
// aside, which no handler can see; the real-time ones follow (their range is
// known only at run time). SIGXFSZ is not among them: it is ignored, so that
// a file-size limit is a write failure.
constexpr int fixed_cleanup_signals[] = {SIGHUP,  SIGINT,  SIGQUIT, SIGILL,  SIGTRAP,   SIGABRT, SIGBUS,
                                         SIGFPE,  SIGUSR1, SIGSEGV, SIGUSR2, SIGPIPE,   SIGALRM, SIGTERM,
                                         SIGSTKFLT, SIGXCPU, SIGVTALRM, SIGPROF, SIGPOLL, SIGPWR, SIGSYS};

// Signals the program's own faults raise: held off, they would end the run
// at once without the handler, so they are never held.
constexpr int fault_signals[] = {SIGILL, SIGTRAP, SIGBUS, SIGFPE, SIGSEGV, SIGSYS};

template <class Each>
void for_each_cleanup_signal(Each each) {
    for (const int s : fixed_cleanup_signals) each(s);
    for (int s = SIGRTMIN; s <= SIGRTMAX; ++s) each(s);
}

sigset_t cleanup_signal_set(bool with_faults) {
    sigset_t set;
    sigemptyset(&set);
    for_each_cleanup_signal([&](int s) { sigaddset(&set, s); });
    if (!with_faults)
        for (const int s : fault_signals) sigdelset(&set, s);
    return set;
}

// Async-signal-safe: unlinkat, signal and raise only. The signal is blocked
// while the handler runs, so the raised one is delivered, with the default
// action, as the handler returns: the run ends by the signal it received.
extern "C" void remove_temporaries_and_end(int signal_number) {
    for (CleanupSlot& slot : cleanup_table)
        if (slot.state.load() == slot_armed) ::unlinkat(slot.directory, slot.name, 0);
    std::signal(signal_number, SIG_DFL);
    std::raise(signal_number);
}

}  // namespace

void install_signal_handling() {
    std::signal(SIGXFSZ, SIG_IGN);
    struct sigaction action {};
    action.sa_handler = remove_temporaries_and_end;
    action.sa_mask = cleanup_signal_set(true);
    for_each_cleanup_signal([&](int s) {
        struct sigaction previous {};
        if (sigaction(s, nullptr, &previous) == 0 && (previous.sa_flags & SA_SIGINFO) == 0 &&
            previous.sa_handler == SIG_DFL)
            sigaction(s, &action, nullptr);
    });
}

CleanupSignalsHeld::CleanupSignalsHeld() {
    const sigset_t held = cleanup_signal_set(false);
    pthread_sigmask(SIG_BLOCK, &held, &previous_);
}

CleanupSignalsHeld::~CleanupSignalsHeld() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }

int arm_cleanup_slot(int directory, const std::string& name) {
    for (int i = 0; i < cleanup_slot_count; ++i) {
        CleanupSlot& slot = cleanup_table[i];
        int expected = slot_free;
        if (!slot.state.compare_exchange_strong(expected, slot_claimed)) continue;
        slot.directory = directory;
        name.copy(slot.name, name.size());
        slot.name[name.size()] = '\0';
        slot.state.store(slot_armed);
        return i;
    }
    return -1;
}

void free_cleanup_slot(int slot) { cleanup_table[slot].state.store(slot_free); }

}  // namespace dnaspec
