/*
 * Keeps the shown errors as a flat list model in display order and tells attached views about each
 * insert, move, change and removal. Show either inserts a new guid at its place or moves and
 * refreshes an existing row. Remove drops a row by guid. Rows are found by a linear scan of the
 * guids.
 */
#include "panel/error_list_model.h"

ErrorListModel::ErrorListModel(QObject* parent) : QAbstractListModel(parent) {}

int ErrorListModel::RowOf(const QString& guid) const {
    for (size_t row = 0; row < errors_.size(); ++row) {
        if (errors_[row].guid == guid) return static_cast<int>(row);
    }
    return -1;
}

namespace {

// Whether a is shown above b.
bool Above(const ShownError& a, const ShownError& b) {
    // Puts unacknowledged errors above acknowledged ones, then newer raise times first, then lower
    // description index. An entry without a description counts as index 0.
    if (a.acknowledged != b.acknowledged) return !a.acknowledged;
    if (a.raisedAt != b.raisedAt) return a.raisedAt > b.raisedAt;
    const size_t aIndex = a.error ? a.error->index : 0;
    const size_t bIndex = b.error ? b.error->index : 0;
    return aIndex < bIndex;
}

}  // namespace

// The place is how many other rows sort above the error; skip leaves out the error's own row, and
// -1 skips none.
int ErrorListModel::PlaceOf(const ShownError& error, int skip) const {
    int place = 0;
    for (size_t row = 0; row < errors_.size(); ++row) {
        if (static_cast<int>(row) != skip && Above(errors_[row], error)) ++place;
    }
    return place;
}

void ErrorListModel::Show(const ShownError& error) {
    const int row = RowOf(error.guid);
    if (row < 0) {
        const int place = PlaceOf(error, -1);
        beginInsertRows(QModelIndex(), place, place);
        errors_.insert(errors_.begin() + place, error);
        endInsertRows();
        emit countChanged();
        return;
    }
    const int place = PlaceOf(error, row);
    if (place != row) {
        // Qt counts the destination before the row leaves.
        beginMoveRows(QModelIndex(), row, row, QModelIndex(), place > row ? place + 1 : place);
        const ShownError moving = errors_[static_cast<size_t>(row)];
        errors_.erase(errors_.begin() + row);
        errors_.insert(errors_.begin() + place, moving);
        endMoveRows();
    }
    // The moved row keeps its old contents until here. The new contents land and dataChanged is
    // sent even when the row did not move.
    errors_[static_cast<size_t>(place)] = error;
    emit dataChanged(index(place), index(place));
}

void ErrorListModel::Remove(const QString& guid) {
    const int row = RowOf(guid);
    if (row < 0) return;
    beginRemoveRows(QModelIndex(), row, row);
    errors_.erase(errors_.begin() + row);
    endRemoveRows();
    emit countChanged();
}

const ShownError* ErrorListModel::Find(const QString& guid) const {
    const int row = RowOf(guid);
    // The pointer points into the list and may not outlast the next Show or Remove.
    return row < 0 ? nullptr : &errors_[static_cast<size_t>(row)];
}

int ErrorListModel::rowCount(const QModelIndex& parent) const {
    // The list is flat, so only the root has rows.
    return parent.isValid() ? 0 : count();
}

QVariant ErrorListModel::data(const QModelIndex& index, int role) const {
    // Invalid or out-of-range indexes and unknown roles give an empty QVariant.
    if (!index.isValid() || index.row() >= count()) return QVariant();
    const ShownError& error = At(index.row());
    switch (role) {
        case GuidRole:
            return error.guid;
        case NameRole:
            return error.name;
        case TitleRole:
            return error.title;
        case BodyRole:
            return error.body;
        case RemedyRole:
            return error.remedy;
        case ActionRole:
            return error.action;
        case StateRole:
            return error.state;
        case ParametersRole:
            return error.parameters;
        case AnswersRole:
            return error.answers;
        case AnsweredRole:
            return error.answered;
        case AcknowledgedRole:
            return error.acknowledged;
        default:
            return QVariant();
    }
}

QHash<int, QByteArray> ErrorListModel::roleNames() const {
    return {{GuidRole, "guid"},
            {NameRole, "name"},
            {TitleRole, "title"},
            {BodyRole, "body"},
            {RemedyRole, "remedy"},
            {ActionRole, "action"},
            {StateRole, "state"},
            {ParametersRole, "parameters"},
            {AnswersRole, "answers"},
            {AnsweredRole, "answered"},
            {AcknowledgedRole, "acknowledged"}};
}
