// Private networks: a test process, or the first process of a namespace the
// kit makes, sees only loopback and the interfaces it adds.
#pragma once

#include <functional>
#include <string>

namespace kit {

// Moves this process (which must not have started threads) into a new
// network namespace with loopback up; without root, into a new user
// namespace in which it is root as well. Returns an empty text on success,
// else why not (for GTEST_SKIP).
std::string enterPrivateNetwork();
// The same, with a veth called eth0 added as addVeth makes it: the hardware
// address eth0Mac and, unless eth0Ipv4 is empty, that IPv4 address.
std::string enterPrivateNetwork(const std::string &eth0Mac, const std::string &eth0Ipv4 = "");

// Runs work in a forked child that has entered a private network (so that
// this process, which may have threads, stays where it is) and returns the
// text work returned. When the network cannot be made, or work sets its why
// (its own setup failed), returns "" with *why saying why (for GTEST_SKIP).
// Throws std::runtime_error when the child cannot start or ends abnormally.
std::string inPrivateNetwork(const std::function<std::string(std::string *why)> &work, std::string *why);

// Brings loopback up in this network namespace. Empty text or why not.
std::string bringUpLoopback();

// Adds a veth pair whose end in this namespace is called name, with the given
// hardware address and, unless ipv4Cidr is empty, that IPv4 address
// ("10.77.0.1/24"), and brings it up. Empty text or why not.
std::string addVeth(const std::string &name, const std::string &mac, const std::string &ipv4Cidr);

}  // namespace kit
