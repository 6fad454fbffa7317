#include "QUIHelper.h"

#include "QsLog.h"

int QUIHelper::showMessageBox(const QString& text, int type)
{
    QLOG_WARN() << "message box" << type << ":" << text;
    return 0;
}
