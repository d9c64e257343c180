#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <QString>
#include <deque>
#include <functional>
#include <mutex>
#include <string>

#include "base/result.h"
#include "errors/printer_link.h"
#include "errors/raised_errors.h"
#include "panel/error_list_model.h"
#include "session/session_observer.h"

// What the screen shows, for QML: the standing faults and maintenance reminders as two models
// (acknowledged ones marked, below those that wait for an answer), how many stand, the link to
// the printer and whether answers are taken over it, and whether all is quiet. As an observer of
// the session it takes each error as it stands in the session's snapshot (its occurrence's time
// and answer included) on the news thread, and queues it, under a lock of its own, for the
// board's (the GUI) thread, which applies it in order; QML and the models are only touched
// there. Pressing a button calls answer(), which writes the word into the shown error's state
// property through the session.
class ErrorBoard : public QObject, public SessionObserver {
    Q_OBJECT
    Q_PROPERTY(QObject* faults READ faults CONSTANT)
    Q_PROPERTY(QObject* reminders READ reminders CONSTANT)
    // "connecting", "connected", "unresponsive", "reconnecting" or "unreachable"
    Q_PROPERTY(QString link READ link NOTIFY linkChanged)
    Q_PROPERTY(QString linkText READ linkText NOTIFY linkChanged)
    // The session takes answers only while the printer is connected: the buttons follow it.
    Q_PROPERTY(bool answering READ answering NOTIFY linkChanged)
    // Why the buttons are grey, for beside them; empty while answers are taken.
    Q_PROPERTY(QString refusalText READ refusalText NOTIFY linkChanged)
    // Neither a fault nor a reminder stands.
    Q_PROPERTY(bool quiet READ quiet NOTIFY quietChanged)
    // No error is known yet: the plugin's Init waits for the printer's values.
    Q_PROPERTY(bool waiting READ waiting NOTIFY waitingChanged)
    // How many stand, for the header: "2 faults, 1 unacknowledged; 1 reminder"; empty when quiet.
    Q_PROPERTY(QString standingText READ standingText NOTIFY countsChanged)

  public:
    // Writes a word into the error's state property; the refusal when it is not taken.
    using AnswerWriter =
        std::function<Status(const ErrorDescription& error, const std::string& word)>;

    explicit ErrorBoard(AnswerWriter writer, QObject* parent = nullptr);
    ~ErrorBoard() override;

    void LinkChanged(const ConnectionEvent& event, const RaisedErrors& now) override;
    void ErrorsKnown(const RaisedErrors& now) override;
    void StateChanged(const ErrorNews& news, const RaisedErrors& now) override;
    void AnswerTaken(const AnswerNews& answer, const RaisedErrors& now) override;

    Q_INVOKABLE void answer(const QString& guid, const QString& word);

    QObject* faults() { return &faults_; }
    QObject* reminders() { return &reminders_; }
    const ErrorListModel& Faults() const { return faults_; }
    const ErrorListModel& Reminders() const { return reminders_; }
    QString link() const { return QString::fromLatin1(LinkWord(link_)); }
    PrinterLink Link() const { return link_; }
    QString linkText() const;
    bool answering() const { return link_ == PrinterLink::Connected; }
    QString refusalText() const;
    bool quiet() const { return faults_.count() == 0 && reminders_.count() == 0; }
    bool waiting() const { return waiting_; }
    const AlarmCounts& Counts() const { return counts_; }
    QString standingText() const;

  signals:
    void linkChanged();
    void quietChanged();
    void waitingChanged();
    void countsChanged();
    // After each change has reached the models.
    void stateApplied();
    // An answer was refused (the printer is away, say); reason is the session's.
    void answerRefused(const QString& reason);

  private slots:
    void applyPending();

  private:
    // Safe from any thread; applied later on the board's thread, in the order posted.
    void Post(std::function<void()> apply);
    // The error as it stands and the counts of the snapshot it stands in, applied together.
    void PostStanding(const ErrorStanding& standing, const AlarmCounts& counts);
    void ApplyStanding(const ErrorStanding& standing);
    void ApplyCounts(const AlarmCounts& counts);
    void ApplyLink(PrinterLink link);

    AnswerWriter writer_;
    ErrorListModel faults_;
    ErrorListModel reminders_;
    AlarmCounts counts_;
    PrinterLink link_ = PrinterLink::Connecting;
    bool waiting_ = true;
    std::mutex pendingLock_;
    std::deque<std::function<void()>> pending_;  // guarded by pendingLock_
    // Readable while news waits in pending_; watched on the board's thread.
    const int wakeFd_;
    QSocketNotifier wake_;
};
