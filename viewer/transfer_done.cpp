// uptimeMain::XMLTransferDone and setError: the end of every transfer, good or
// bad, as one status text, then the window is idle again and the lists refilled.
#include "document_reader.h"
#include "translate.h"
#include "uptime_main.h"

void uptimeMain::XMLTransferDone(int result)
{
    // A failure text stays in the status line over the refill's own text.
    eString failure;
    if (result != 0) {
        setError(result);
        failure = status->getText();
    } else if (http && http->statusCode() == 200 && sink && !sink->hasError()) {
        status->setText(translate("downloading successfull..."));
        readStatisticsDocument(parser ? parser->rootNode() : nullptr, mode,
                               {stat_devices, stat_users, stat_groups, list_group, list_uptime, list_record});
    } else if (!http || http->statusCode() != 200) {
        setError(0);
        failure = status->getText();
    } else if (sink) {
        failure = "XML parse error.";
        status->setText(failure);
    }

    if (parser) {
        delete parser;
        parser = nullptr;
    }
    // The connection and the sink are the host's: only forget them.
    http = nullptr;
    sink = nullptr;
    fill_combo_group();
    fill_vlist();
    if (!failure.empty())
        status->setText(failure);
}

void uptimeMain::setError(int result)
{
    eString text;
    if (result == -2) {
        text = translate("Can't resolve hostname!");
    } else if (result == -3) {
        text = translate("Can't connect! (check network settings)");
    } else if (result == 0) {
        if (http && http->statusCode() != 200) {
            eString code;
            text = "error: server replied " + code.setNum(http->statusCode(), 10) + " " + http->reasonPhrase();
        }
    } else {
        text.sprintf(translate("unknown error %d"), result);
    }
    status->setText(text);
}
