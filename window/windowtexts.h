#pragma once

#include "translate.h"

// Texts more than one part of the window shows.
inline constexpr TextPair editsDroppedText{"未上传的参数修改已丢弃", "Parameter edits not uploaded yet were dropped"};
