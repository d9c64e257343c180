#pragma once

// The host's link to its printer server, as every output tells it: not tried yet (at start);
// up; lost and being brought back; or not reached, at start or after a few attempts since the
// loss (it is still tried in the background).
enum class PrinterLink { Connecting, Connected, Reconnecting, Unreachable };

// "connecting", "connected", "reconnecting", "unreachable": what the panel, the broker, the
// metrics and systemd's status say.
const char* LinkWord(PrinterLink link);
