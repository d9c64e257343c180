#include "panel/error_board.h"

#include <QMetaObject>
#include <QVariantMap>
#include <vector>

#include "session/answer_buttons.h"
#include "session/default_error_texts.h"

namespace {

QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

}  // namespace

ErrorBoard::ErrorBoard(AnswerWriter writer, QObject* parent)
    : QObject(parent), writer_(std::move(writer)) {}

void ErrorBoard::PostState(const TimelinePrinter::StateChange& change) {
    Post([this, change] { ApplyState(change); });
}

void ErrorBoard::PostLink(HostSession::PrinterLink link) {
    const QString name = QString::fromLatin1(HostSession::LinkWord(link));
    Post([this, name] { ApplyLink(name); });
}

void ErrorBoard::Post(std::function<void()> apply) {
    bool wake = false;
    {
        std::lock_guard<std::mutex> hold(pendingLock_);
        wake = pending_.empty();
        pending_.push_back(std::move(apply));
    }
    // One wake-up for a burst. Called by name, it carries nothing that the posting thread
    // touches afterwards; a wake-up still queued when the board goes is dropped with it.
    if (wake) QMetaObject::invokeMethod(this, "applyPending", Qt::QueuedConnection);
}

void ErrorBoard::applyPending() {
    std::deque<std::function<void()>> batch;
    {
        std::lock_guard<std::mutex> hold(pendingLock_);
        batch.swap(pending_);
    }
    for (const std::function<void()>& apply : batch) apply();
}

void ErrorBoard::answer(const QString& guid, const QString& word) {
    writer_(guid.toStdString(), word.toStdString());
}

QString ErrorBoard::linkText() const {
    if (link_ == "connected") return QStringLiteral("Printer connected");
    if (link_ == "reconnecting")
        return QStringLiteral("Connection to the printer lost: reconnecting");
    if (link_ == "unreachable") return QStringLiteral("Printer unreachable: still trying");
    return QStringLiteral("Connecting to the printer");
}

void ErrorBoard::ApplyLink(const QString& link) {
    if (link == link_) return;
    link_ = link;
    emit linkChanged();
}

void ErrorBoard::ApplyState(const TimelinePrinter::StateChange& change) {
    const bool wasQuiet = quiet();
    ErrorListModel& list = IsMaintenanceReminder(change.guid) ? reminders_ : faults_;
    const QString guid = Q(change.guid);
    if (!IsShownState(change.value)) {
        list.Remove(guid);
    } else {
        std::string word;
        std::vector<std::string> parameters;
        TimelinePrinter::SplitState(change.value, &word, &parameters);
        const ErrorTexts texts =
            ShownErrorTexts(change.guid, change.name, change.body, change.remedy, parameters);
        ShownError shown;
        shown.guid = guid;
        shown.name = Q(change.name);
        shown.title = Q(texts.title);
        shown.body = Q(texts.body);
        shown.remedy = Q(texts.remedy);
        shown.state = Q(change.value);
        for (const std::string& parameter : parameters) shown.parameters << Q(parameter);
        for (const AnswerButton& button : AnswerButtonsFor(change.guid)) {
            shown.answers << QVariantMap{{"word", Q(button.word)}, {"label", Q(button.label)}};
        }
        list.Show(shown);
    }
    if (quiet() != wasQuiet) emit quietChanged();
    emit stateApplied();
}
