// Under a crowded list: which cards are in view, how many wait above and below, and a
// finger-wide button each way that brings the next ones into view.
import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

RowLayout {
    id: pager
    property ListView list
    property real unit: 1
    // The first and last cards wholly in view; a card taller than the view counts as in view.
    readonly property var shown: {
        list.contentY; list.height; list.count; list.contentHeight;
        return inView();
    }

    function inView() {
        var top = list.contentY, bottom = list.contentY + list.height;
        var first = -1, last = -1;
        for (var i = 0; i < list.count; ++i) {
            var item = list.itemAtIndex(i);
            if (!item || item.y + item.height <= top || item.y >= bottom) continue;
            var whole = (item.y >= top - 1 && item.y + item.height <= bottom + 1)
                    || item.height > list.height;
            if (!whole) continue;
            if (first < 0) first = i;
            last = i;
        }
        return { first: first, last: last };
    }

    spacing: 8 * unit

    Button {
        objectName: "moreAbove"
        implicitHeight: 48 * pager.unit
        implicitWidth: Math.max(120 * pager.unit, contentItem.implicitWidth + 24 * pager.unit)
        font.pixelSize: 17 * pager.unit
        enabled: pager.shown.first > 0
        text: "\u25b2 " + Math.max(pager.shown.first, 0) + " above"
        onClicked: list.positionViewAtIndex(pager.shown.first - 1, ListView.End)
    }
    Label {
        objectName: "shownRange"
        Layout.fillWidth: true
        horizontalAlignment: Text.AlignHCenter
        font.pixelSize: 17 * pager.unit
        color: "#37474f"
        text: pager.shown.first < 0 ? "" : (pager.shown.first + 1) + "\u2013" + (pager.shown.last + 1)
                                          + " of " + list.count
    }
    Button {
        objectName: "moreBelow"
        implicitHeight: 48 * pager.unit
        implicitWidth: Math.max(120 * pager.unit, contentItem.implicitWidth + 24 * pager.unit)
        font.pixelSize: 17 * pager.unit
        enabled: pager.shown.last >= 0 && pager.shown.last < list.count - 1
        text: (pager.shown.last < 0 ? 0 : list.count - 1 - pager.shown.last) + " below \u25bc"
        onClicked: list.positionViewAtIndex(pager.shown.last + 1, ListView.Beginning)
    }
}
