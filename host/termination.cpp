#include "termination.h"

#ifdef _WIN32
void closeOnTerminationSignals(QWidget*) {}
#else
#include <QCoreApplication>
#include <QSocketNotifier>
#include <QWidget>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

// The handler's only way to the event loop: a byte written into this pipe, which a socket notifier reads there.
// A handler may call no Qt function and take no lock, so it does nothing else.
int terminationPipe[2] = {-1, -1};

extern "C" void onTerminationSignal(int) {
  const int saved = errno;
  const char byte = 1;
  [[maybe_unused]] const ssize_t written = write(terminationPipe[1], &byte, 1);
  errno = saved;
}

bool openTerminationPipe() {
  if (pipe(terminationPipe) != 0) return false;
  for (const int fd : terminationPipe) {
    fcntl(fd, F_SETFD, FD_CLOEXEC);
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  }
  return true;
}

// A signal the program was started ignoring (SIGINT of a job started in the background) stays ignored.
void handleTerminationSignals(void (*handler)(int)) {
  for (const int signal : {SIGTERM, SIGINT}) {
    struct sigaction before = {};
    if (sigaction(signal, nullptr, &before) != 0 || before.sa_handler == SIG_IGN) continue;
    struct sigaction action = {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(signal, &action, nullptr);
  }
}

}  // namespace

void closeOnTerminationSignals(QWidget* window) {
  if (terminationPipe[0] >= 0 || !openTerminationPipe()) return;
  auto* notifier = new QSocketNotifier(terminationPipe[0], QSocketNotifier::Read, window);
  QObject::connect(notifier, &QSocketNotifier::activated, window, [window, notifier] {
    char bytes[16];
    while (read(terminationPipe[0], bytes, sizeof bytes) > 0) {
    }
    notifier->setEnabled(false);
    // A program that does not end on the first request ends on the next.
    handleTerminationSignals(SIG_DFL);
    // The close keeps the window's place; the program ends even when other windows are open.
    if (window->isVisible()) window->close();
    QCoreApplication::quit();
  });
  handleTerminationSignals(onTerminationSignal);
}
#endif
