// A statistics document shaped like the server's answer, with texts of
// typical lengths, for the benchmarks that feed one to the viewer's side.
#pragma once

#include <string>
#include <utility>

// uptimeEntries in the uptime ranking (list-a), recordEntries in the record
// ranking (list-b), and as many groups as given.
inline std::string statisticsDocument(int uptimeEntries, int recordEntries, int groups) {
  std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<uptime>\n<db>";
  out += "<devices>48213</devices><users>39120</users><groups>" + std::to_string(groups) + "</groups>\n";
  for (int g = 0; g < groups; ++g)
    out += "<list-g><id>" + std::to_string(g) + "</id><desc>Satellite friends &amp; family " + std::to_string(g) +
           "</desc></list-g>\n";
  out += "</db>\n";
  for (const auto &[list, entries] :
       {std::make_pair("list-a", uptimeEntries), std::make_pair("list-b", recordEntries)}) {
    for (int i = 0; i < entries; ++i) {
      // The times start over every 3000 entries so that they stay positive
      // however long the ranking.
      const int step = i % 3000;
      out += std::string("<") + list + "><user>viewer" + std::to_string(i * 37) + "</user>";
      out += "<uptime>" + std::to_string(31536000 - step * 8191) + "</uptime>";
      out += "<record>" + std::to_string(41536000 - step * 6133) + "</record>";
      out += "<os>Linux-2.6.9-zelvin40</os><des>Box in the living room, dish at 19.2E</des>";
      out += "<group>" + std::to_string(i % groups) + "</group></" + list + ">\n";
    }
  }
  out += "</uptime>\n";
  return out;
}
