// What the prompt renderer needs from the machine: the moment and how a
// stream shows colours.
#pragma once

#include "compose/prompt_render.h"

namespace vorlindex {

// The local time now, with hundredths.
compose::Clock Now();

// Colours for a terminal, named colours for anything else: a file, a pipe,
// or TERM=dumb.
compose::Style StyleFor(int fd);

// Both for output to fd, with the glyph set the screen uses, for the DOS
// the prompt is for.
compose::RenderContext RenderContextFor(int fd, console::cp437::GlyphSet glyphs,
                                        compose::DosTarget target);

}  // namespace vorlindex
