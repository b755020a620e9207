// Reading and writing whole files.
#include "support/file_text.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <unistd.h>

namespace kit {

std::string readFile(const std::string &path)
{
    // Binary mode returns the bytes unchanged; a file that cannot be opened gives an empty range,
    // hence "".
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeFile(const std::string &path, const std::string &text)
{
    // The pid suffix keeps two processes writing the same path from sharing one temporary; rename
    // then swaps the whole new file in at once.
    std::string temporary = path + ".new" + std::to_string(getpid());
    {
        std::ofstream out(temporary, std::ios::binary);
        out << text;
        if (!out.flush())
            throw std::runtime_error("cannot write " + temporary);
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0)
        throw std::runtime_error("cannot write " + path);
}

int linesStartingWith(const std::string &text, const std::string &word)
{
    int count = 0;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
        if (line.compare(0, word.size() + 1, word + " ") == 0)
            ++count;
    return count;
}

}  // namespace kit
