// The runner's options: what each combination asks for, and the misuses it
// refuses with their message.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runner/options.h"

namespace {

using runner::ParsedOptions;

// Turns a PrintMode into the word the summary strings use. `none` breaks out of the switch to the
// shared return, so it and any value outside the listed cases both read "none".
std::string printMode(runner::PrintMode mode)
{
    switch (mode) {
    case runner::PrintMode::texts:
        return "texts";
    case runner::PrintMode::items:
        return "items";
    case runner::PrintMode::layout:
        return "layout";
    case runner::PrintMode::none:
        break;
    }
    return "none";
}

// Every field of the options in one line, for comparing against the table.
std::string summary(const runner::Options &o)
{
    // The skin values are joined as "name=value," with a comma after each, in the map's iteration
    // order. So no --skin gives "skin=" and two give "skin=fontsize=24,gap=-3,".
    std::string skin;
    for (const auto &[name, value] : o.skinValues)
        skin += name + "=" + std::to_string(value) + ",";
    return "keys=" + o.keys + "|script=" + o.scriptFile + "|steps=" + (o.haveScript ? "yes" : "no") +
           "|print=" + printMode(o.print) + "|locale=" + o.localeDir + "|domain=" + o.textDomain + "|skin=" + skin +
           "|wait=" + std::to_string(o.waitLimitSeconds) + "|plugin=" + o.plugin + "|png=" + o.pictureDir +
           "|window=" + (o.window ? "yes" : "no");
}

// `unseen` is the tail every case shares when it asks for neither --png nor --window. `defaults`
// adds what a run takes when only the plug-in is named, with the plug-in fixed as "p.so". A case
// naming "./p.so" or changing a middle field spells its whole line out.
const std::string unseen = "|png=|window=no";  // the picture folder and the window, unasked for
const std::string defaults = "|print=none|locale=/usr/share/locale|domain=veltari|skin=|wait=60|plugin=p.so" + unseen;

struct RunCase {
    std::vector<std::string> arguments;
    std::string options;
};

TEST(RunnerOptions, WhatEachOptionAsksFor)
{
    // Each --keys value gets a newline after it and they are appended in order, so "red ok" then
    // "cancel" give "red ok\ncancel\n" and steps=yes. The plug-in may stand before or after the
    // options. --print-layout after --print leaves layout. A negative skin number such as gap=-3
    // is taken.
    const RunCase cases[] = {
        {{"p.so"}, "keys=|script=|steps=no" + defaults},
        {{"--keys", "red ok", "--keys", "cancel", "p.so"}, "keys=red ok\ncancel\n|script=|steps=yes" + defaults},
        {{"p.so", "--script", "-"}, "keys=|script=-|steps=yes" + defaults},
        {{"--print", "p.so"},
         "keys=|script=|steps=no|print=texts|locale=/usr/share/locale|domain=veltari|skin=|wait=60|plugin=p.so" +
             unseen},
        {{"--print-all", "p.so"},
         "keys=|script=|steps=no|print=items|locale=/usr/share/locale|domain=veltari|skin=|wait=60|plugin=p.so" +
             unseen},
        {{"--print", "--print-layout", "p.so"},
         "keys=|script=|steps=no|print=layout|locale=/usr/share/locale|domain=veltari|skin=|wait=60|plugin=p.so" +
             unseen},
        {{"--locale-dir", "/cat", "--text-domain", "other", "--skin", "fontsize=24", "--skin", "gap=-3", "--wait-limit",
          "5", "./p.so"},
         "keys=|script=|steps=no|print=none|locale=/cat|domain=other|skin=fontsize=24,gap=-3,|wait=5|plugin=./p.so" +
             unseen},
        {{"--png", "/tmp/pictures", "--window", "--keys", "wait", "p.so"},
         "keys=wait\n|script=|steps=yes|print=none|locale=/usr/share/locale|domain=veltari|skin=|wait=60|plugin=p.so"
         "|png=/tmp/pictures|window=yes"},
    };
    for (const RunCase &c : cases) {
        // The second argument is the locale folder a run gets without --locale-dir. Every case
        // that omits that option expects it back as "locale=/usr/share/locale".
        ParsedOptions parsed = runner::parseOptions(c.arguments, "/usr/share/locale");
        EXPECT_EQ(parsed.outcome, ParsedOptions::run) << c.options;
        EXPECT_EQ(summary(parsed.options), c.options);
    }
}

struct RefusedCase {
    std::vector<std::string> arguments;
    ParsedOptions::Outcome outcome;
    std::string error;  // "" where the usage alone answers
};

TEST(RunnerOptions, HelpAndMisuse)
{
    // Help wins even when an unknown option follows -h. No plug-in, two plug-ins, or options alone
    // are refused with only the usage, so the error is "". A lone "-" counts as an unknown option,
    // not a plug-in. --skin needs a name, a value, and a value that is wholly a number.
    // --wait-limit refuses words and negative numbers.
    const RefusedCase cases[] = {
        {{"--help"}, ParsedOptions::help, ""},
        {{"p.so", "-h", "--frobnicate"}, ParsedOptions::help, ""},
        {{}, ParsedOptions::usageError, ""},
        {{"a.so", "b.so"}, ParsedOptions::usageError, ""},
        {{"--print"}, ParsedOptions::usageError, ""},
        {{"--frobnicate", "p.so"}, ParsedOptions::usageError, "unknown option --frobnicate"},
        {{"-", "p.so"}, ParsedOptions::usageError, "unknown option -"},
        {{"p.so", "--keys"}, ParsedOptions::usageError, "--keys needs a value"},
        {{"p.so", "--wait-limit"}, ParsedOptions::usageError, "--wait-limit needs a value"},
        {{"p.so", "--png"}, ParsedOptions::usageError, "--png needs a value"},
        {{"--skin", "fontsize", "p.so"}, ParsedOptions::usageError, "--skin wants NAME=NUMBER"},
        {{"--skin", "=24", "p.so"}, ParsedOptions::usageError, "--skin wants NAME=NUMBER"},
        {{"--skin", "fontsize=", "p.so"}, ParsedOptions::usageError, "--skin wants NAME=NUMBER"},
        {{"--skin", "fontsize=24px", "p.so"}, ParsedOptions::usageError, "--skin wants NAME=NUMBER"},
        {{"--wait-limit", "soon", "p.so"}, ParsedOptions::usageError, "--wait-limit wants SECONDS"},
        {{"--wait-limit", "-1", "p.so"}, ParsedOptions::usageError, "--wait-limit wants SECONDS"},
    };
    for (const RefusedCase &c : cases) {
        // The first argument labels a failing case; the empty list gets "(none)", since indexing
        // it would go out of range.
        std::string where = c.arguments.empty() ? "(none)" : c.arguments[0];
        ParsedOptions parsed = runner::parseOptions(c.arguments, "/usr/share/locale");
        EXPECT_EQ(parsed.outcome, c.outcome) << where;
        EXPECT_EQ(parsed.error, c.error) << where;
    }
}

}  // namespace
