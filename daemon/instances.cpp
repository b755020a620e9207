// Counts the running copies of the daemon by the command names in /proc, so a
// second start from an init script cannot double the reports.
#include "instances.h"

#include <ctype.h>
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#define INSTANCES_CMDLINE_READ 1023 /* bytes read of each command line */

// 1 when the process's first argument contains "morvo".
static int instances_is_daemon(const char *pid)
{
	char path[300];
	snprintf(path, sizeof path, "/proc/%s/cmdline", pid);
	int fd = open(path, O_RDONLY | O_CLOEXEC);
	if (fd < 0)
		return 0;
	char cmdline[INSTANCES_CMDLINE_READ + 1];
	ssize_t n = read(fd, cmdline, INSTANCES_CMDLINE_READ);
	close(fd);
	if (n <= 0)
		return 0;  // kernel threads have an empty command line
	cmdline[n] = '\0'; // the first argument ends at its NUL or here
	return strstr(cmdline, "morvo") != nullptr;
}

int count_instances(void)
{
	DIR *proc = opendir("/proc");
	if (proc == nullptr)
		return 0;
	int count = 0;
	struct dirent *entry;
	while ((entry = readdir(proc)) != nullptr) {
		if (isdigit((unsigned char)entry->d_name[0]) && instances_is_daemon(entry->d_name))
			count++;
	}
	closedir(proc);
	return count;
}
