// CRC-32 of IEEE 802.3 (CRC-32/ISO-HDLC), one byte at a time through a 256-entry table.
#include "crc32.h"

namespace {

struct crc32_table {
	uint32_t entry[256];
};

// Built by the compiler, so the daemon has no start-up work and no writable table.
constexpr crc32_table crc32_make_table()
{
	crc32_table table{};
	for (uint32_t n = 0; n < 256; n++) {
		uint32_t c = n;
		for (int bit = 0; bit < 8; bit++)
			c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
		table.entry[n] = c;
	}
	return table;
}

constexpr crc32_table crc32_lookup = crc32_make_table();

} // namespace

uint32_t crc32_compute(const void *data, size_t len)
{
	const unsigned char *byte = static_cast<const unsigned char *>(data);
	uint32_t crc = 0xFFFFFFFFu;
	for (size_t i = 0; i < len; i++)
		crc = crc32_lookup.entry[(crc ^ byte[i]) & 0xFF] ^ (crc >> 8);
	return crc ^ 0xFFFFFFFFu;
}
