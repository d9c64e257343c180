// The link to the printer: a coloured mark and a sentence, from board.link and board.linkText.
import QtQuick 2.15
import QtQuick.Controls 2.15

Rectangle {
    property real unit: 1

    objectName: "linkBar"
    height: 44 * unit
    color: board.link === "connected" ? "#263238" : board.link === "reconnecting" ? "#e65100" : "#b71c1c"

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
        anchors.verticalCenter: parent.verticalCenter
        text: board.linkText
        color: "#ffffff"
        font.pixelSize: 18 * unit
    }
}
