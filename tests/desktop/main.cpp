#include <QCoreApplication>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <unistd.h>
#include <vector>

// Every test talks to a bus of its own: unless already inside one, the
// program starts again under dbus-run-session, which ends the bus with it.
int main(int argc, char** argv) {
  bool listing = false;
  for (int i = 1; i < argc; ++i) listing = listing || std::strncmp(argv[i], "--gtest_list", 12) == 0;
  if (!listing && !std::getenv("QUENNEL_PRIVATE_BUS")) {
    setenv("QUENNEL_PRIVATE_BUS", "1", 1);
    std::vector<char*> args{const_cast<char*>("dbus-run-session"),
                            const_cast<char*>("--config-file=" PRIVATE_BUS_CONF), const_cast<char*>("--")};
    args.insert(args.end(), argv, argv + argc);
    args.push_back(nullptr);
    execvp(args[0], args.data());
    std::perror("dbus-run-session");
    return 1;
  }
  ::testing::InitGoogleTest(&argc, argv);
  QCoreApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
