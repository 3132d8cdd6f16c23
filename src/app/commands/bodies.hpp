#pragma once
// The prototype of every command's body, derived from the declaration: a file of commands/
// defines the bodies of its area with exactly these parameters.
#include "app/command.hpp"
#include "app/commands/answers.hpp"
#include "app/commands/declaration.hpp"

namespace pellux::app {

#define PELLUX_BODY_PARAM(type, key) type key
#define PELLUX_BODY_Sync(name, result, ...) Result<result> cmd_##name(__VA_ARGS__);
#define PELLUX_BODY_Dialog(name, result, ...) Result<result> cmd_##name(__VA_ARGS__);
#define PELLUX_BODY_Async(name, result, ...) void cmd_##name(ReplyWith<result> reply __VA_OPT__(, ) __VA_ARGS__);
#define PELLUX_BODY(name, kind, result, ...) PELLUX_BODY_##kind(name, result __VA_OPT__(, ) __VA_ARGS__)

PELLUX_COMMANDS(PELLUX_BODY, PELLUX_BODY_PARAM)

#undef PELLUX_BODY
#undef PELLUX_BODY_Async
#undef PELLUX_BODY_Dialog
#undef PELLUX_BODY_Sync
#undef PELLUX_BODY_PARAM

}  // namespace pellux::app
