// The statistics database's tables: users with a salted hash of their first
// password, groups with their descriptions and number of boxes, one row per
// box (by MAC) with its last report, its best uptime and its present boot,
// the ended boots, the totals kept by triggers, and what the operator's
// command sets (hidden users, banned names, its change counter).
#pragma once

#include "store/sqlite_handle.h"

namespace quintara {

// Creates what a new database lacks and brings one of an older server up to
// date: clear passwords become hashes (and leave no trace in the files), the
// web's columns are added and every box gets a public name. Runs on the
// writing connection before anything else; throws std::runtime_error.
void prepare_schema(SqliteConnection &db);

}  // namespace quintara
