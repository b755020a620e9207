// The MAC address that names this box to the statistics server: the first
// interface with an IPv4 address and a non-zero hardware address, else eth0.
#include "mac.h"

#include <net/if.h>
#include <netinet/in.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include "log.h"
#include "settings.h"
#include "text.h"

#define MAC_MAX_INTERFACES 30 /* interface records asked for at once */
#define MAC_FALLBACK_INTERFACE "eth0"

static void mac_format(const struct ifreq *request)
{
	const unsigned char *hw =
		reinterpret_cast<const unsigned char *>(request->ifr_hwaddr.sa_data);
	snprintf(settings.mac, sizeof settings.mac, "%02x%02x%02x%02x%02x%02x", hw[0], hw[1], hw[2],
		 hw[3], hw[4], hw[5]);
}

int get_mac_address(void)
{
	int sock = socket(AF_INET, SOCK_DGRAM, 0);
	if (sock < 0) {
		perror("socket");
		return 0;
	}

	int found = 0;
	char chosen[IFNAMSIZ] = "";
	struct ifconf list;
	list.ifc_len = MAC_MAX_INTERFACES * (int)sizeof(struct ifreq);
	list.ifc_buf = static_cast<char *>(malloc((size_t)list.ifc_len));
	if (list.ifc_buf == nullptr) {
		perror("malloc");
		goto out;
	}
	if (ioctl(sock, SIOCGIFCONF, &list) < 0) {
		perror("SIOCGIFCONF");
		goto out;
	}

	for (struct ifreq *it = list.ifc_req, *end = it + list.ifc_len / (int)sizeof(struct ifreq);
	     it < end; it++) {
		if (ioctl(sock, SIOCGIFHWADDR, it) < 0) {
			perror("SIOCGIFHWADDR");
			continue;
		}
		mac_format(it);
		if (strcmp(settings.mac, "000000000000") != 0) {
			text_copy(chosen, sizeof chosen, it->ifr_name);
			found = 1;
			break;
		}
	}

	if (!found) {
		// Loopback has an all-zero address and an eth0 without IPv4 is not
		// listed; ask for eth0 by name and take what it has.
		struct ifreq eth0;
		memset(&eth0, 0, sizeof eth0);
		text_copy(eth0.ifr_name, sizeof eth0.ifr_name, MAC_FALLBACK_INTERFACE);
		if (ioctl(sock, SIOCGIFHWADDR, &eth0) < 0) {
			perror("SIOCGIFHWADDR");
			goto out;
		}
		mac_format(&eth0);
		text_copy(chosen, sizeof chosen, MAC_FALLBACK_INTERFACE);
		found = 1;
	}

out:
	free(list.ifc_buf);
	close(sock);
	if (!found) {
		settings.mac[0] = '\0';
		return 0;
	}
	text_to_upper(settings.mac);
	debug_log("[morvo] MAC=%s by Interface=%s", settings.mac, chosen);
	return 1;
}
