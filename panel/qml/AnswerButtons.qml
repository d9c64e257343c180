// A button per answer the error takes, a finger wide; pressing writes its word into the
// error's state property through the board.
import QtQuick 2.15
import QtQuick.Controls 2.15

Row {
    property real unit: 1
    property string guid
    property var answers: []

    spacing: 12 * unit

    Repeater {
        model: answers
        Button {
            objectName: "answer_" + modelData.word
            text: modelData.label
            implicitWidth: Math.max(140 * unit, contentItem.implicitWidth + 32 * unit)
            implicitHeight: 56 * unit
            font.pixelSize: 20 * unit
            onClicked: board.answer(guid, modelData.word)
        }
    }
}
