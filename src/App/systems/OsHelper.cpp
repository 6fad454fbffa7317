#include "OsHelper.h"

#include "OsHelperWin.h"

OsHelperWin* OsHelper::instance() {
    static OsHelperWin helper;
    return &helper;
}
