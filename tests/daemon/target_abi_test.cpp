// What the daemon assumes of the machine it runs on: the width of long, the
// size of the interface records and the layout of sysinfo. Run here and on
// the box's PowerPC (32-bit, big-endian) under qemu by scripts/test-ppc.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <net/if.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "mac.h"
#include "report.h"
#include "settings.h"
#include "support/child_process.h"
#include "support/net_namespace.h"
#include "text.h"

namespace {

#define LAN_MAC "02:00:00:00:0a:1e"

// Runs the MAC lookup in a child process, in a new network namespace whose
// interface list holds `loopback_records` records of loopback (all-zero
// hardware address), then one of a veth "lan" with LAN_MAC; eth0 has no IPv4
// address and is only the fallback. Returns the MAC found or "none"; *why
// says why the namespace could not be made.
std::string mac_after_loopback_records(int loopback_records, std::string *why)
{
	return kit::inPrivateNetwork(
		[loopback_records](std::string *cannot) -> std::string {
			// Loopback comes up with 127.0.0.1; each further address is one more record.
			for (int i = 2; cannot->empty() && i <= loopback_records; i++)
				if (kit::runCommand(
					    {"ip", "addr", "add", "127.0.0." + std::to_string(i) + "/8", "dev", "lo"})
					    .status != 0)
					*cannot = "ip addr add on lo failed";
			if (cannot->empty())
				*cannot = kit::addVeth("lan", LAN_MAC, "10.79.0.1/24");
			if (cannot->empty())
				*cannot = kit::addVeth("eth0", "00:1a:2b:3c:4d:5e", "");
			if (!cannot->empty())
				return "";
			int quiet = open("/dev/null", O_WRONLY);
			dup2(quiet, 1); // the lookup logs its choice
			return get_mac_address() ? settings.mac : "none";
		},
		why);
}

TEST(TargetAbi, InterfaceListHoldsThirtyRecords)
{
	// On the box (32-bit) an interface record has 32 bytes: 30 fill 960 bytes.
	if (sizeof(long) == 4) {
		EXPECT_EQ(30 * sizeof(struct ifreq), 960u);
	}

	// The 30th record is still looked at, the 31st is not: eth0 answers then.
	struct Case {
		int loopback_records;
		const char *mac;
	} cases[] = {{29, "020000000A1E"}, {30, "001A2B3C4D5E"}};
	for (const Case &c : cases) {
		std::string why;
		std::string mac = mac_after_loopback_records(c.loopback_records, &why);
		if (!why.empty())
			GTEST_SKIP() << why;
		EXPECT_EQ(mac, c.mac) << c.loopback_records << " loopback records before lan";
	}
}

TEST(TargetAbi, UptimeIsALongInTheQueryAndTheKey)
{
	settings_set_defaults();
	text_copy(settings.username, sizeof settings.username, "bob");
	text_copy(settings.password, sizeof settings.password, "secret");
	text_copy(settings.mac, sizeof settings.mac, "001A2B3C4D5E");
	text_copy(report_identity.name, sizeof report_identity.name, "Linux");
	text_copy(report_identity.release, sizeof report_identity.release, "2.6.9");
	settings.groupid = 1;
	// The largest uptime a 32-bit long holds: 68 years.
	const long uptime = 2147483647L;
	make_key(settings.username, settings.password, uptime);
	EXPECT_STREQ(settings.key, "D60E3522"); // CRC-32 of "bobsecret2147483647"
	char query[REPORT_QUERY_SIZE];
	report_compose_query(query, uptime);
	EXPECT_STREQ(query,
		     "mac=001A2B3C4D5E&user=bob&pass=secret&group=1&uptime=2147483647"
		     "&sys=Linux-2.6.9&des=none&key=D60E3522");
}

TEST(TargetAbi, UptimeAgreesWithProc)
{
	// sysinfo's record is laid out in longs; a wrong layout gives nonsense here.
	double proc_uptime = -1;
	std::ifstream("/proc/uptime") >> proc_uptime;
	ASSERT_GE(proc_uptime, 0);
	long uptime = report_read_uptime();
	EXPECT_GE(uptime, (long)proc_uptime - 2);
	EXPECT_LE(uptime, (long)proc_uptime + 2);
}

} // namespace
