// morvo, the uptime report daemon: start-up, then one report at once and one
// after every interval, for the life of the box.
#include <malloc.h>

#include "build_config.h"
#include "http.h"
#include "instances.h"
#include "log.h"
#include "mac.h"
#include "report.h"
#include "report_wait.h"
#include "settings.h"
#include "text.h"
#include "usage.h"
#include "version.h"

// 200 and the redirections 300 to 303 mean the server took the report.
static int main_report_accepted(int result)
{
	return result == 200 || (result >= 300 && result <= 303);
}

// One report: the uptime, the check key, the query and its Base64 text, sent
// and its result logged.
static void main_send_report(void)
{
	long uptime = report_read_uptime();
	make_key(settings.username, settings.password, uptime);
	char query[REPORT_QUERY_SIZE];
	report_compose_query(query, uptime);
	char encoded[REPORT_ENCODED_SIZE];
	encode_base64(query, encoded);
	int result = send_request(REPORT_PATH, encoded);
	if (main_report_accepted(result))
		debug_log("[morvo] next Update in %d min", settings.interval / 60);
	else
		debug_log("[morvo] Transfer not successful code=%d", result);
	// The resolver reads its files through heap buffers and frees them:
	// give those pages back rather than keep them for the whole period.
	malloc_trim(0);
}

static void main_report_cycle(void)
{
	int countdown = 0; // seconds until the next report
	for (;;) {
		if (countdown <= 0) {
			countdown = settings.interval;
			main_send_report();
		}
		// The period after a report in one sleep: the box wakes once per
		// report, not once a second. The report's own time adds to it.
		report_wait((unsigned int)countdown);
		countdown = 0;
	}
}

int main(int argc, char **argv)
{
	debug_log("[morvo] %s started...", MORVO_VERSION);
	if (count_instances() > 1) {
		debug_log("[morvo] only one instance");
		return -1;
	}

	settings_set_defaults();
	if (argc == 1)
		text_copy(settings_path, sizeof settings_path, SETTINGS_DEFAULT_PATH);
	if (!settings_read_options(argc, argv)) {
		print_usage();
		return 0;
	}
	if (!get_mac_address()) {
		debug_log("[morvo] ERROR MAC not found");
		return 0;
	}
	if (settings_path[0] != '\0' && !read_conf_file(settings_path))
		return 0;
	if (!settings_validate()) {
		print_usage();
		return -1;
	}
	if (settings.interval < SETTINGS_MIN_INTERVAL)
		settings.interval = SETTINGS_MIN_INTERVAL;
	settings_log();

	report_take_identity();
	http_setup_proxy();
	// A server URL that does not parse leaves no server host; the reports
	// then go to the built-in fallback host.
	parse_url(settings.servername);
	main_report_cycle();
	return 0;
}
