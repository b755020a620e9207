// Reads the first piece of a server's reply: its status code and the first
// chunk line of its body.
#pragma once

#define REPLY_TEXT_SIZE 512       /* bytes: a body this long or longer is not read */
#define REPLY_CONTROL_STANDIN '?' /* shown for each control character of the text */

struct reply_info {
	int result;                 // the status code, or the byte count without a status line
	int body_too_long;          // 1 when the body has REPLY_TEXT_SIZE or more characters
	int chunk_size;             // the first chunk's size as a signed number, 0 if none
	char text[REPLY_TEXT_SIZE]; // the first chunk line up to CR, controls replaced
};

// reply is the terminated text of the received bytes, received their count.
void reply_parse(const char *reply, int received, reply_info *info);
