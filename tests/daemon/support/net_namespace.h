// Private network namespaces for tests: the daemon and the listeners it talks
// to see only the interfaces a test creates.
#pragma once

#include <string>

// Moves this process into a new network namespace with loopback up. Returns
// an empty text on success, else why it is not possible (for GTEST_SKIP).
std::string enter_private_network();

// Adds a veth pair whose end in this namespace is called name, with the given
// hardware address and, unless ipv4_cidr is empty, that IPv4 address, and
// brings it up. Returns an empty text on success, else the reason.
std::string add_veth(const std::string &name, const std::string &mac, const std::string &ipv4_cidr);
