#include "errors/printer_link.h"

const char* LinkWord(PrinterLink link) {
    switch (link) {
        case PrinterLink::Connecting:
            return "connecting";
        case PrinterLink::Connected:
            return "connected";
        case PrinterLink::Unresponsive:
            return "unresponsive";
        case PrinterLink::Reconnecting:
            return "reconnecting";
        case PrinterLink::Unreachable:
            break;
    }
    return "unreachable";
}
