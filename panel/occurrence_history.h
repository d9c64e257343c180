#pragma once

#include <QAbstractListModel>
#include <QString>
#include <cstdint>
#include <string>
#include <vector>

// The recent occurrences of the errors, read from the alarm journal, for the panel's history
// view: newest first, each with its title, when it was raised, how long until its first answer
// and until it cleared, and who answered from where. Read again on each refresh(); the host's
// writes go on meanwhile (a reader does not stop the journal's writer). Times are shown in the
// printer's local time. Lives on the GUI thread.
class OccurrenceHistory : public QAbstractListModel {
    Q_OBJECT
    // A journal was given (--journal); without one there is no history to show.
    Q_PROPERTY(bool available READ available CONSTANT)
    // Why the last refresh could not read the journal; empty when it could.
    Q_PROPERTY(QString problem READ problem NOTIFY problemChanged)
    Q_PROPERTY(int count READ count NOTIFY countChanged)

  public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        TitleRole,
        RaisedRole,    // "2026-12-13 21:50:03"
        AnswerRole,    // "OK after 1 min 15 s", or "Not answered"
        AnsweredRole,  // "from the panel", "from MQTT by night shift"; empty when not answered
        ClearedRole,   // "Cleared after 3 min 20 s", or "Still raised"
    };

    // How many occurrences the view lists.
    static constexpr size_t kShown = 50;

    explicit OccurrenceHistory(std::string journal, QObject* parent = nullptr);

    Q_INVOKABLE void refresh();

    bool available() const { return !journal_.empty(); }
    QString problem() const { return problem_; }
    int count() const { return static_cast<int>(rows_.size()); }
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // "0.4 s", "42 s", "1 min 15 s", "2 h 5 min", "3 d 4 h".
    static QString Duration(int64_t milliseconds);

  signals:
    void problemChanged();
    void countChanged();

  private:
    struct Row {
        int64_t id = 0;
        QString title;
        QString raised;
        QString answer;
        QString answered;
        QString cleared;
    };

    const std::string journal_;
    std::vector<Row> rows_;
    QString problem_;
};
