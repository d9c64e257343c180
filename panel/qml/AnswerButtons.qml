// A button per answer the error takes, a finger wide; pressing writes its word into the
// error's state property through the board. Compact buttons are narrower and lower, never
// below a finger.
import QtQuick 2.15
import QtQuick.Controls 2.15

Row {
    property real unit: 1
    property bool compact: false
    property string guid
    property var answers: []

    spacing: (compact ? 8 : 12) * unit

    Repeater {
        model: answers
        Button {
            objectName: "answer_" + modelData.word
            text: modelData.label
            implicitWidth: Math.max((compact ? 80 : 140) * unit,
                                    contentItem.implicitWidth + (compact ? 20 : 32) * unit)
            implicitHeight: (compact ? 48 : 56) * unit
            font.pixelSize: (compact ? 17 : 20) * unit
            onClicked: board.answer(guid, modelData.word)
        }
    }
}
