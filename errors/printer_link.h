#pragma once

// The host's link to its printer server, as every output tells it: not tried yet (at start);
// up; up but the printer does not answer (hung: a probe went unanswered, so what the outputs
// hold may be stale and nothing written reaches it); lost and being brought back; or not
// reached, at start or after a few attempts since the loss (it is still tried in the
// background).
enum class PrinterLink { Connecting, Connected, Unresponsive, Reconnecting, Unreachable };

// "connecting", "connected", "unresponsive", "reconnecting", "unreachable": what the panel, the
// broker, the metrics and systemd's status say.
const char* LinkWord(PrinterLink link);
