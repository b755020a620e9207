// The MAC address that names this box to the statistics server.
#pragma once

// Fills settings.mac with the first non-zero hardware address of an interface
// with an IPv4 address, else with eth0's. Returns 1 when found, 0 when not.
int get_mac_address(void);
