/*
 * Chooses between OpenGL and Qt Quick's software renderer by trying to create a real OpenGL
 * context on an offscreen surface, with Qt's warnings muted during the attempt.
 */
#include "panel/scene_graph_choice.h"

#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QQuickWindow>
#include <QSGRendererInterface>

namespace {

// Platforms without OpenGL say so on a warning each; the line ChooseSceneGraph returns says it
// once.
void Silence(QtMsgType, const QMessageLogContext&, const QString&) {}

bool OpenGlWorks() {
    // The previous handler is put back afterwards, so later messages are logged as before.
    const QtMessageHandler previous = qInstallMessageHandler(Silence);
    QOpenGLContext context;
    bool works = context.create();
    if (works) {
        QOffscreenSurface surface;
        surface.setFormat(context.format());
        surface.create();
        // A context that is created but cannot be made current on a surface still counts as not
        // working.
        works = surface.isValid() && context.makeCurrent(&surface);
        if (works) context.doneCurrent();
    }
    qInstallMessageHandler(previous);
    return works;
}

}  // namespace

std::string ChooseSceneGraph() {
    // If either variable is set, the user has chosen the backend, so nothing is tested or changed.
    if (!qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND") ||
        !qEnvironmentVariableIsEmpty("QMLSCENE_DEVICE")) {
        return std::string();
    }
    if (OpenGlWorks()) return std::string();
    QQuickWindow::setSceneGraphBackend(QSGRendererInterface::Software);
    return "no OpenGL on Qt's platform \"" + QGuiApplication::platformName().toStdString() +
           "\": drawing with Qt Quick's software renderer";
}
