/*
 * Restores the default action, unblocks the signal on this thread and raises it, in that order.
 */
#include "lib/signal_end.hpp"

#include <csignal>
#include <pthread.h>
#include <signal.h>

namespace vlk {

void raise_with_default_action(int signal_number) {
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  sigemptyset(&default_action.sa_mask);
  ::sigaction(signal_number, &default_action, nullptr);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal_number);
  ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
  std::raise(signal_number);
}

}  // namespace vlk
