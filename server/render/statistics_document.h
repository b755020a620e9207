// The XML statistics document that the viewer downloads: totals and groups
// in "db", the uptime ranking as "list-a" and the record ranking as "list-b".
#pragma once

#include "model/statistics.h"

#include <string>
#include <string_view>

namespace quintara {

std::string render_statistics_document(const StatisticsDocumentData &stats);

// Element text: markup characters escaped, and bytes an XML parser would
// reject (invalid UTF-8, control characters) replaced by U+FFFD, so one box's
// odd name cannot spoil the whole document for every viewer.
std::string xml_text(std::string_view raw);

}  // namespace quintara
