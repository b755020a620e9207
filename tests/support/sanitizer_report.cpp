// Finding a sanitizer's report in a program's error output.
#include "support/sanitizer_report.h"

#include <algorithm>

namespace kit {

std::string sanitizerReport(const std::string &text)
{
    // AddressSanitizer and LeakSanitizer name themselves in their first
    // line; UndefinedBehaviorSanitizer writes "FILE:LINE:COLUMN: runtime
    // error: ..." and names itself only in a summary, if at all.
    size_t at = std::min(text.find("Sanitizer"), text.find("runtime error"));
    if (at == std::string::npos)
        return std::string();
    size_t start = text.rfind('\n', at);
    start = start == std::string::npos ? 0 : start + 1;
    return text.substr(start, text.find('\n', at) - start);
}

}  // namespace kit
