// The error screen: the link to the printer on top, the raised faults (newest first) and, apart
// on the right, the maintenance reminders; a quiet screen when nothing is raised. Data and
// decisions come from C++ (`board`); this file only lays out and binds.
import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import QtQuick.Window 2.15

Window {
    id: window
    width: 800
    height: 480
    visible: true
    title: "vorel-panel"
    color: "#eceff1"

    // Sizes are given for the 800x480 design and grow with larger screens.
    readonly property real unit: Math.min(width / 800, height / 480)

    LinkBar {
        id: linkBar
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        unit: window.unit
    }

    RowLayout {
        anchors.top: linkBar.bottom
        anchors.bottom: parent.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.margins: 8 * unit
        spacing: 8 * unit
        visible: !board.quiet

        ListView {
            id: faultList
            objectName: "faultList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            spacing: 8 * unit
            model: board.faults
            delegate: ErrorCard {
                width: faultList.width
                unit: window.unit
                reminder: false
                guid: model.guid
                title: model.title
                body: model.body
                remedy: model.remedy
                answers: model.answers
            }

            Label {
                objectName: "noFaults"
                anchors.centerIn: parent
                visible: faultList.count === 0
                text: "No faults: the printer can print"
                font.pixelSize: 22 * unit
                color: "#546e7a"
            }
        }

        ColumnLayout {
            objectName: "reminderArea"
            Layout.fillWidth: false
            Layout.preferredWidth: 300 * unit
            Layout.fillHeight: true
            visible: board.reminders.count > 0
            spacing: 8 * unit

            Label {
                text: "Maintenance due"
                font.pixelSize: 20 * unit
                font.bold: true
                color: "#8d6e00"
            }

            ListView {
                id: reminderList
                objectName: "reminderList"
                Layout.fillWidth: true
                Layout.fillHeight: true
                clip: true
                spacing: 8 * unit
                model: board.reminders
                delegate: ErrorCard {
                    width: reminderList.width
                    unit: window.unit
                    reminder: true
                    guid: model.guid
                    title: model.title
                    body: model.body
                    remedy: model.remedy
                    answers: model.answers
                }
            }
        }
    }

    Column {
        objectName: "noErrors"
        anchors.centerIn: parent
        visible: board.quiet
        spacing: 12 * unit

        Label {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "No errors"
            font.pixelSize: 40 * unit
            color: "#37474f"
        }
        Label {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "The printer is ready."
            font.pixelSize: 22 * unit
            color: "#607d8b"
        }
    }
}
