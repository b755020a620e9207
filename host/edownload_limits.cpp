// The download limits as the host's configuration store sets them.
#include "host/edownload_limits.h"

#include "host/econfig.h"
#include "host/xmltree.h"

// Starts from built-in defaults, with the XML limits taken from the parser's defaults, and
// configured() replaces each one with the store's value for its key.
eDownloadLimits::eDownloadLimits()
    : xmlElements(XMLTreeParser::defaultElementLimit),
      xmlNames(XMLTreeParser::defaultNameLimit),
      xmlDepth(XMLTreeParser::defaultDepthLimit),
      xmlMarkupBytes(XMLTreeParser::defaultMarkupLimit)
{
}

// Keeps the default when the key is missing, holds text, or holds zero or a negative number.
static void takeSetting(eConfig *config, const char *key, int &value)
{
    int stored = 0;
    if (config->getKey(key, stored) == 0 && stored > 0)
        value = stored;
}

// The store is read again on each call, so a changed setting applies to the next download.
eDownloadLimits eDownloadLimits::configured()
{
    eDownloadLimits limits;
    eConfig *config = eConfig::getInstance();
    takeSetting(config, bodyBytesKey, limits.bodyBytes);
    takeSetting(config, lowSpeedBytesPerSecondKey, limits.lowSpeedBytesPerSecond);
    takeSetting(config, lowSpeedSecondsKey, limits.lowSpeedSeconds);
    takeSetting(config, transferSecondsKey, limits.transferSeconds);
    takeSetting(config, xmlElementsKey, limits.xmlElements);
    takeSetting(config, xmlNamesKey, limits.xmlNames);
    takeSetting(config, xmlDepthKey, limits.xmlDepth);
    takeSetting(config, xmlMarkupBytesKey, limits.xmlMarkupBytes);
    return limits;
}
