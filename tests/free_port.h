#pragma once

// A TCP port on the loopback address that nothing listened on a moment ago, for a server a test
// starts; 0 when none could be had.
int FreePort();
// The same for a UDP server.
int FreeUdpPort();
