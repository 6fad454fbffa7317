#include "logic/businessLogic/GetwordTranslateImpl.h"

#include "logic/businessLogic/getword/GetWordApi.h"
#include "logic/businessLogic/getword/GetWordLoader.h"

#include "QsLog.h"

GetwordTranslateImpl* GetwordTranslateImpl::instance() {
    static GetwordTranslateImpl* impl = new GetwordTranslateImpl;
    return impl;
}

void GetwordTranslateImpl::start(DeviceContext* newContext) {
    setContext(newContext);
    QLOG_WARN() << "GetwordTranslateImpl::start: word capture not built yet";
}

void GetwordTranslateImpl::stop() {
    setContext(nullptr);
    if (getWordApi.EnableHighlightCapture)
        getWordApi.EnableHighlightCapture(0);
    getWordUnload();
    QLOG_DEBUG() << "GetwordTranslateImpl::stop";
}
