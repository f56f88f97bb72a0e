// A race on purpose: a worker thread writes a plain int and a timer callback
// on the main thread reads it, with nothing ordering the two. The read's stack
// runs through Qt's event loop, as every hand-over to the UI thread does, so a
// suppression that matches the event loop hides it (see CMakeLists.txt).
#include <QCoreApplication>
#include <QTimer>
#include <cstdio>
#include <thread>

int shared;  // deliberately unguarded

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  std::thread worker([] { shared = 42; });
  QTimer::singleShot(100, &app, [&app] {
    std::printf("read %d\n", shared);
    app.quit();
  });
  int result = app.exec();
  worker.join();
  return result;
}
