// Under a list that overflows: which cards are in view, how many wait above and below, and a
// finger-wide button each way that brings the next ones wholly into view, or the next part of a
// card taller than the list. In a narrow column the buttons keep only their arrow and count.
import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

RowLayout {
    id: pager
    property ListView list
    property real unit: 1
    readonly property bool narrow: width < 400 * unit
    // What a page down or up keeps of a card taller than the list, to read on from.
    readonly property real overlap: 24 * unit
    readonly property var shown: {
        list.contentY; list.height; list.count; list.contentHeight; list.originY;
        return inView();
    }

    // first, last: the cards wholly in view (else those partly in view); above, below: the cards
    // that reach out of view on either side. Cards the list has not made yet are out of view.
    function inView() {
        var top = list.contentY, bottom = list.contentY + list.height;
        var first = -1, last = -1, partFirst = -1, partLast = -1, above = 0, below = 0;
        var reached = false;
        for (var i = 0; i < list.count; ++i) {
            var item = list.itemAtIndex(i);
            if (!item) {
                if (reached) ++below; else ++above;
                continue;
            }
            var itemBottom = item.y + item.height;
            if (itemBottom <= top + 1) { ++above; continue; }
            if (item.y >= bottom - 1) { reached = true; ++below; continue; }
            reached = true;
            if (partFirst < 0) partFirst = i;
            partLast = i;
            // A card taller than the list may reach out both ways.
            if (item.y < top - 1) ++above;
            if (itemBottom > bottom + 1) ++below;
            if (item.y >= top - 1 && itemBottom <= bottom + 1) {
                if (first < 0) first = i;
                last = i;
            }
        }
        if (first < 0) {
            first = partFirst;
            last = partLast;
        }
        return { first: first, last: last, above: above, below: below };
    }

    function scrollTo(y) {
        var end = list.originY + Math.max(list.contentHeight - list.height, 0);
        list.contentY = Math.max(list.originY, Math.min(y, end));
    }

    // The first card that reaches below the list to the top, or the next part of it. The list
    // makes only the cards in view: the first it has not made after them is the next.
    function pageDown() {
        var top = list.contentY, bottom = list.contentY + list.height;
        var reached = false;
        for (var i = 0; i < list.count; ++i) {
            var item = list.itemAtIndex(i);
            if (!item) {
                if (!reached) continue;
                list.positionViewAtIndex(i, ListView.Beginning);
                return;
            }
            if (item.y + item.height <= bottom + 1) {
                reached = reached || item.y + item.height > top;
                continue;
            }
            if (item.y > top + 1) list.positionViewAtIndex(i, ListView.Beginning);
            else scrollTo(Math.min(top + list.height - overlap, item.y + item.height - list.height));
            return;
        }
    }

    // The last card that reaches above the list to the bottom, or the part of it before.
    function pageUp() {
        var top = list.contentY, bottom = list.contentY + list.height;
        var reached = false;
        for (var i = list.count - 1; i >= 0; --i) {
            var item = list.itemAtIndex(i);
            if (!item) {
                if (!reached) continue;
                list.positionViewAtIndex(i, ListView.End);
                return;
            }
            if (item.y >= top - 1) {
                reached = reached || item.y < bottom;
                continue;
            }
            if (item.y + item.height < bottom - 1) list.positionViewAtIndex(i, ListView.End);
            else scrollTo(Math.max(top - list.height + overlap, item.y));
            return;
        }
    }

    spacing: 8 * unit

    Button {
        objectName: "moreAbove"
        implicitHeight: 48 * pager.unit
        implicitWidth: Math.max((pager.narrow ? 64 : 120) * pager.unit,
                                contentItem.implicitWidth + 24 * pager.unit)
        font.pixelSize: 17 * pager.unit
        enabled: pager.shown.above > 0
        text: "\u25b2 " + pager.shown.above + (pager.narrow ? "" : " above")
        onClicked: pager.pageUp()
    }
    Label {
        objectName: "shownRange"
        Layout.fillWidth: true
        horizontalAlignment: Text.AlignHCenter
        font.pixelSize: 17 * pager.unit
        color: "#37474f"
        text: pager.shown.first < 0 ? ""
              : (pager.shown.first === pager.shown.last ? "" + (pager.shown.first + 1)
                 : (pager.shown.first + 1) + "\u2013" + (pager.shown.last + 1))
                + " of " + list.count
    }
    Button {
        objectName: "moreBelow"
        implicitHeight: 48 * pager.unit
        implicitWidth: Math.max((pager.narrow ? 64 : 120) * pager.unit,
                                contentItem.implicitWidth + 24 * pager.unit)
        font.pixelSize: 17 * pager.unit
        enabled: pager.shown.below > 0
        text: pager.shown.below + (pager.narrow ? "" : " below") + " \u25bc"
        onClicked: pager.pageDown()
    }
}
