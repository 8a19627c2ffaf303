#pragma once

#include "translate.h"

// Texts more than one part of the window shows.

// Edits that went with their controller.
inline constexpr TextPair editsDroppedText{"未上传的参数修改已丢弃", "Parameter edits not uploaded yet were dropped"};
// Nothing is written to a controller, or loaded for it, before it was read.
inline constexpr TextPair notReadYetText{"尚未读取该控制器的参数", "This controller's parameters are not read yet"};
