// One standing error: its title, what happened, what to do, how it was answered, and a button per
// answer. An acknowledged one is quieter: grey, with who acknowledged it in place of buttons. A
// compact card (when more stand than fit) keeps the whole title and the first thing to do, two
// lines each at most, and the buttons, beside the texts where the card is wide enough; a tap on
// it asks to be shown whole.
import QtQuick 2.15
import QtQuick.Controls 2.15

Rectangle {
    id: card
    property real unit: 1
    property bool reminder: false
    property bool compact: false
    property bool expanded: false
    property bool acknowledged: false
    readonly property bool brief: compact && !expanded
    readonly property bool hasButtons: answers.length > 0
    // Brief, and wide enough for the buttons beside the texts.
    readonly property bool beside: brief && hasButtons && width >= 360 * unit
    property string guid
    property string title
    property string body
    property string remedy
    property string action
    property string answered
    property var answers: []
    signal tapped()

    // Lays the texts out now rather than before the next frame, so that the card has its new
    // height at once.
    function settle() {
        texts.forceLayout();
    }

    objectName: "error_" + card.guid
    height: content.height + 2 * content.margin
    radius: 6 * unit
    color: acknowledged ? "#f5f7f8" : reminder ? "#fff8e1" : "#ffffff"
    border.color: acknowledged ? "#b0bec5" : reminder ? "#ffb300" : "#e53935"
    border.width: (acknowledged ? 1 : 2) * unit

    MouseArea {
        objectName: "cardArea"
        anchors.fill: parent
        enabled: card.compact
        onClicked: card.tapped()
    }

    Item {
        id: content
        readonly property real margin: (card.brief ? 8 : 12) * card.unit
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: margin
        height: card.beside ? Math.max(texts.height, buttons.height)
                : texts.height + (card.hasButtons ? 8 * card.unit + buttons.height : 0)

        Column {
            id: texts
            anchors.left: parent.left
            width: card.beside ? parent.width - buttons.width - 10 * card.unit : parent.width
            y: card.beside ? (parent.height - height) / 2 : 0
            spacing: (card.brief ? 2 : 6) * card.unit

            Label {
                objectName: "title"
                width: parent.width
                text: card.title
                wrapMode: Text.WordWrap
                elide: card.brief ? Text.ElideRight : Text.ElideNone
                maximumLineCount: card.brief ? 2 : 100
                font.pixelSize: (card.reminder || card.brief ? 20 : 26) * card.unit
                font.bold: true
                color: card.acknowledged ? "#546e7a" : card.reminder ? "#8d6e00" : "#c62828"
            }
            Label {
                objectName: "body"
                width: parent.width
                text: card.body
                visible: !card.brief && text.length > 0
                wrapMode: Text.WordWrap
                font.pixelSize: (card.reminder ? 15 : 18) * card.unit
                color: "#263238"
            }
            Label {
                objectName: "remedy"
                width: parent.width
                text: card.brief ? card.action : card.remedy
                visible: text.length > 0
                wrapMode: Text.WordWrap
                elide: card.brief ? Text.ElideRight : Text.ElideNone
                maximumLineCount: card.brief ? 2 : 100
                font.pixelSize: (card.reminder || card.brief ? 15 : 18) * card.unit
                font.italic: true
                color: "#37474f"
            }
            Label {
                objectName: "answered"
                width: parent.width
                text: card.answered
                visible: text.length > 0
                wrapMode: card.brief ? Text.NoWrap : Text.WordWrap
                elide: card.brief ? Text.ElideRight : Text.ElideNone
                font.pixelSize: 15 * card.unit
                font.bold: card.acknowledged
                color: card.acknowledged ? "#37474f" : "#1565c0"
            }
        }

        AnswerButtons {
            id: buttons
            visible: card.hasButtons
            x: card.beside ? parent.width - width : 0
            y: card.beside ? (parent.height - height) / 2 : texts.height + 8 * card.unit
            unit: card.unit
            compact: card.brief
            guid: card.guid
            answers: card.answers
        }
    }
}
