/*
 * Turns the journal's most recent occurrences into display rows for a QML list. refresh() reads up
 * to kShown of them, rebuilds every row under a model reset, and formats the raise time, answer
 * delay and clear delay as text through Duration. data() and roleNames() then hand out each
 * prepared string by role, so the view does no formatting. A failed read leaves the list empty and
 * sets problem, which signals only when its text changes.
 */
#include "panel/occurrence_history.h"

#include <QDateTime>

#include "journal/occurrence_rows.h"
#include "panel/answer_attribution.h"

namespace {

QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

}  // namespace

OccurrenceHistory::OccurrenceHistory(std::string journal, QObject* parent)
    : QAbstractListModel(parent), journal_(std::move(journal)) {}

QString OccurrenceHistory::Duration(int64_t milliseconds) {
    // A negative span is clamped to zero, so it shows as "0.0 s".
    if (milliseconds < 0) milliseconds = 0;
    // Under ten seconds one decimal is kept: 400 ms gives "0.4 s".
    if (milliseconds < 10000) {
        return QString::number(static_cast<double>(milliseconds) / 1000.0, 'f', 1) +
               QStringLiteral(" s");
    }
    // From ten seconds on, integer division drops the fraction of a second.
    const int64_t seconds = milliseconds / 1000;
    // Shows the whole larger unit, then the remainder in the next smaller unit, left out when
    // zero: 3600 s gives "1 h" and 3725 s gives "1 h 2 min", the leftover 5 s being dropped.
    const auto two = [](int64_t big, const char* bigUnit, int64_t small, const char* smallUnit) {
        QString text = QString::number(big) + ' ' + QLatin1String(bigUnit);
        if (small > 0) text += ' ' + QString::number(small) + ' ' + QLatin1String(smallUnit);
        return text;
    };
    if (seconds < 60) return QString::number(seconds) + QStringLiteral(" s");
    if (seconds < 3600) return two(seconds / 60, "min", seconds % 60, "s");
    if (seconds < 86400) return two(seconds / 3600, "h", seconds % 3600 / 60, "min");
    return two(seconds / 86400, "d", seconds % 86400 / 3600, "h");
}

void OccurrenceHistory::refresh() {
    // Without a journal no read is attempted and the rows stay as they are.
    if (!available()) return;
    OccurrenceFilter filter;
    filter.newest = kShown;
    const Result<std::vector<OccurrenceRow>> occurrences = ReadOccurrences(journal_, filter);
    const std::vector<OccurrenceRow> read =
        occurrences ? occurrences.Value() : std::vector<OccurrenceRow>();
    beginResetModel();
    rows_.clear();
    // Rows are filled from the back of read, so the list holds the occurrences in the reverse of
    // the order ReadOccurrences returns them.
    for (auto occurrence = read.rbegin(); occurrence != read.rend(); ++occurrence) {
        Row row;
        row.id = occurrence->id;
        row.title = Q(occurrence->title);
        // began is read as milliseconds since the epoch and shown in the local time zone.
        row.raised = QDateTime::fromMSecsSinceEpoch(occurrence->began)
                         .toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
        if (occurrence->answered) {
            // The delay is measured from began: a label "OK" and a gap of 75000 ms give "OK after
            // 1 min 15 s".
            row.answer = Q(occurrence->answerLabel) + QStringLiteral(" after ") +
                         Duration(occurrence->answeredAt - occurrence->began);
            row.answered = AnswerAttribution(
                AnswerOrigin{occurrence->source, occurrence->by, occurrence->comment, ""});
        } else {
            row.answer = QStringLiteral("Not answered");
        }
        row.cleared = occurrence->cleared ? QStringLiteral("Cleared after ") +
                                                Duration(occurrence->clearedAt - occurrence->began)
                                          : QStringLiteral("Still raised");
        rows_.push_back(row);
    }
    endResetModel();
    // countChanged is emitted after every reset, even when the count did not change.
    emit countChanged();
    // A successful read clears problem_; a failed one sets it to the read's problem text.
    const QString now = occurrences ? QString() : Q(occurrences.Problem());
    if (now != problem_) {
        problem_ = now;
        emit problemChanged();
    }
}

int OccurrenceHistory::rowCount(const QModelIndex& parent) const {
    // The list is flat, so any valid parent has no rows.
    return parent.isValid() ? 0 : count();
}

QVariant OccurrenceHistory::data(const QModelIndex& index, int role) const {
    // An invalid index or a row past the end gets an empty QVariant.
    if (!index.isValid() || index.row() >= count()) return QVariant();
    const Row& row = rows_[static_cast<size_t>(index.row())];
    switch (role) {
        case IdRole:
            return QVariant::fromValue<qlonglong>(row.id);
        case TitleRole:
            return row.title;
        case RaisedRole:
            return row.raised;
        case AnswerRole:
            return row.answer;
        case AnsweredRole:
            return row.answered;
        case ClearedRole:
            return row.cleared;
        default:
            return QVariant();
    }
}

// These are the names the QML delegates use; IdRole is exposed as "occurrence".
QHash<int, QByteArray> OccurrenceHistory::roleNames() const {
    return {{IdRole, "occurrence"}, {TitleRole, "title"},       {RaisedRole, "raised"},
            {AnswerRole, "answer"}, {AnsweredRole, "answered"}, {ClearedRole, "cleared"}};
}
