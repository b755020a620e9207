// A fuzz input as a line reader's buffer holds it after fgets: cut to the
// buffer's size less one and terminated; a NUL byte ends the text early.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

template <size_t size>
void fillLineBuffer(char (&line)[size], const uint8_t *data, size_t dataSize)
{
    size_t length = std::min(dataSize, size - 1);
    std::memcpy(line, data, length);
    line[length] = '\0';
}
