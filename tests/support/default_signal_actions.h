// SIGTERM and SIGINT with their default actions for a scope's life: a test
// runner started in the background may have SIGINT ignored, and a test of
// the stop signals needs both to reach the handlers it installs.
#pragma once

#include <signal.h>

namespace qx::test {

class DefaultSignalActions {
public:
    DefaultSignalActions() {
        struct sigaction dfl {};
        dfl.sa_handler = SIG_DFL;
        sigaction(SIGTERM, &dfl, &term_);
        sigaction(SIGINT, &dfl, &int_);
    }
    ~DefaultSignalActions() {
        sigaction(SIGTERM, &term_, nullptr);
        sigaction(SIGINT, &int_, nullptr);
    }
    DefaultSignalActions(const DefaultSignalActions&) = delete;
    DefaultSignalActions& operator=(const DefaultSignalActions&) = delete;

private:
    struct sigaction term_ {}, int_ {};
};

}  // namespace qx::test
