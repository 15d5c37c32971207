#pragma once

// The outline and the drop shadow of a stamp's text, as masks of the upright picture that the
// plan blends like the text's own: 0/1 masks for cut text, coverage masks (0..255) for smooth
// text and for any blurred shadow, whose edge is soft by what it asks for.

#include "platform/text.h"
#include "stamp/stamp_settings.h"

namespace marquelle {

// The effects' lengths in pixels on one picture.
struct EffectLengths {
  int outlineWidth = 0;
  int shadowRight = 0;
  int shadowDown = 0;
  int shadowBlur = 0;
};

// The height of the characters a font draws: its character height, or its cell height when it is
// given by that (16 pixels when it is the default), at most the 4096 pixels a Font draws.
int CharacterHeight(const LogFontA& font);

// The lengths of `settings`' effects when its text is drawn in `drawing` (StampDrawingFont):
// lengths given are pixels at the font's own height, scaled by the drawing font's height to it,
// and missing ones are 1/16 (outline) and 1/12 (shadow) of the drawing font's height; an
// outline and a default offset are at least one pixel wide. The outline's width and the blur are
// at most the character height: past it the text is lost in them, and their masks would outgrow
// the text's area many times over.
EffectLengths EffectLengthsFor(const StampSettings& settings, const LogFontA& drawing);

// The outline `width` pixels around the glyphs of `text` (a pixel is a glyph's when the glyph
// covers it at least half): every pixel whose centre lies within width + 1/2 of a glyph pixel's
// centre, glyph pixels included, clipped to `clip`. With Smooth edges the outer half-pixel fades
// by the distance instead of being cut.
TextMask OutlineMask(const TextMask& text, int width, const Rect& clip, GlyphEdges edges);

// Each pixel the greater of the two masks; `outer`'s area holds `inner`'s. The outlined text, which
// casts the shadow.
TextMask CombinedMask(const TextMask& outer, const TextMask& inner);

// `source` moved `right` and `down`, its edge spread `blur` pixels by three box blurs (about a
// Gaussian), clipped to `clip`. Without blur it is the moved mask as it is; a blurred one is a
// coverage mask whatever the source's `edges`.
TextMask ShadowMask(const TextMask& source, int right, int down, int blur, const Rect& clip, GlyphEdges edges);

}  // namespace marquelle
