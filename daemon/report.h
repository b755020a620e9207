// One report: the system identity, the uptime, the check key, the query and
// its Base64 text.
#pragma once

#define REPORT_PATH "data/morvo_in.pl?"
// The longest query the settings allow has 303 characters (313 with a 20-digit
// uptime); the buffer holds it whole, with room to spare.
#define REPORT_QUERY_SIZE 384   /* bytes */
#define REPORT_ENCODED_SIZE 512 /* bytes */

struct report_system {
	char name[65];    // operating system name, as uname gives it
	char release[65]; // its release
};

extern report_system report_identity;

// Takes the system name and release once, at start-up.
void report_take_identity(void);

// Whole seconds since the system started.
long report_read_uptime(void);

// Fills settings.key with the CRC-32 of user name, password and uptime as
// eight upper-case hexadecimal digits.
void make_key(const char *username, const char *password, long uptime);

// Clears query (REPORT_QUERY_SIZE bytes) and composes the report's fields
// into it, unescaped.
void report_compose_query(char *query, long uptime);

// Encodes the query into encoded (REPORT_ENCODED_SIZE bytes); logs when it
// would not fit and sends what fitted.
void encode_base64(const char *query, char *encoded);
