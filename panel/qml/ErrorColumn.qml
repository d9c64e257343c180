// A column of standing errors, those that wait for an answer first, each group newest first:
// whole cards while they fit, compact ones once more stand; a tap shows one compact card whole
// (the one shown before goes back). A scroll bar and a pager, which tells how many wait above
// and below, whenever the cards overflow.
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
    // The card shown whole among compact ones; kept here, as the list makes its cards anew.
    property string expandedGuid
    // A whole card on the 800x480 design: about two fit under the header.
    readonly property real wholeCardHeight: 180 * unit
    readonly property bool crowded: list.count > Math.max(1, Math.floor(
        (height + list.spacing) / (wholeCardHeight + list.spacing)))
    // The cards are taller than the whole column (so that the pager's own row is not what
    // makes them overflow). Set when either height changes rather than bound: the cards' width
    // follows it, and their height their width; narrower cards only grow, so it settles.
    property bool overflows: false
    readonly property bool paged: overflows

    function checkOverflow() {
        overflows = list.contentHeight > height + 1;
    }

    // Shows the card at row whole and brings it into view.
    function expand(row) {
        list.positionViewAtIndex(row, ListView.Beginning);
        var card = list.itemAtIndex(row);
        if (!card) return false;
        expandedGuid = card.guid;
        card.settle();
        list.forceLayout();
        list.positionViewAtIndex(row, ListView.Beginning);
        return true;
    }

    spacing: 6 * unit
    onHeightChanged: checkOverflow()

    ListView {
        id: list
        Layout.fillWidth: true
        Layout.fillHeight: true
        clip: true
        spacing: 8 * column.unit
        boundsBehavior: Flickable.StopAtBounds
        onContentHeightChanged: column.checkOverflow()
        ScrollBar.vertical: ScrollBar {
            objectName: "scrollBar"
            width: 10 * column.unit
            policy: column.paged ? ScrollBar.AlwaysOn : ScrollBar.AsNeeded
        }
        delegate: ErrorCard {
            width: list.width - (column.paged ? 14 * column.unit : 0)
            unit: column.unit
            reminder: column.reminder
            compact: column.crowded || column.squeezed
            expanded: column.expandedGuid === guid
            guid: model.guid
            title: model.title
            body: model.body
            remedy: model.remedy
            action: model.action
            answered: model.answered
            acknowledged: model.acknowledged
            answers: model.answers
            onTapped: column.expandedGuid = expanded ? "" : guid
        }
    }

    ListPager {
        objectName: "pager"
        Layout.fillWidth: true
        visible: column.paged
        list: list
        unit: column.unit
    }
}
