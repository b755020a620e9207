// The daemon's settings record, its defaults, the settings file reader and the
// validation and log of the settings before the first report.
#include "settings.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "build_config.h"
#include "log.h"
#include "text.h"

settings_record settings;
char settings_path[256];

void settings_set_defaults(void)
{
	memset(&settings, 0, sizeof settings);
	settings.interval = SETTINGS_MIN_INTERVAL;
	text_copy(settings.servername, sizeof settings.servername, MORVO_SERVER_URL);
	text_copy(settings.description, sizeof settings.description, "none");
	settings_path[0] = '\0';
	debug_level = 1;
}

void settings_apply(settings_keyword keyword, const char *value)
{
	switch (keyword) {
	case SETTINGS_GROUPID:
		settings.groupid = text_to_int(value);
		break;
	case SETTINGS_INTERVAL:
		settings.interval = settings_minutes_to_seconds(value);
		break;
	case SETTINGS_DEBUGMODE:
		debug_level = text_to_int(value);
		break;
	case SETTINGS_USERNAME:
		text_copy(settings.username, sizeof settings.username, value);
		break;
	case SETTINGS_PASSNAME:
		text_copy(settings.password, sizeof settings.password, value);
		break;
	case SETTINGS_SERVERNAME:
		text_copy(settings.servername, sizeof settings.servername, value);
		break;
	case SETTINGS_DESCRIPTION:
		text_copy(settings.description, sizeof settings.description, value);
		settings_clean_description(settings.description);
		break;
	case SETTINGS_MORVO_ON:
	case SETTINGS_NONE:
		break;
	}
}

// The settings file as it is read: a small buffer over a descriptor, so the
// reader needs no stream and no heap.
struct settings_file {
	int fd;
	long total; // bytes read so far, at most SETTINGS_FILE_MAX
	int len, pos;
	char buf[256];
};

// Opens path for reading only when it is a regular file: a directory would
// read as empty and a device or a pipe might never end or never answer.
// O_NONBLOCK keeps the open itself from waiting for a pipe's writer.
static int settings_open(const char *path)
{
	int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
	if (fd < 0)
		return -1;
	struct stat st;
	if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
		close(fd);
		return -1;
	}
	return fd;
}

// Reads the next line as fgets does: up to a line feed, which is kept, or
// size - 1 characters, whichever comes first. Returns 0 at the end of the
// file or of the first SETTINGS_FILE_MAX bytes.
static int settings_read_line(settings_file *file, char *line, size_t size)
{
	size_t n = 0;
	while (n + 1 < size) {
		if (file->pos == file->len) {
			long room = SETTINGS_FILE_MAX - file->total;
			if (room <= 0)
				break;
			size_t want =
				room < (long)sizeof file->buf ? (size_t)room : sizeof file->buf;
			ssize_t got = read(file->fd, file->buf, want);
			if (got < 0 && errno == EINTR)
				continue;
			if (got <= 0)
				break;
			file->len = (int)got;
			file->pos = 0;
			file->total += got;
		}
		char c = file->buf[file->pos++];
		line[n++] = c;
		if (c == '\n')
			break;
	}
	line[n] = '\0';
	return n > 0;
}

int read_conf_file(const char *path)
{
	settings_file file;
	file.fd = settings_open(path);
	if (file.fd < 0) {
		debug_log("[morvo] ERROR open File=%s", path);
		return 0;
	}
	file.total = 0;
	file.len = file.pos = 0;

	int result = 1;
	char line[SETTINGS_LINE_SIZE];
	while (settings_read_line(&file, line, sizeof line)) {
		char *value = nullptr;
		settings_keyword keyword = settings_split_line(line, &value);
		if (keyword == SETTINGS_MORVO_ON) {
			// The box's menu switches the daemon off this way without
			// removing it from the start scripts.
			if (value[0] == '0') {
				debug_log("[morvo] stopped from %s", path);
				result = 0;
				break;
			}
			continue;
		}
		settings_apply(keyword, value);
	}
	close(file.fd);
	return result;
}

int settings_validate(void)
{
	int valid = 1;
	if (settings.interval == 0) {
		debug_log("[morvo] ERROR Interval not found");
		valid = 0;
	}
	if (settings.username[0] == '\0') {
		debug_log("[morvo] ERROR Username not found");
		valid = 0;
	}
	if (settings.password[0] == '\0') {
		debug_log("[morvo] ERROR Password not found");
		valid = 0;
	}
	if (settings.groupid == 0) {
		debug_log("[morvo] ERROR GroupID not found");
		valid = 0;
	}
	if (settings.servername[0] == '\0') {
		debug_log("[morvo] ERROR Uptime Server not found");
		valid = 0;
	}
	return valid;
}

void settings_log(void)
{
	debug_log("[morvo] Username='%s'", settings.username);
	debug_log("[morvo] Password='%s'", settings.password);
	debug_log("[morvo] GroupID=%d", settings.groupid);
	debug_log("[morvo] Uptime Server='%s'", settings.servername);
	debug_log("[morvo] Interval=%dsec", settings.interval);
	if (settings.description[0] != '\0')
		debug_log("[morvo] Description='%s'", settings.description);
}
