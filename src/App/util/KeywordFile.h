#pragma once

#include "orm/data/DataHandler.h"
#include "orm/vo/KeywordVO.h"

/// A keyword list and the file it is kept in.
using KeywordFile = DataHandler<KeywordVO>;
