#pragma once

#include <QGuiApplication>
#include <memory>
#include <string>

#include "base/result.h"

// The panel's exit code when Qt cannot open a display platform (no X display, no framebuffer,
// no such platform plugin).
constexpr int kExitNoDisplay = 4;

// Makes the QGuiApplication, which opens Qt's display platform (QT_QPA_PLATFORM). Qt ends the
// process with an abort when a platform cannot be opened; here that becomes one line on stderr,
// "program: cannot open the display ...", and the exit code kExitNoDisplay. A platform that
// opens without any screen (linuxfb with no framebuffer) fails with that line instead. What Qt
// says while opening reaches the usual message handler once the platform is open. argc must
// outlive the application.
Result<std::unique_ptr<QGuiApplication>> OpenDisplayPlatform(int& argc, char** argv,
                                                             const std::string& program);
