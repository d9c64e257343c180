/*
 * Feeds the QML screen from session news. Each observer callback runs on the news thread, copies
 * what it needs out of the snapshot and posts a closure. Post queues it under pendingLock_ and
 * nudges an eventfd, and the socket notifier runs applyPending on the board's thread, which drains
 * the queue in order. The closures update the two list models, the counts and the link, emitting
 * the signals QML binds to.
 */
#include "panel/error_board.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <QStringList>
#include <QVariantMap>

#include "errors/alarm_state.h"
#include "errors/error_texts.h"
#include "panel/answer_attribution.h"

namespace {

QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

}  // namespace

// Creates a non-blocking eventfd whose counter the notifier watches; while the counter is nonzero,
// the notifier fires on the board's thread.
ErrorBoard::ErrorBoard(AnswerWriter writer, QObject* parent)
    : QObject(parent),
      writer_(std::move(writer)),
      wakeFd_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)),
      wake_(wakeFd_, QSocketNotifier::Read) {
    connect(&wake_, &QSocketNotifier::activated, this, &ErrorBoard::applyPending);
}

ErrorBoard::~ErrorBoard() {
    // Switches the notifier off before its descriptor is closed.
    wake_.setEnabled(false);
    if (wakeFd_ >= 0) ::close(wakeFd_);
}

void ErrorBoard::LinkChanged(const ConnectionEvent& event, const RaisedErrors&) {
    const PrinterLink link = event.link;
    Post([this, link] { ApplyLink(link); });
}

void ErrorBoard::ErrorsKnown(const RaisedErrors& now) {
    // Every error, so that a card left from an earlier Init goes if its error no longer stands.
    const AlarmCounts counts = now.Counts();
    // Each standing carries the same snapshot counts, so the header is right whichever standing
    // applies last.
    for (const ErrorStanding& standing : now.errors) PostStanding(standing, counts);
    // Posted after the standings, so waiting ends only once their cards are in the models.
    Post([this] {
        waiting_ = false;
        emit waitingChanged();
    });
}

void ErrorBoard::StateChanged(const ErrorNews& news, const RaisedErrors& now) {
    // An error missing from the snapshot posts nothing.
    if (const ErrorStanding* standing = now.Find(*news.error)) {
        PostStanding(*standing, now.Counts());
    }
}

void ErrorBoard::AnswerTaken(const AnswerNews& answer, const RaisedErrors& now) {
    if (const ErrorStanding* standing = now.Find(*answer.error)) {
        PostStanding(*standing, now.Counts());
    }
}

void ErrorBoard::PostStanding(const ErrorStanding& standing, const AlarmCounts& counts) {
    // The lambda captures copies of the standing and the counts, because the snapshot is only
    // borrowed for the call.
    Post([this, standing, counts] {
        ApplyStanding(standing);
        ApplyCounts(counts);
    });
}

void ErrorBoard::Post(std::function<void()> apply) {
    bool wake = false;
    {
        std::lock_guard<std::mutex> hold(pendingLock_);
        // Only the post that finds the queue empty writes. Ten posts before the board drains give
        // one wake-up, and applyPending then takes all ten.
        wake = pending_.empty();
        pending_.push_back(std::move(apply));
    }
    // One wake-up for a burst, through a descriptor the board's thread watches: the posting
    // thread calls nothing of Qt's, whose locks a thread sanitizer cannot see.
    const uint64_t one = 1;
    if (wake && ::write(wakeFd_, &one, sizeof one) < 0) return;
}

void ErrorBoard::applyPending() {
    uint64_t woken = 0;
    // Reading the eventfd resets its counter to 0, so the notifier stays quiet until the next
    // write; the value read is not used.
    if (::read(wakeFd_, &woken, sizeof woken) < 0) woken = 0;
    std::deque<std::function<void()>> batch;
    {
        std::lock_guard<std::mutex> hold(pendingLock_);
        // Takes the batch under the lock and runs it outside, so posting threads are not held
        // while models change and a closure can post again.
        batch.swap(pending_);
    }
    for (const std::function<void()>& apply : batch) apply();
}

void ErrorBoard::answer(const QString& guid, const QString& word) {
    const ShownError* shown = faults_.Find(guid);
    if (shown == nullptr) shown = reminders_.Find(guid);
    // A button of a card that went away meanwhile answers nothing.
    if (shown == nullptr) return;
    const Status taken = writer_(*shown->error, word.toStdString());
    // A refusal reaches QML through answerRefused with the writer's reason; nothing else changes
    // here.
    if (!taken) emit answerRefused(QString::fromStdString(taken.Problem()));
}

QString ErrorBoard::standingText() const {
    const auto counted = [](size_t count, const char* one, const char* many) {
        return QString::number(count) + ' ' + QLatin1String(count == 1 ? one : many);
    };
    QStringList parts;
    // With no faults and 3 reminders this gives "3 reminders"; with nothing standing it gives an
    // empty string.
    if (counts_.faultsStanding > 0) {
        parts << counted(counts_.faultsStanding, "fault", "faults") + QStringLiteral(", ") +
                     QString::number(counts_.faultsUnacknowledged) +
                     QStringLiteral(" unacknowledged");
    }
    // An answer ends a reminder: one that stands waits for its answer, and its count says so.
    if (counts_.remindersStanding > 0) {
        parts << counted(counts_.remindersStanding, "reminder", "reminders");
    }
    return parts.join(QLatin1String("; "));
}

void ErrorBoard::ApplyCounts(const AlarmCounts& counts) {
    // Compares the text rather than the counts, so a change that leaves the header as it was emits
    // nothing.
    const QString before = standingText();
    counts_ = counts;
    if (standingText() != before) emit countsChanged();
}

QString ErrorBoard::linkText() const {
    switch (link_) {
        case PrinterLink::Connected:
            return QStringLiteral("Printer connected");
        case PrinterLink::Unresponsive:
            return QStringLiteral("Printer not responding: answers are refused");
        case PrinterLink::Reconnecting:
            return QStringLiteral("Connection to the printer lost: reconnecting");
        case PrinterLink::Unreachable:
            return QStringLiteral("Printer unreachable: still trying");
        case PrinterLink::Connecting:
            break;
    }
    return QStringLiteral("Connecting to the printer");
}

QString ErrorBoard::refusalText() const {
    switch (link_) {
        case PrinterLink::Connected:
            return QString();
        case PrinterLink::Unresponsive:
            return QStringLiteral("Printer not responding: answers are refused");
        case PrinterLink::Reconnecting:
            return QStringLiteral("Printer connection lost: answers are refused");
        case PrinterLink::Unreachable:
            return QStringLiteral("Printer unreachable: answers are refused");
        case PrinterLink::Connecting:
            break;
    }
    return QStringLiteral("Printer not connected yet: answers are refused");
}

void ErrorBoard::ApplyLink(PrinterLink link) {
    if (link == link_) return;
    link_ = link;
    emit linkChanged();
}

void ErrorBoard::ApplyStanding(const ErrorStanding& standing) {
    // Reads quiet before and after, so quietChanged fires only when the last card leaves or the
    // first one arrives.
    const bool wasQuiet = quiet();
    const ErrorDescription& error = *standing.error;
    ErrorListModel& list = error.IsReminder() ? reminders_ : faults_;
    const QString guid = Q(error.guid);
    const AlarmState alarm = standing.AlarmStateNow();
    // An error no longer standing loses its card; removing one that is not shown does nothing.
    if (!alarm.Standing()) {
        list.Remove(guid);
    } else {
        const ShownTexts texts = error.Texts(standing.state.parameters);
        ShownError shown;
        shown.error = standing.error;
        // Without a raise time in the alarm state, the card sorts by when the state began.
        shown.raisedAt = alarm.raisedAt.value_or(standing.since);
        shown.acknowledged = alarm.Acknowledged();
        shown.guid = guid;
        shown.name = Q(error.name);
        shown.title = Q(texts.title);
        shown.body = Q(texts.body);
        shown.remedy = Q(texts.remedy);
        shown.action = Q(FirstAction(texts.remedy));
        shown.state = Q(standing.value);
        for (const std::string& parameter : standing.state.parameters) {
            shown.parameters << Q(parameter);
        }
        // An acknowledgement wins over a plain answer in the card's answered line.
        if (alarm.acknowledgement) {
            shown.answered = AcknowledgedLine(error, *alarm.acknowledgement);
        } else if (standing.answer) {
            shown.answered = AnsweredLine(error, *standing.answer);
        }
        // Someone has seen an acknowledged one: it waits for the printer, not for an answer.
        for (const ErrorAnswer& answer : error.answers) {
            // Only on-screen answers become buttons, and an acknowledged card gets none.
            if (!answer.onScreen || shown.acknowledged) continue;
            shown.answers << QVariantMap{{"word", Q(answer.word)}, {"label", Q(answer.label)}};
        }
        list.Show(shown);
    }
    if (quiet() != wasQuiet) emit quietChanged();
    // Sent after every applied standing, whether or not anything visible changed.
    emit stateApplied();
}
