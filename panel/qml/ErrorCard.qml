// One raised error: its title, what happened, what to do, and a button per answer.
import QtQuick 2.15
import QtQuick.Controls 2.15

Rectangle {
    id: card
    property real unit: 1
    property bool reminder: false
    property string guid
    property string title
    property string body
    property string remedy
    property var answers: []

    objectName: "error_" + card.guid
    height: content.height + 24 * unit
    radius: 6 * unit
    color: reminder ? "#fff8e1" : "#ffffff"
    border.color: reminder ? "#ffb300" : "#e53935"
    border.width: 2 * unit

    Column {
        id: content
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 12 * unit
        spacing: 6 * unit

        Label {
            objectName: "title"
            width: parent.width
            text: card.title
            wrapMode: Text.WordWrap
            font.pixelSize: (card.reminder ? 20 : 26) * unit
            font.bold: true
            color: card.reminder ? "#8d6e00" : "#c62828"
        }
        Label {
            objectName: "body"
            width: parent.width
            text: card.body
            visible: text.length > 0
            wrapMode: Text.WordWrap
            font.pixelSize: (card.reminder ? 15 : 18) * unit
            color: "#263238"
        }
        Label {
            objectName: "remedy"
            width: parent.width
            text: card.remedy
            visible: text.length > 0
            wrapMode: Text.WordWrap
            font.pixelSize: (card.reminder ? 15 : 18) * unit
            font.italic: true
            color: "#37474f"
        }
        AnswerButtons {
            unit: card.unit
            guid: card.guid
            answers: card.answers
        }
    }
}
