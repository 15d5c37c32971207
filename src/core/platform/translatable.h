#pragma once

// Texts the core keeps in English and the wizard shows in the user's language. Qt's lupdate finds
// them by this mark, in the context it names, and the wizard translates them in that context; the
// core has no Qt, so here the mark is the text alone.

#ifndef QT_TRANSLATE_NOOP
#define QT_TRANSLATE_NOOP(context, text) text
#endif
