// The header: the link to the printer (a coloured mark and a sentence, from board.link and
// board.linkText), how many faults and reminders stand and how many faults wait for an answer,
// and the way to the history.
import QtQuick 2.15
import QtQuick.Controls 2.15

Rectangle {
    id: header
    property real unit: 1
    signal historyRequested()

    objectName: "header"
    height: 48 * unit
    color: board.link === "connected" ? "#263238"
         : board.link === "reconnecting" || board.link === "unresponsive" ? "#e65100" : "#b71c1c"

    Rectangle {
        id: mark
        anchors.left: parent.left
        anchors.leftMargin: 14 * unit
        anchors.verticalCenter: parent.verticalCenter
        width: 14 * unit
        height: width
        radius: width / 2
        color: board.link === "connected" ? "#66bb6a" : "#ffffff"
    }

    Label {
        objectName: "linkText"
        anchors.left: mark.right
        anchors.leftMargin: 10 * unit
        anchors.right: standing.left
        anchors.rightMargin: 10 * unit
        anchors.verticalCenter: parent.verticalCenter
        text: board.linkText
        elide: Text.ElideRight
        color: "#ffffff"
        font.pixelSize: 18 * unit
    }

    Label {
        id: standing
        objectName: "standingCount"
        anchors.right: historyButton.visible ? historyButton.left : parent.right
        anchors.rightMargin: 14 * unit
        anchors.verticalCenter: parent.verticalCenter
        text: board.standingText
        color: "#ffffff"
        font.pixelSize: 18 * unit
        font.bold: true
    }

    Button {
        id: historyButton
        objectName: "historyButton"
        anchors.right: parent.right
        anchors.rightMargin: 4 * unit
        anchors.verticalCenter: parent.verticalCenter
        visible: history.available
        implicitHeight: 44 * unit
        implicitWidth: Math.max(110 * unit, contentItem.implicitWidth + 24 * unit)
        font.pixelSize: 17 * unit
        text: "History"
        onClicked: header.historyRequested()
    }
}
