// The catalog list screen of the scene mode: the entry accessors that its
// opening, its menu routines and the calling screens share.
#include "game/overlays/ov11/layout.h"

// The kind of a catalog entry as the panel and the screens take it: the stored kind itself.
FEN_FUNC(CatalogEntryKind) {
    FEN_CYCLES(2);
    FEN_RETURN_LR();
}
