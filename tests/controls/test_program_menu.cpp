// The program menu on a headless frame: where its list opens, what a click
// on a row, beside the list or with another button does, and that the list
// goes with the menu.
#include "controls/CProgramMenu.h"
#include "tests/toolkit/ToolkitTestSupport.h"

#include <gtest/gtest.h>

using namespace toolkit_test;

namespace {

std::vector<std::string> names(int n)
{
    std::vector<std::string> all;
    all.reserve(static_cast<std::size_t>(n));
    for (int k = 0; k < n; ++k)
        all.push_back("program " + std::to_string(k));
    return all;
}

struct ProgramMenuTest : ::testing::Test
{
    void open(const CRect& field, int entries = 10)
    {
        frame = headlessFrame(200, 300);
        menu = new CProgramMenu(field, &recorder, 7, nullptr);
        frame->addView(menu);
        menu->setEntries(names(entries));
        menu->setValue(2.0f);
        frame->idle();
    }
    void click(CPoint where, long buttons = kLButton)
    {
        press(*frame, where, buttons);
        release(*frame, where, 0);
        frame->idle();
    }
    Recorder recorder;
    std::unique_ptr<CFrame> frame;
    CProgramMenu* menu = nullptr;
};

TEST_F(ProgramMenuTest, TheListOpensBelowTheFieldOrAboveItWhenTheFrameEndsFirst)
{
    const CCoord height = 10 * CProgramMenu::kRowHeight + 2;
    struct Case
    {
        CRect field;
        CCoord top;
    };
    const Case cases[] = {
        {CRect(100, 10, 190, 25), 26},             // room below
        {CRect(100, 260, 190, 275), 259 - height}, // none below: above
        {CRect(100, 150, 190, 165), 166},          // room neither way: below, as far as it goes
    };
    for (const Case& c : cases) {
        open(c.field);
        SCOPED_TRACE(c.field.top);
        click(CPoint(120, (c.field.top + c.field.bottom) / 2));
        ASSERT_TRUE(menu->isOpen());
        const CRect& list = menu->getList()->getViewSize();
        EXPECT_EQ(list.top, c.top);
        EXPECT_EQ(list.height(), height);
        // Right-aligned with the field, at least as wide, inside the frame.
        EXPECT_EQ(list.right, c.field.right);
        EXPECT_LE(list.left, c.field.left);
        EXPECT_GE(list.left, 0);
    }
}

TEST_F(ProgramMenuTest, ARowChoosesItOtherClicksOnlyClose)
{
    open(CRect(100, 10, 190, 25));
    const CPoint field(150, 17);
    // The right button opens nothing.
    click(field, kRButton);
    EXPECT_FALSE(menu->isOpen());
    click(field);
    ASSERT_TRUE(menu->isOpen());
    // The right button on a row, and a click beside the list, close it.
    const CRect list = menu->getList()->getViewSize();
    const CPoint row5(list.left + 10, list.top + 1 + 5 * CProgramMenu::kRowHeight + 7);
    click(row5, kRButton);
    EXPECT_FALSE(menu->isOpen());
    click(field);
    click(CPoint(10, 290));
    EXPECT_FALSE(menu->isOpen());
    EXPECT_TRUE(recorder.changes.empty());
    EXPECT_EQ(menu->getChosen(), 2);

    click(field);
    click(row5);
    EXPECT_FALSE(menu->isOpen());
    ASSERT_EQ(recorder.changes.size(), 1u);
    EXPECT_EQ(recorder.changes[0].tag, 7);
    EXPECT_EQ(recorder.changes[0].value, 5.0f);
    EXPECT_EQ(menu->getChosen(), 5);
    EXPECT_STREQ(menu->getEntry(menu->getChosen()), "program 5");
}

TEST_F(ProgramMenuTest, ThePointerAndTheArrowsMarkARowThatReturnChooses)
{
    open(CRect(100, 10, 190, 25));
    auto key = [this](unsigned char virt) {
        CKeyCode k{0, virt, 0};
        frame->platformKeyDown(k);
    };
    click(CPoint(150, 17));
    const CRect list = menu->getList()->getViewSize();
    frame->platformMouseMoved(CPoint(list.left + 10, list.top + 1 + 7 * CProgramMenu::kRowHeight + 3), 0);
    key(kVKeyDown);
    key(kVKeyReturn);
    ASSERT_EQ(recorder.changes.size(), 1u);
    EXPECT_EQ(recorder.changes[0].value, 8.0f);
    // From the chosen one, Up wraps past the first row.
    menu->setValue(0.0f);
    click(CPoint(150, 17));
    key(kVKeyUp);
    key(kVKeyReturn);
    ASSERT_EQ(recorder.changes.size(), 2u);
    EXPECT_EQ(recorder.changes[1].value, 9.0f);
}

TEST_F(ProgramMenuTest, NoNamesNoList)
{
    open(CRect(100, 10, 190, 25), 0);
    click(CPoint(150, 17));
    EXPECT_FALSE(menu->isOpen());
    EXPECT_EQ(menu->getChosen(), -1);
    EXPECT_STREQ(menu->getEntry(0), "");
}

TEST_F(ProgramMenuTest, TheListGoesWithTheMenu)
{
    open(CRect(100, 10, 190, 25));
    click(CPoint(150, 17));
    ASSERT_NE(frame->getModalView(), nullptr);
    frame->removeView(menu);
    EXPECT_EQ(frame->getModalView(), nullptr);
    // And new names close an open list.
    open(CRect(100, 10, 190, 25));
    click(CPoint(150, 17));
    menu->setEntries(names(3));
    EXPECT_FALSE(menu->isOpen());
}

} // namespace
