// A button per answer the error takes, a finger wide; pressing writes its word into the
// error's state property through the board. Compact buttons are narrower and lower, never
// below a finger. While the session takes no answers (the printer is not connected) the buttons
// are grey, and the reason stands under them.
import QtQuick 2.15
import QtQuick.Controls 2.15

Column {
    id: buttons
    property real unit: 1
    property bool compact: false
    property string guid
    property var answers: []

    spacing: 4 * unit

    Row {
        id: row
        spacing: (buttons.compact ? 8 : 12) * buttons.unit

        Repeater {
            model: buttons.answers
            Button {
                objectName: "answer_" + modelData.word
                text: modelData.label
                enabled: board.answering
                implicitWidth: Math.max((buttons.compact ? 80 : 140) * buttons.unit,
                                        contentItem.implicitWidth
                                        + (buttons.compact ? 20 : 32) * buttons.unit)
                implicitHeight: (buttons.compact ? 48 : 56) * buttons.unit
                font.pixelSize: (buttons.compact ? 17 : 20) * buttons.unit
                onClicked: board.answer(buttons.guid, modelData.word)
            }
        }
    }

    Label {
        objectName: "answersRefused"
        width: row.width
        visible: !board.answering
        text: board.refusalText
        wrapMode: Text.WordWrap
        font.pixelSize: 14 * buttons.unit
        color: "#b71c1c"
    }
}
