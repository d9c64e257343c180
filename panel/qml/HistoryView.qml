// The recent occurrences from the alarm journal, newest first: when each error was raised, how
// long until its first answer and until it cleared, and who answered from where. Read again
// each time it opens.
import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

Rectangle {
    id: view
    property real unit: 1
    signal closeRequested()

    objectName: "historyView"
    color: "#eceff1"

    // Swallows what is not for the view's own items, so that nothing under it is pressed.
    MouseArea {
        anchors.fill: parent
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 8 * unit
        spacing: 8 * unit

        RowLayout {
            Layout.fillWidth: true
            spacing: 12 * unit

            Label {
                text: "Recent errors"
                font.pixelSize: 24 * unit
                font.bold: true
                color: "#37474f"
            }
            Label {
                objectName: "historyProblem"
                Layout.fillWidth: true
                text: history.problem
                elide: Text.ElideRight
                font.pixelSize: 15 * unit
                color: "#b71c1c"
            }
            Button {
                objectName: "closeHistory"
                implicitHeight: 48 * unit
                implicitWidth: Math.max(120 * unit, contentItem.implicitWidth + 24 * unit)
                font.pixelSize: 18 * unit
                text: "Close"
                onClicked: view.closeRequested()
            }
        }

        ListView {
            id: rows
            objectName: "historyList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            spacing: 6 * unit
            boundsBehavior: Flickable.StopAtBounds
            model: history
            ScrollBar.vertical: ScrollBar {
                width: 10 * view.unit
                policy: rows.contentHeight > rows.height ? ScrollBar.AlwaysOn : ScrollBar.AsNeeded
            }
            delegate: Rectangle {
                objectName: "occurrence_" + model.occurrence
                width: rows.width - 14 * view.unit
                height: lines.implicitHeight + 16 * view.unit
                radius: 4 * view.unit
                color: "#ffffff"

                GridLayout {
                    id: lines
                    anchors.fill: parent
                    anchors.margins: 8 * view.unit
                    columns: 2
                    columnSpacing: 12 * view.unit
                    rowSpacing: 2 * view.unit

                    Label {
                        objectName: "title"
                        Layout.fillWidth: true
                        text: model.title
                        elide: Text.ElideRight
                        font.pixelSize: 18 * view.unit
                        font.bold: true
                        color: "#263238"
                    }
                    Label {
                        objectName: "raised"
                        Layout.preferredWidth: 230 * view.unit
                        text: model.raised
                        font.pixelSize: 16 * view.unit
                        color: "#37474f"
                    }
                    Label {
                        objectName: "answer"
                        Layout.fillWidth: true
                        text: model.answered.length > 0 ? model.answer + ", " + model.answered
                                                        : model.answer
                        elide: Text.ElideRight
                        font.pixelSize: 16 * view.unit
                        color: "#1565c0"
                    }
                    Label {
                        objectName: "cleared"
                        Layout.preferredWidth: 230 * view.unit
                        text: model.cleared
                        font.pixelSize: 16 * view.unit
                        color: "#37474f"
                    }
                }
            }

            Label {
                anchors.centerIn: parent
                visible: rows.count === 0 && history.problem.length === 0
                text: "Nothing in the journal yet"
                font.pixelSize: 20 * view.unit
                color: "#546e7a"
            }
        }
    }
}
