#include <QGuiApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
  // Pictures are decoded and drawn: a GUI application, offscreen.
  QGuiApplication app(argc, argv);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
