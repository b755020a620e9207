// Reads the first piece of a server's reply: its status code and the first
// chunk line of its body. The server answers in chunked coding, so the body
// begins with a hexadecimal size line and then the server's message.
#include "reply.h"

#include <stdio.h>
#include <string.h>

#include "text.h"

void reply_parse(const char *reply, int received, reply_info *info)
{
	memset(info, 0, sizeof *info);
	info->result = received;

	int status = 0;
	if (sscanf(reply, "HTTP/1.%*d %03d", &status) == 1)
		info->result = status;

	const char *body = strstr(reply, "\r\n\r\n");
	if (body == nullptr)
		return;
	body += 4;
	if (strlen(body) >= REPLY_TEXT_SIZE) {
		info->body_too_long = 1;
		return;
	}

	unsigned size = 0;
	// The body is shorter than the text buffer, so the width only repeats that.
	sscanf(body, "%x\r\n%511[^\r]", &size, info->text);
	info->chunk_size = (int)size;
	// The text goes to the log and the system log: a line feed in it would
	// forge log lines, an escape sequence would drive the terminal.
	text_replace_controls(info->text, REPLY_CONTROL_STANDIN);
}
