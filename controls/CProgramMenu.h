// A drop-down list of names, for choosing one program among several: the
// field shows the chosen name over its background bitmap (which draws the
// arrow). A left click on the field opens the list of every name under it
// (above it when the frame has no room below), drawn over the editor as the
// frame's modal view, the chosen name marked. A click on a name chooses it
// and reports it to the listener (the value is the name's position); a click
// anywhere else, or Escape, closes the list and changes nothing. While the
// list is open, the pointer and the Up and Down keys move the mark, and
// Return chooses the marked name.
//
// Threads: main thread only.
#pragma once

#include <string>
#include <vector>

#include "toolkit/CControl.h"
#include "toolkit/CGeometry.h"

class CProgramMenu : public CControl
{
public:
    static constexpr CCoord kRowHeight = 15; // of the list
    static constexpr CCoord kTextInset = 2;  // left of every name
    static constexpr CCoord kArrowWidth = 8; // the bitmap's arrow, right of the field's name

    CProgramMenu(const CRect& size, CControlListener* listener, long tag, CBitmap* background);
    ~CProgramMenu() override;
    CProgramMenu(const CProgramMenu&) = delete;
    CProgramMenu& operator=(const CProgramMenu&) = delete;

    // The names; a list that is open closes.
    void setEntries(std::vector<std::string> names);
    int getEntryCount() const { return static_cast<int>(entries.size()); }
    // The name at index, "" for none.
    const char* getEntry(int index) const;
    // The position of the chosen name, -1 when the value names none.
    int getChosen() const;

    void setFontColor(const CColor& color) { fontColor = color; }
    void setBackColor(const CColor& color) { backColor = color; }

    void draw(CDrawContext* context) override;
    CMouseEventResult onMouseDown(CPoint& where, const long& buttons) override;
    bool removed(CView* parent) override;

    // Shows the list over the frame; false when the control is on no frame
    // or another view is modal there.
    bool openList();
    void closeList();
    bool isOpen() const;
    // The list as the frame holds it while open; its size is in the frame's
    // coordinates.
    CView* getList() const;
    // As the user's choice: the value, the listener told; the list closes.
    void choose(int index);

    CLASS_METHODS_NOCOPY(CProgramMenu, CControl)

private:
    class List;

    std::vector<std::string> entries;
    CColor fontColor{255, 255, 255, 255};
    CColor backColor{0, 0, 0, 255};
    CShared<List> list; // the frame's modal view while open
};
