#include "BrowserEngine.h"

#include "WebEngineBackend.h"

BrowserEngine &BrowserEngine::instance()
{
    static WebEngineBackend webEngine;
    return webEngine;
}
