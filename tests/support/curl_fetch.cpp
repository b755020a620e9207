// curl with its reply's head and body written to scratch files.
#include "support/curl_fetch.h"

#include "support/child_process.h"
#include "support/file_text.h"
#include "support/scratch_dir.h"

#include <cctype>

namespace kit {

namespace {

std::string lowered(std::string text)
{
    for (char &c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

}  // namespace

// Matching "\r\n" plus the lowered name and ':' skips the status line and needs the whole field
// name. Lowering keeps the length, so offsets found in lowerHead index head.
std::string CurlFetch::header(const std::string &name) const
{
    const std::string lowerHead = lowered(head);
    const std::string field = "\r\n" + lowered(name) + ":";
    size_t at = lowerHead.find(field);
    if (at == std::string::npos)
        return "";
    // The value is taken from the original head with its case kept: from the first non-space
    // character up to the CRLF.
    size_t from = head.find_first_not_of(' ', at + field.size());
    return head.substr(from, head.find("\r\n", from) - from);
}

CurlFetch curlFetch(const std::string &url, const std::vector<std::string> &options)
{
    ScratchDir dir;
    const std::string headFile = dir.file("head");
    const std::string bodyFile = dir.file("body");
    ChildOptions curl;
    // -w writes the status code to standard output, -s hides progress, and -S still reports errors
    // on standard error.
    curl.argv = {"curl", "-s", "-S", "-D", headFile, "-o", bodyFile, "-w", "%{http_code}"};
    curl.argv.insert(curl.argv.end(), options.begin(), options.end());
    curl.argv.push_back(url);
    curl.unsetEnv = proxyVariables;
    CommandResult ran = runCommand(curl, 20000);
    CurlFetch fetched;
    fetched.error = ran.err;
    // When curl fails, status keeps its default and error holds curl's message.
    if (ran.status != 0)
        return fetched;
    fetched.status = std::stoi(ran.out);
    // After a redirect or a 100 the file holds every head: the last one counts.
    std::string heads = readFile(headFile);
    // The search starts no later than four bytes from the end. After a "100 Continue" head and a
    // "200" head, it finds the "HTTP/" of the 200.
    size_t last = heads.rfind("HTTP/", heads.size() > 4 ? heads.size() - 4 : 0);
    fetched.head = last == std::string::npos ? heads : heads.substr(last);
    fetched.body = readFile(bodyFile);
    return fetched;
}

}  // namespace kit
