// What the plug-in shell tells its editor beyond the host's editor
// interface: that its programs changed, and the request for the open
// editor's picture (the vendor call kPictureRequest). The shell knows its
// editor only through this and AEffGUIEditor, so that it builds on any
// editor that implements them.
#pragma once

#include <cstddef>

class CEditorCalls
{
public:
    // [main thread] Another program was chosen, one renamed or a chunk
    // loaded: what shows program names follows.
    virtual void programsChanged() = 0;
    // [main thread] Fills rgba with the open editor's picture as straight-alpha
    // RGBA rows, top row first; answers false when the editor is closed or
    // capacity (bytes) is below the picture.
    virtual bool copyPicture(unsigned char* rgba, std::size_t capacity) = 0;

protected:
    ~CEditorCalls() = default;
};
