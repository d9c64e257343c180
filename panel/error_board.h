#pragma once

#include <QObject>
#include <QString>
#include <deque>
#include <functional>
#include <mutex>
#include <string>

#include "errors/error_news.h"
#include "panel/error_list_model.h"
#include "session/host_session.h"

// What the screen shows, for QML: the raised faults and the maintenance reminders as two
// models, the link to the printer, and whether all is quiet. The session's news arrives on
// whatever thread saw it and is queued, under a lock of its own, for the board's (the GUI)
// thread, which applies it in order; QML and the models are only touched there. Pressing a button
// calls answer(), which writes the word into the shown error's state property through the
// session.
class ErrorBoard : public QObject {
    Q_OBJECT
    Q_PROPERTY(QObject* faults READ faults CONSTANT)
    Q_PROPERTY(QObject* reminders READ reminders CONSTANT)
    // "connecting", "connected", "reconnecting" or "unreachable"
    Q_PROPERTY(QString link READ link NOTIFY linkChanged)
    Q_PROPERTY(QString linkText READ linkText NOTIFY linkChanged)
    // Neither a fault nor a reminder is raised.
    Q_PROPERTY(bool quiet READ quiet NOTIFY quietChanged)
    // How many are raised, for the header: "9 faults, 1 reminder"; empty when quiet.
    Q_PROPERTY(QString raisedText READ raisedText NOTIFY raisedTextChanged)

  public:
    // Writes a word into the error's state property.
    using AnswerWriter =
        std::function<void(const ErrorDescription& error, const std::string& word)>;

    explicit ErrorBoard(AnswerWriter writer, QObject* parent = nullptr);

    // Safe from any thread; applied later on the board's thread, in the order posted.
    void PostState(const ErrorNews& news);
    void PostLink(HostSession::PrinterLink link);

    Q_INVOKABLE void answer(const QString& guid, const QString& word);

    QObject* faults() { return &faults_; }
    QObject* reminders() { return &reminders_; }
    const ErrorListModel& Faults() const { return faults_; }
    const ErrorListModel& Reminders() const { return reminders_; }
    QString link() const { return link_; }
    QString linkText() const;
    bool quiet() const { return faults_.count() == 0 && reminders_.count() == 0; }
    QString raisedText() const;

  signals:
    void linkChanged();
    void quietChanged();
    void raisedTextChanged();
    // After each state change has reached the models.
    void stateApplied();

  private slots:
    void applyPending();

  private:
    void Post(std::function<void()> apply);
    void ApplyState(const ErrorNews& news);
    void ApplyLink(const QString& link);

    AnswerWriter writer_;
    ErrorListModel faults_;
    ErrorListModel reminders_;
    QString link_ = QStringLiteral("connecting");
    std::mutex pendingLock_;
    std::deque<std::function<void()>> pending_;  // guarded by pendingLock_
};
