// Cost of the host's XML tree beside a bare expat parse of the same bytes: a
// statistics document of 100 + 100 entries, from the whole body in memory to
// the viewer's lists filled, against XML_Parse with handlers that do nothing.
#include <expat.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <list>
#include <string>

#include "document_reader.h"
#include "host/xmltree.h"
#include "statistics_document_text.h"

namespace {

constexpr int kEntries = 100;  // per ranking: the longest list the viewer asks for
constexpr int kGroups = 12;
constexpr double kGoal = 1.5;  // the tree and the reader may cost this many bare parses

void noStart(void *, const XML_Char *, const XML_Char **) {}
void noEnd(void *, const XML_Char *) {}
void noText(void *, const XML_Char *, int) {}

// The anchor: expat reads every byte and reports every element and text to
// handlers that do nothing.
bool bareParse(const std::string &doc) {
  XML_Parser parser = XML_ParserCreate("UTF-8");
  XML_SetElementHandler(parser, noStart, noEnd);
  XML_SetCharacterDataHandler(parser, noText);
  bool ok = XML_Parse(parser, doc.data(), int(doc.size()), XML_TRUE) == XML_STATUS_OK;
  XML_ParserFree(parser);
  return ok;
}

// The tree alone: built and taken down.
bool treeOnly(const std::string &doc) {
  XMLTreeParser parser("UTF-8");
  return parser.parse(doc.data(), int(doc.size()), true) == 1 && parser.rootNode();
}

// What the viewer does with a finished download: the tree, then the reader
// fills the totals and the lists, then the tree goes.
struct Filled {
  eString devices, users, groups;
  std::list<grouplist> group;
  std::list<valuelist> uptime, record;
};

bool treeToLists(const std::string &doc, Filled &into) {
  XMLTreeParser parser("UTF-8");
  if (parser.parse(doc.data(), int(doc.size()), true) != 1) return false;
  readStatisticsDocument(parser.rootNode(), 0,
                         {into.devices, into.users, into.groups, into.group, into.uptime, into.record});
  return into.uptime.size() == kEntries && into.record.size() == kEntries;
}

// The processor time of this thread: time the machine gives to others while
// a run waits for its turn does not count.
double nowSeconds() {
  timespec ts;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// Microseconds of one run: the best batch of each round, the three ways
// interleaved round by round so that a busy machine slows them alike. Each run
// is timed alone, so that dropping the viewer's lists stays off the clock.
struct Figures {
  double bare = 1e30, tree = 1e30, lists = 1e30;
};

template <class Run>
double batchMicroseconds(int batch, Run run) {
  double total = 0;
  for (int i = 0; i < batch; ++i) {
    double start = nowSeconds();
    if (!run()) std::abort();
    total += nowSeconds() - start;
  }
  return total / batch * 1e6;
}

Figures measure(const std::string &doc, int rounds, int batch) {
  Figures best;
  for (int round = 0; round < rounds; ++round) {
    best.bare = std::min(best.bare, batchMicroseconds(batch, [&] { return bareParse(doc); }));
    best.tree = std::min(best.tree, batchMicroseconds(batch, [&] { return treeOnly(doc); }));
    double lists = 0;
    for (int i = 0; i < batch; ++i) {
      Filled filled;  // the result the viewer keeps: made on the clock, dropped off it
      lists += batchMicroseconds(1, [&] { return treeToLists(doc, filled); });
    }
    best.lists = std::min(best.lists, lists / batch);
  }
  return best;
}

}  // namespace

int main(int argc, char **argv) {
  int rounds = argc > 1 ? std::atoi(argv[1]) : 30;
  int batch = argc > 2 ? std::atoi(argv[2]) : 200;
  if (rounds < 1 || batch < 1) {
    std::fprintf(stderr, "usage: xml_tree_bench [ROUNDS [BATCH]]\n");
    return 2;
  }
  const std::string doc = statisticsDocument(kEntries, kEntries, kGroups);
  measure(doc, 2, batch);  // warm the caches and the allocator
  Figures f = measure(doc, rounds, batch);
  std::printf("statistics document: %d + %d entries, %zu bytes; processor time, best of %d rounds of %d runs\n",
              kEntries, kEntries, doc.size(), rounds, batch);
  std::printf("%-44s %9.1f us  (anchor)\n", "bare expat parse (XML_Parse, empty handlers)", f.bare);
  std::printf("%-44s %9.1f us  %.2fx\n", "XML tree built and released", f.tree, f.tree / f.bare);
  std::printf("%-44s %9.1f us  %.2fx  (goal at most %.1fx)\n", "XML tree to the viewer's lists filled", f.lists,
              f.lists / f.bare, kGoal);
  return 0;
}
