#include "batch/interrupt_cleanup.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <new>

#ifdef _WIN32
#include <io.h>
#else
#include <pthread.h>
#include <unistd.h>
#endif

namespace kelvane {

namespace {

// The path as the system's calls take it: UTF-16 on Windows.
using path_char = std::filesystem::path::value_type;

static_assert(std::atomic<path_char*>::is_always_lock_free);

// Static storage: set to null before the program starts, and never freed,
// so that the handler finds it whenever it runs.
std::atomic<path_char*> slots[max_registered_temporaries];
// Set by the handler before it reads the table: from then on no path is
// freed, since the handler may be reading it.
std::atomic<bool> removing{false};
bool installed = false;

#ifdef _WIN32

// The runtime calls the handler on a thread of its own while the program
// goes on, so a file made during the removal can stay.
extern "C" void remove_temporaries_and_end(int sig) {
    removing.store(true);
    for (auto& slot : slots)
        if (const path_char* path = slot.load(); path != nullptr) ::_wunlink(path);
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

void install_handlers() {
    for (const int sig : {SIGINT, SIGTERM}) {
        const auto previous = std::signal(sig, remove_temporaries_and_end);
        if (previous == SIG_IGN) std::signal(sig, SIG_IGN);
    }
}

#else

pthread_t owner;

extern "C" void remove_temporaries_and_end(int sig) {
    if (!pthread_equal(pthread_self(), owner)) {
        const int saved = errno;
        pthread_kill(owner, sig);
        errno = saved;
        return;
    }
    removing.store(true);
    for (auto& slot : slots)
        if (const path_char* path = slot.load(); path != nullptr) ::unlink(path);
    // The signal is blocked while its handler runs: raised again with the
    // default action, it ends the process as soon as the handler returns.
    struct sigaction default_action {};
    default_action.sa_handler = SIG_DFL;
    sigemptyset(&default_action.sa_mask);
    sigaction(sig, &default_action, nullptr);
    raise(sig);
}

void install_handlers() {
    owner = pthread_self();
    struct sigaction action {};
    action.sa_handler = remove_temporaries_and_end;
    sigemptyset(&action.sa_mask);
    // While one signal is handled the others wait; the first ends the process.
    sigaddset(&action.sa_mask, SIGINT);
    sigaddset(&action.sa_mask, SIGTERM);
    sigaddset(&action.sa_mask, SIGHUP);
    action.sa_flags = SA_RESTART;
    for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction previous {};
        if (sigaction(sig, nullptr, &previous) == 0 && previous.sa_handler != SIG_IGN)
            sigaction(sig, &action, nullptr);
    }
}

#endif

}  // namespace

int register_temporary(const std::string& path) {
    if (!installed) {
        install_handlers();
        installed = true;
    }
    const std::filesystem::path::string_type native = std::filesystem::path(path).native();
    path_char* copy = new path_char[native.size() + 1];
    std::memcpy(copy, native.c_str(), (native.size() + 1) * sizeof(path_char));
    for (std::size_t k = 0; k < max_registered_temporaries; ++k) {
        path_char* expected = nullptr;
        if (slots[k].compare_exchange_strong(expected, copy)) return static_cast<int>(k);
    }
    delete[] copy;
    return -1;
}

void unregister_temporary(int slot) noexcept {
    if (slot < 0 || static_cast<std::size_t>(slot) >= max_registered_temporaries) return;
    path_char* path = slots[slot].exchange(nullptr);
    if (!removing.load()) delete[] path;
}

}  // namespace kelvane
