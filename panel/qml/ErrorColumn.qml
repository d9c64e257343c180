// A column of raised errors, newest first: whole cards while they fit, compact ones once more
// are raised, with a scroll bar and a pager that tells how many wait above and below.
import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

ColumnLayout {
    id: column
    property real unit: 1
    property bool reminder: false
    property alias model: list.model
    property alias listName: list.objectName
    property alias list: list
    // Compact cards whatever the count: the reminders beside crowded faults.
    property bool squeezed: false
    // A whole card on the 800x480 design: about two fit under the header.
    readonly property real wholeCardHeight: 180 * unit
    readonly property bool crowded: list.count > Math.max(1, Math.floor(
        (height + list.spacing) / (wholeCardHeight + list.spacing)))

    spacing: 6 * unit

    ListView {
        id: list
        Layout.fillWidth: true
        Layout.fillHeight: true
        clip: true
        spacing: 8 * column.unit
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {
            objectName: "scrollBar"
            width: 10 * column.unit
            policy: column.crowded ? ScrollBar.AlwaysOn : ScrollBar.AsNeeded
        }
        delegate: ErrorCard {
            width: list.width - (column.crowded ? 14 * column.unit : 0)
            unit: column.unit
            reminder: column.reminder
            compact: column.crowded || column.squeezed
            guid: model.guid
            title: model.title
            body: model.body
            remedy: model.remedy
            answered: model.answered
            answers: model.answers
        }
    }

    ListPager {
        objectName: "pager"
        Layout.fillWidth: true
        visible: column.crowded
        list: list
        unit: column.unit
    }
}
