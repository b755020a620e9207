// Captures what is written to file descriptor 1 in a temporary file.
#include "stdout_capture.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

StdoutCapture::StdoutCapture()
{
	// Output still buffered in stdio goes to the old target first.
	fflush(stdout);
	saved_ = dup(1);
	// An unnamed file that vanishes once it is closed.
	file_ = open("/tmp", O_TMPFILE | O_RDWR, 0600);
	if (file_ >= 0)
		dup2(file_, 1);
}

StdoutCapture::~StdoutCapture()
{
	// Flushing first puts buffered stdio output into the capture.
	fflush(stdout);
	if (saved_ >= 0) {
		dup2(saved_, 1);
		close(saved_);
	}
	if (file_ >= 0)
		close(file_);
}

std::string StdoutCapture::text()
{
	std::string out;
	char buf[4096];
	ssize_t n;
	off_t at = 0;
	// pread from offset 0 does not move the offset that descriptor 1 writes at; each call reads
	// everything again.
	while ((n = pread(file_, buf, sizeof buf, at)) > 0) {
		out.append(buf, (size_t)n);
		at += n;
	}
	return out;
}
