#pragma once

#include <string>

// Qt Quick draws with OpenGL by default, and a platform that offers OpenGL but cannot make a
// context (off screen without an X server, a board without GPU drivers) aborts at the first
// frame. This tries for a context first and, when there is none, has Qt Quick draw with its
// software renderer. Returns the line that says so, or empty when OpenGL works or the user chose
// a renderer (QT_QUICK_BACKEND). Once the QGuiApplication exists, before any window.
std::string ChooseSceneGraph();
