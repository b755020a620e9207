// Reading the runner's options.
#include "runner/options.h"

#include <cstdlib>

namespace runner {

namespace {

// True only when text is non-empty and strtol consumed every character: "24" gives 24 and true,
// "24px" gives false, and "" sets number to 0 and gives false.
bool wholeNumber(const std::string &text, long *number)
{
    char *end = nullptr;
    *number = text.empty() ? 0 : std::strtol(text.c_str(), &end, 10);
    return !text.empty() && end && *end == '\0';
}

// An empty error stands for plain misuse, such as a missing or second plug-in, where there is no
// message to print.
ParsedOptions failure(const std::string &error)
{
    ParsedOptions parsed;
    parsed.outcome = ParsedOptions::usageError;
    parsed.error = error;
    return parsed;
}

}  // namespace

// Walks the arguments once, left to right, and the first error ends the walk. The first argument
// that does not start with '-' is the plug-in. The given localeDir holds unless --locale-dir
// replaces it.
ParsedOptions parseOptions(const std::vector<std::string> &arguments, const std::string &localeDir)
{
    ParsedOptions parsed;
    Options &options = parsed.options;
    options.localeDir = localeDir;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string &arg = arguments[i];
        // Only the options in this list consume the next argument, so an option that needs a value
        // must be listed here as well as handled below.
        bool takesValue = arg == "--keys" || arg == "--script" || arg == "--locale-dir" || arg == "--text-domain" ||
                          arg == "--skin" || arg == "--wait-limit" || arg == "--png";
        // Reports "--keys needs a value" when --keys comes last, instead of reading past the end
        // of the arguments.
        if (takesValue && i + 1 >= arguments.size())
            return failure(arg + " needs a value");
        // The ++i skips the value, so it is never read as an option or as the plug-in: "--keys
        // --help" runs the step "--help" and shows no help.
        const std::string value = takesValue ? arguments[++i] : std::string();
        long number = 0;
        if (arg == "--keys") {
            // Each --keys adds its steps on a line of their own, so several --keys run in the
            // order given.
            options.keys += value + "\n";
            options.haveScript = true;
        } else if (arg == "--script") {
            options.scriptFile = value;
            options.haveScript = true;
        } else if (arg == "--print") {
            // The three print options overwrite one another, so the last one given decides the
            // mode.
            options.print = PrintMode::texts;
        } else if (arg == "--print-all") {
            options.print = PrintMode::items;
        } else if (arg == "--print-layout") {
            options.print = PrintMode::layout;
        } else if (arg == "--locale-dir") {
            options.localeDir = value;
        } else if (arg == "--text-domain") {
            options.textDomain = value;
        } else if (arg == "--skin") {
            size_t eq = value.find('=');
            // Splits at the first '=': "fontsize=24" gives the name "fontsize" and 24. "=24",
            // "fontsize" and "fontsize=big" all fail, and repeated --skin options add entries in
            // order.
            if (eq == std::string::npos || eq == 0 || !wholeNumber(value.substr(eq + 1), &number))
                return failure("--skin wants NAME=NUMBER");
            options.skinValues.emplace_back(value.substr(0, eq), int(number));
        } else if (arg == "--wait-limit") {
            // Zero is accepted and negative numbers are refused.
            if (!wholeNumber(value, &number) || number < 0)
                return failure("--wait-limit wants SECONDS");
            options.waitLimitSeconds = int(number);
        } else if (arg == "--png") {
            options.pictureDir = value;
        } else if (arg == "--window") {
            options.window = true;
        } else if (arg == "--help" || arg == "-h") {
            // Returns at once, so arguments after --help are never checked.
            parsed.outcome = ParsedOptions::help;
            return parsed;
        } else if (!arg.empty() && arg[0] == '-') {
            return failure("unknown option " + arg);
        } else if (options.plugin.empty()) {
            options.plugin = arg;
        } else {
            // A second plug-in argument is a usage error.
            return failure("");
        }
    }
    if (options.plugin.empty())
        return failure("");
    return parsed;
}

// The locale directory fills the default shown for --locale-dir, and the two exit codes appear as
// numbers.
void printUsage(FILE *to, const std::string &localeDir)
{
    std::fprintf(to,
                 "usage: veltari-runner [options] PLUGIN.so\n"
                 "  --keys \"STEPS\"        run these blank-separated steps\n"
                 "  --script FILE         run the steps in FILE ('#' starts a comment); - reads them\n"
                 "                        from standard input as they are typed\n"
                 "  --print               print the screen's texts at the start and after every step\n"
                 "  --print-all           the same with filled areas, frames and alignment\n"
                 "  --print-layout        the same laid out as lines of text: [..] marks the focus, >\n"
                 "                        a highlighted line; of several moves in a row only the last\n"
                 "  --png DIR             also write the screen as a picture at the start and after\n"
                 "                        every step: DIR/NNN-STEP.png, 720x576 (DIR must exist)\n"
                 "  --window              show the screen in a window; the keyboard is the remote control:\n"
                 "                        F1-F4 or r g y b the colour keys, arrows, Enter ok, Escape\n"
                 "                        cancel, Backspace, and letters typed into the focused input;\n"
                 "                        steps given run first, then the window takes keys until the\n"
                 "                        plug-in ends (closing the window ends it)\n"
                 "  --locale-dir DIR      where the message catalogues are (default %s)\n"
                 "  --text-domain NAME    the default text domain (default veltari)\n"
                 "  --skin NAME=NUMBER    set an integer of the skin, e.g. fontsize=24\n"
                 "  --wait-limit SECONDS  longest time one wait step runs (default 60)\n"
                 "steps: red green yellow blue up down left right ok cancel help backspace\n"
                 "       text:CHARS (type into the focused input)  wait (until no transfer is pending)\n"
                 "       sleep:MS (run the main loop)  print (print the screen now)\n"
                 "The exit status is the plug-in's result; %d means the steps ran out while the\n"
                 "plug-in still ran, %d a usage or loading error.\n",
                 localeDir.c_str(), exitScriptEnded, exitUsage);
}

}  // namespace runner
