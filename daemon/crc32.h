// CRC-32 of IEEE 802.3 (CRC-32/ISO-HDLC), the checksum of the report's check key.
#pragma once

#include <stddef.h>
#include <stdint.h>

// Reflected polynomial 0xEDB88320, initial value 0xFFFFFFFF, final complement.
uint32_t crc32_compute(const void *data, size_t len);
