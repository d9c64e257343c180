#pragma once

#include <QAbstractListModel>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <chrono>
#include <memory>
#include <vector>

#include "errors/error_description.h"

// One standing error as the screen shows it.
struct ShownError {
    std::shared_ptr<const ErrorDescription> error;
    // When its occurrence began, for the order of the cards.
    std::chrono::system_clock::time_point raisedAt;
    // An answer word stands in its state: someone has seen it, and it waits for no answer.
    bool acknowledged = false;
    QString guid;
    QString name;
    QString title;
    QString body;
    QString remedy;
    QString action;  // the remedy's first line that says what to do, for a compact card
    QString state;   // the whole state value, e.g. "Active|42|42"
    QStringList parameters;
    // How, from where, by whom and when it was answered, or acknowledged; empty if not.
    QString answered;
    QVariantList answers;  // one {"word", "label"} map per button; none once acknowledged
};

// The standing errors of one kind (faults or reminders) for a QML list: the unacknowledged ones
// first, as they wait for someone, then the acknowledged ones; each group newest occurrence
// first, errors raised at the same moment in the plugin's order. An error that comes up goes on
// top; one that is acknowledged moves down among the acknowledged. Lives on the GUI thread.
class ErrorListModel : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)

  public:
    enum Role {
        GuidRole = Qt::UserRole + 1,
        NameRole,
        TitleRole,
        BodyRole,
        RemedyRole,
        ActionRole,
        StateRole,
        ParametersRole,
        AnswersRole,
        AnsweredRole,
        AcknowledgedRole,
    };

    explicit ErrorListModel(QObject* parent = nullptr);

    void Show(const ShownError& error);
    void Remove(const QString& guid);
    // Null when the error is not shown.
    const ShownError* Find(const QString& guid) const;
    const ShownError& At(int row) const { return errors_[static_cast<size_t>(row)]; }

    int count() const { return static_cast<int>(errors_.size()); }
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

  signals:
    void countChanged();

  private:
    int RowOf(const QString& guid) const;
    // The row error goes to among the others, leaving out the one at row skip.
    int PlaceOf(const ShownError& error, int skip) const;

    std::vector<ShownError> errors_;
};
