// One report: the system identity, the uptime, the check key, the query and
// its Base64 text.
#include "report.h"

#include <stdio.h>
#include <string.h>
#include <sys/sysinfo.h>
#include <sys/utsname.h>

#include "base64.h"
#include "crc32.h"
#include "log.h"
#include "settings.h"
#include "text.h"

#define REPORT_KEY_TEXT_SIZE 255 /* bytes of the text the key is computed over */

report_system report_identity;

void report_take_identity(void)
{
	struct utsname uts;
	if (uname(&uts) != 0)
		return; // an empty identity still makes a report the server can count
	text_copy(report_identity.name, sizeof report_identity.name, uts.sysname);
	text_copy(report_identity.release, sizeof report_identity.release, uts.release);
}

long report_read_uptime(void)
{
	struct sysinfo info;
	if (sysinfo(&info) != 0)
		return 0;
	return info.uptime;
}

void make_key(const char *username, const char *password, long uptime)
{
	char text[REPORT_KEY_TEXT_SIZE];
	int len = snprintf(text, sizeof text, "%s%s%ld", username, password, uptime);
	if (len < 0)
		len = 0;
	if (len > (int)sizeof text - 1)
		len = (int)sizeof text - 1;
	snprintf(settings.key, sizeof settings.key, "%08X",
		 (unsigned)crc32_compute(text, (size_t)len));
}

void report_compose_query(char *query, long uptime)
{
	memset(query, 0, REPORT_QUERY_SIZE);
	snprintf(query, REPORT_QUERY_SIZE,
		 "mac=%s&user=%s&pass=%s&group=%d&uptime=%ld&sys=%s-%s&des=%s&key=%s", settings.mac,
		 settings.username, settings.password, settings.groupid, uptime,
		 report_identity.name, report_identity.release, settings.description, settings.key);
}

void encode_base64(const char *query, char *encoded)
{
	if (!base64_encode(query, encoded, REPORT_ENCODED_SIZE))
		debug_log("[morvo] ERROR buffer overflow");
}
