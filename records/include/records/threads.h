// The threads that work beside a program's own thread (reading blocks of a file, writing or syncing
// files side by side) take no signals: a signal that ends the run removes its temporary files from
// its handler, and that handler must run on a thread that changes the names of the temporaries only
// with the stopping signals held back, which the program's own thread does.
#pragma once

#include <signal.h>

namespace rec {

// While it lives, this thread blocks every signal sent to the program, so that the threads it starts
// begin with them blocked; its own mask is given back at the end. The signals that a thread's own
// deed raises in it stay open: a fault, and the file-size limit that a write of its passes, which
// ends the run as it would on the program's thread (its handler removes the temporaries).
class SignalsHeldForThreads {
public:
    SignalsHeldForThreads() {
        sigset_t all;
        ::sigfillset(&all);
        for (int own : {SIGXFSZ, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS}) ::sigdelset(&all, own);
        ::pthread_sigmask(SIG_SETMASK, &all, &old_);
    }
    SignalsHeldForThreads(const SignalsHeldForThreads&) = delete;
    SignalsHeldForThreads& operator=(const SignalsHeldForThreads&) = delete;
    ~SignalsHeldForThreads() { ::pthread_sigmask(SIG_SETMASK, &old_, nullptr); }

private:
    sigset_t old_;
};

}  // namespace rec
