// What the prompt renderer needs from the machine: the moment, whether the
// locale's characters are UTF-8, and how a stream shows colours.
#pragma once

#include <string_view>

#include "compose/prompt_render.h"

namespace vorlindex {

// The local time now, with hundredths.
prompt::Clock Now();

// Whether the user's locale (LC_ALL, LC_CTYPE, LANG) uses UTF-8. The
// program's own locale is left as it was.
bool LocaleIsUtf8();

// Colours for a terminal, named colours for anything else: a file, a pipe,
// or TERM=dumb.
prompt::Style StyleFor(int fd);

// All three for output to fd.
prompt::RenderContext RenderContextFor(int fd);

}  // namespace vorlindex
