// The error screen: the header on top (the link to the printer, how many stand, the way to the
// history), the standing faults (those waiting for an answer first, newest first) and, apart on
// the right, the maintenance reminders; a quiet screen when nothing stands, a waiting one until
// the printer answers.
// Data and decisions come from C++ (`board`, `history`); this file only lays out and binds.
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

    // The history, read afresh: from its button, or --show.
    function showHistory() {
        history.refresh();
        historyView.visible = true;
    }

    // For --show: the card at row of the faults or the reminders, whole and in view.
    function showCard(reminder, row) {
        return (reminder ? reminderColumn : faults).expand(row);
    }

    Header {
        id: header
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        unit: window.unit
        onHistoryRequested: window.showHistory()
    }

    RowLayout {
        anchors.top: header.bottom
        anchors.bottom: parent.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.margins: 8 * unit
        spacing: 8 * unit
        visible: !board.quiet

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            ErrorColumn {
                id: faults
                objectName: "faultColumn"
                listName: "faultList"
                anchors.fill: parent
                unit: window.unit
                reminder: false
                model: board.faults
            }

            Label {
                objectName: "noFaults"
                anchors.centerIn: parent
                visible: faults.list.count === 0
                text: "No faults: the printer can print"
                font.pixelSize: 22 * unit
                color: "#546e7a"
            }
        }

        ColumnLayout {
            objectName: "reminderArea"
            Layout.fillWidth: false
            // Narrower once the faults are crowded: they stop the printer, the reminders do not.
            Layout.preferredWidth: (faults.crowded ? 240 : 300) * unit
            Layout.fillHeight: true
            visible: board.reminders.count > 0
            spacing: 8 * unit

            Label {
                text: "Maintenance due"
                font.pixelSize: 20 * unit
                font.bold: true
                color: "#8d6e00"
            }

            ErrorColumn {
                id: reminderColumn
                objectName: "reminderColumn"
                listName: "reminderList"
                Layout.fillWidth: true
                Layout.fillHeight: true
                unit: window.unit
                reminder: true
                squeezed: faults.crowded
                model: board.reminders
            }
        }
    }

    Column {
        objectName: "noErrors"
        anchors.centerIn: parent
        visible: board.quiet && !board.waiting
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

    // Until the printer has answered no error is known, and none is made up.
    Column {
        objectName: "waitingForPrinter"
        anchors.centerIn: parent
        visible: board.waiting
        spacing: 12 * unit

        Label {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Waiting for the printer"
            font.pixelSize: 40 * unit
            color: "#37474f"
        }
        Label {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Its errors show here once it answers."
            font.pixelSize: 22 * unit
            color: "#607d8b"
        }
    }

    HistoryView {
        id: historyView
        anchors.top: header.bottom
        anchors.bottom: parent.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        unit: window.unit
        visible: false
        onCloseRequested: visible = false
    }
}
