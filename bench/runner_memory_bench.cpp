// Peak memory of veltari-runner while the viewer takes its start-up answer:
// what a server could send (a long ranking; documents under the body limit
// built to cost the parser most: one element with a quarter of a million
// attributes, new attribute or element names, tiny elements, deep nesting;
// 20 MiB of empty elements with and without a length) beside the anchor, the
// ranking the box asks for every day.
// Runs as root (namespaces lay the settings file over /etc/morvo.conf).
// usage: runner_memory_bench [RUNNER PLUGIN]  (another build's, to compare)
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>

#include "statistics_document_text.h"
#include "support/child_process.h"
#include "support/file_text.h"
#include "support/http_response.h"
#include "support/loopback_http_server.h"
#include "support/proc_info.h"
#include "support/runner_screens.h"
#include "support/scratch_dir.h"
#include "support/viewer_command.h"

namespace {

constexpr size_t kEmptyElementBytes = 20u << 20;
constexpr size_t kRepeatedElements = 1024;  // "<e/>" per repeated piece of a streamed body

kit::HttpReply document(const std::string &body) {
  return kit::HttpReply(kit::httpResponse("HTTP/1.1 200 OK", body, {{"Content-Type", "text/xml"}}));
}

// The same bytes as document(<uptime> and empty elements) would send, but
// streamed until the connection closes, with no length announced.
kit::HttpReply streamedEmptyElements() {
  std::string elements;
  for (size_t i = 0; i < kRepeatedElements; ++i) elements += "<e/>";
  kit::HttpReply reply = kit::endlessHttpReply("HTTP/1.1 200 OK", "<uptime>", elements, {{"Content-Type", "text/xml"}});
  reply.repeatCount = kEmptyElementBytes / reply.repeat.size();
  return reply;
}

// The host's default limit on a body: the hostile documents below stay under it.
constexpr size_t kBodyLimit = 4u << 20;

// The anchor's document whose root element carries attributes of names never
// used before: one start tag of about 3.5 MB.
std::string attributesOnTheRoot(int attributes) {
  std::string names;
  for (int i = 0; i < attributes; ++i) names += " attr" + std::to_string(i) + "=\"\"";
  std::string body = statisticsDocument(100, 100, 8);
  return body.insert(body.find("<uptime>") + 7, names);
}

// <uptime>, then piece(0), piece(1), ... while the body stays under the body limit.
std::string upToTheBodyLimit(const std::function<std::string(int)> &piece) {
  const std::string end = "</uptime>";
  std::string body = "<uptime>";
  for (int i = 0;; ++i) {
    std::string next = piece(i);
    if (body.size() + next.size() + end.size() > kBodyLimit) break;
    body += next;
  }
  return body + end;
}

// Sixteen attributes of new names per element: the parser counts each one.
std::string newAttributeNames(int i) {
  std::string element = "<e";
  for (int k = 0; k < 16; ++k) element += " a" + std::to_string(i * 16 + k) + "=\"\"";
  return element + "/>";
}

// Elements nested as deep as the body limit allows.
std::string nestedElements() {
  const size_t depth = kBodyLimit / 7;  // "<d>" and "</d>"
  std::string body;
  for (size_t i = 0; i < depth; ++i) body += "<d>";
  for (size_t i = 0; i < depth; ++i) body += "</d>";
  return body;
}

std::string emptyElements() {
  std::string body = "<uptime>";
  body.reserve(kEmptyElementBytes + 32);
  while (body.size() < kEmptyElementBytes) body += "<e/>";
  return body + "</uptime>";
}

struct Measured {
  long peakKib = 0;
  std::string status;
};

// Runs the viewer against server's answer and watches the runner's peak
// resident size (VmHWM) until it ends.
Measured measure(const kit::ViewerBuild &build, const kit::LoopbackHttpServer &server) {
  kit::ScratchDir dir;
  kit::ViewerRun run;
  run.keys = "wait sleep:300 cancel";
  run.configPath = dir.file("host.conf");
  run.debug = false;
  kit::ChildOptions options = kit::viewerOptions(build, run);
  options.namespaces.pid = true;
  options.namespaces.files = {{"/etc/morvo.conf", "SERVERNAME=" + server.url() + "\n"},
                              {"/var/etc/morvo.conf", std::nullopt}};
  kit::ChildProcess child(options);
  Measured result;
  while (child.running()) {
    for (pid_t pid : kit::processTree(child.pid()))
      if (kit::readFile("/proc/" + std::to_string(pid) + "/comm") == "veltari-runner\n")
        result.peakKib = std::max(result.peakKib, kit::procStatusValue(pid, "VmHWM"));
    child.collect(10);
  }
  child.waitExit(1000);
  kit::RunnerScreens screens(child.out());
  result.status = kit::textOf(screens.screen("after wait"), "eStatusBar");
  return result;
}

}  // namespace

int main(int argc, char **argv) {
  kit::ViewerBuild build{VIEWER_RUNNER_PATH, VELTARI_PLUGIN_PATH, CATALOGUE_DIR};
  if (argc == 3) {
    build.runner = argv[1];
    build.plugin = argv[2];
  } else if (argc != 1) {
    std::fprintf(stderr, "usage: runner_memory_bench [RUNNER PLUGIN]\n");
    return 2;
  }
  kit::Namespaces probe;
  probe.pid = true;
  probe.files = {{"/etc/morvo.conf", std::string()}};
  if (std::string why = kit::namespaceProblem(probe); !why.empty()) {
    std::fprintf(stderr, "runner_memory_bench: %s\n", why.c_str());
    return 1;
  }

  const struct {
    const char *name;
    kit::HttpReply reply;
  } cases[] = {
      {"100 + 100 entries (anchor)", document(statisticsDocument(100, 100, 8))},
      {"10,000 entries", document(statisticsDocument(10000, 0, 8))},
      {"250,000 attributes on one element", document(attributesOnTheRoot(250000))},
      {"16 attributes of new names per element", document(upToTheBodyLimit(newAttributeNames))},
      {"elements of new names", document(upToTheBodyLimit([](int i) { return "<e" + std::to_string(i) + "/>"; }))},
      {"elements of one letter", document(upToTheBodyLimit([](int) { return std::string("<e>x</e>"); }))},
      {"elements nested", document(nestedElements())},
      {"20 MiB of empty elements, length announced", document(emptyElements())},
      {"20 MiB of empty elements, streamed", streamedEmptyElements()},
  };
  std::printf("peak resident size of %s\n", build.runner.c_str());
  long anchor = 0;
  for (const auto &c : cases) {
    kit::LoopbackHttpServer server(c.reply);
    Measured m = measure(build, server);
    if (anchor == 0) anchor = m.peakKib;
    std::printf("%-44s %8ld KiB  %6.2fx  status \"%s\"\n", c.name, m.peakKib,
                anchor ? double(m.peakKib) / double(anchor) : 0.0, m.status.c_str());
    std::fflush(stdout);
  }
  return 0;
}
