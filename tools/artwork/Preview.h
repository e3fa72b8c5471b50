// A picture of the editor as the document lays it out, without the editor:
// the background with each control's bitmap at its place, at the parameter's
// default value, the meters at sample readings and the switches and the
// button drawn as plain desktop controls. For judging the layout.
#pragma once

#include "tools/artwork/Artwork.h"
#include "tools/artwork/Document.h"
#include "tools/artwork/Image.h"

namespace artwork {

Image preview(const Document& document, const Artwork& artwork);

// The number text the editor shows in the field of that name.
std::string fieldText(const char* name, float value);

} // namespace artwork
