// The about box: a click shows the bitmap over the whole editor as the
// frame's modal view, a click on it takes it away, the editor's other
// controls get no clicks meanwhile, and the box draws nothing of its own.
#include "controls/CAboutBox.h"
#include "tests/toolkit/ToolkitTestSupport.h"

#include <gtest/gtest.h>

using namespace toolkit_test;

namespace {

constexpr CColor kBackground{10, 20, 30, 255};
constexpr CColor kAbout{200, 180, 40, 255};

struct AboutBoxTest : ::testing::Test
{
    void SetUp() override
    {
        frame = headlessFrame(120, 80);
        control = new CountingView(CRect(70, 40, 110, 70), kBlueCColor);
        frame->addView(control);
        CBitmap* about = solidBitmap(120, 80, kAbout);
        box = new CAboutBox(CRect(10, 10, 50, 30), &recorder, -1, about, CRect(0, 0, 120, 80), CPoint(0, 0));
        about->forget();
        frame->addView(box);
        frame->idle();
    }
    void click(CPoint where)
    {
        press(*frame, where);
        release(*frame, where, 0);
        frame->idle();
    }
    Recorder recorder;
    std::unique_ptr<CFrame> frame;
    CountingView* control = nullptr;
    CAboutBox* box = nullptr;
};

TEST_F(AboutBoxTest, AClickShowsTheBitmapOverTheEditorAndAClickOnItTakesItAway)
{
    click(CPoint(20, 20));
    EXPECT_TRUE(box->isShown());
    EXPECT_EQ(frame->getModalView(), box->getSplashView());
    EXPECT_EQ(pixelOf(*frame, 100, 5), kAbout) << "the bitmap covers the whole editor";
    EXPECT_EQ(pixelOf(*frame, 90, 55), kAbout) << "... the other control too";
    ASSERT_EQ(recorder.changes.size(), 1u);
    EXPECT_EQ(recorder.changes[0].tag, -1);
    EXPECT_EQ(recorder.changes[0].value, 1.0f);

    // A click at the other control's place lands on the bitmap.
    click(CPoint(90, 55));
    EXPECT_EQ(control->clicks, 0);
    EXPECT_FALSE(box->isShown());
    EXPECT_EQ(frame->getModalView(), nullptr);
    EXPECT_EQ(box->getViewSize(), CRect(10, 10, 50, 30)) << "the box keeps its place and size";
    ASSERT_EQ(recorder.changes.size(), 2u);
    EXPECT_EQ(recorder.changes[1].value, 0.0f);
    EXPECT_EQ(pixelOf(*frame, 100, 5), kBackground);

    // The editor works as before, and the box shows the bitmap again.
    click(CPoint(90, 55));
    EXPECT_EQ(control->clicks, 1);
    click(CPoint(20, 20));
    EXPECT_TRUE(box->isShown());
    // Wheel and right clicks do not reach the controls beneath either.
    CPoint at(90, 55);
    frame->onMouseDown(at, kRButton);
    EXPECT_EQ(control->clicks, 1);
}

TEST_F(AboutBoxTest, HitsEverywhereWhileShownElseOnlyWithTheLeftButtonInside)
{
    struct Case // NOLINT(clang-analyzer-optin.performance.Padding): fields in the order the table reads
    {
        bool shown;
        CPoint where;
        long buttons;
        bool hits;
    };
    const Case cases[] = {
        {false, CPoint(20, 20), kLButton, true},
        {false, CPoint(20, 20), kRButton, false},
        {false, CPoint(20, 20), 0, false},
        {false, CPoint(60, 20), kLButton, false},
        {false, CPoint(20, 20), kLButton | kShift, true},
        {true, CPoint(60, 20), 0, true},
        {true, CPoint(500, -3), kRButton, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.where.h << ", " << c.where.v << " buttons " << c.buttons);
        if (c.shown != box->isShown())
            click(c.shown ? CPoint(20, 20) : CPoint(5, 5));
        ASSERT_EQ(box->isShown(), c.shown);
        EXPECT_EQ(box->hitTest(c.where, c.buttons), c.hits);
    }
}

TEST_F(AboutBoxTest, DrawsNothingOfItsOwn)
{
    for (bool shown : {false, true}) {
        SCOPED_TRACE(shown);
        if (shown)
            click(CPoint(20, 20));
        CDrawContext* context = frame->getBackContext();
        context->resetDrawCount();
        box->setDirty(true);
        box->draw(context);
        EXPECT_EQ(context->getDrawCount(), 0);
        EXPECT_FALSE(box->isDirty());
    }
    click(CPoint(5, 5));
    box->setDirty(true);
    frame->idle();
    EXPECT_EQ(pixelOf(*frame, 20, 20), kBackground) << "what lies beneath shows at the box's place";
}

TEST_F(AboutBoxTest, ARemovedBoxTakesItsBitmapAway)
{
    click(CPoint(20, 20));
    ASSERT_NE(frame->getModalView(), nullptr);
    frame->removeView(box);
    EXPECT_EQ(frame->getModalView(), nullptr);
    frame->idle();
    click(CPoint(90, 55));
    EXPECT_EQ(control->clicks, 1);
}

} // namespace
