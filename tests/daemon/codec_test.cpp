// Known-answer tables for the daemon's byte-level code: CRC-32, Base64 and
// the text helpers.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

#include "base64.h"
#include "crc32.h"
#include "report.h"
#include "support/output_capture.h"
#include "text.h"

namespace {

struct Crc32Case {
	const char *input;
	uint32_t crc;
};

TEST(Crc32, KnownAnswers)
{
	const Crc32Case cases[] = {
		{"", 0x00000000u},
		{"a", 0xE8B7BE43u},
		{"123456789", 0xCBF43926u}, // the check value of CRC-32/ISO-HDLC
		{"The quick brown fox jumps over the lazy dog", 0x414FA339u},
		{"bobsecret12345", 0xCE9DFE61u},
	};
	for (const Crc32Case &c : cases)
		EXPECT_EQ(crc32_compute(c.input, strlen(c.input)), c.crc) << c.input;
}

TEST(Crc32, ReadsEveryByteValue)
{
	unsigned char all[256];
	for (int i = 0; i < 256; i++)
		all[i] = (unsigned char)i;
	EXPECT_EQ(crc32_compute(all, sizeof all), 0x29058C73u);
}

struct Base64Case {
	const char *input;
	const char *encoded;
};

TEST(Base64, Rfc4648VectorsAndPadding)
{
	const Base64Case cases[] = {
		{"", ""},
		{"f", "Zg=="},
		{"fo", "Zm8="},
		{"foo", "Zm9v"},
		{"foob", "Zm9vYg=="},
		{"fooba", "Zm9vYmE="},
		{"foobar", "Zm9vYmFy"},
		{"\xff\xfe", "//4="},     // the last two letters of the alphabet
		{"\xfb\xff\xbf", "+/+/"}, // are not escaped for use in a URL
		{"a&b=c", "YSZiPWM="},
	};
	for (const Base64Case &c : cases) {
		char out[64];
		EXPECT_EQ(base64_encode(c.input, out, sizeof out), 1) << c.input;
		EXPECT_STREQ(out, c.encoded) << c.input;
	}
}

TEST(Base64, StopsBeforeTheBufferEnds)
{
	// 381 bytes are 127 groups, 508 characters: they fit with the terminator.
	// One byte more needs a 128th group, which would not.
	char out[REPORT_ENCODED_SIZE + 8];
	memset(out, '#', sizeof out);
	std::string fits(381, 'x');
	EXPECT_EQ(base64_encode(fits.c_str(), out, REPORT_ENCODED_SIZE), 1);
	EXPECT_EQ(strlen(out), 508u);

	memset(out, '#', sizeof out);
	std::string too_long(382, 'x');
	EXPECT_EQ(base64_encode(too_long.c_str(), out, REPORT_ENCODED_SIZE), 0);
	EXPECT_EQ(strlen(out), 508u);
	for (size_t i = REPORT_ENCODED_SIZE; i < sizeof out; i++)
		EXPECT_EQ(out[i], '#') << "written past the buffer at " << i;
}

TEST(Base64, ReportsOverflowInTheLog)
{
	std::string too_long(400, 'q');
	char encoded[REPORT_ENCODED_SIZE];
	kit::StdoutCapture capture;
	encode_base64(too_long.c_str(), encoded);
	EXPECT_EQ(capture.text(), "[morvo] ERROR buffer overflow\n");
	EXPECT_EQ(strlen(encoded), 508u);
}

struct IntCase {
	const char *text;
	int value;
};

TEST(Text, ToIntReadsALeadingDecimalNumber)
{
	const IntCase cases[] = {
		{"42", 42},
		{"  42", 42},
		{"\t-7x", -7},
		{"+5", 5},
		{"12abc", 12},
		{"abc", 0},
		{"", 0},
		{"- 5", 0},
		{"0x10", 0},
		{" 0", 0},
		{"2147483647", INT_MAX},
		{"99999999999", INT_MAX},
		{"-99999999999", INT_MIN},
	};
	for (const IntCase &c : cases)
		EXPECT_EQ(text_to_int(c.text), c.value) << '"' << c.text << '"';
}

TEST(Text, CopyCutsToCapacityAndTerminates)
{
	char field[30];
	memset(field, '#', sizeof field);
	text_copy(field, sizeof field, std::string(40, 'u').c_str());
	EXPECT_EQ(std::string(field), std::string(29, 'u'));
	text_copy(field, sizeof field, "ab");
	EXPECT_STREQ(field, "ab"); // a new value replaces the whole old one
}

TEST(Text, ToUpperChangesLettersOnly)
{
	char mac[] = "001a2b3c4d5e";
	text_to_upper(mac);
	EXPECT_STREQ(mac, "001A2B3C4D5E");
}

} // namespace
