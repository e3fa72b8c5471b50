// Views, containers and the frame: dirty tracking and redraw regions, mouse
// routing, the modal view, ownership and reference counts.
#include "ToolkitTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace toolkit_test;

namespace {

// Left and middle overlap in (20,10)-(30,30), while right touches neither, so one layout serves
// both the overlap cases and the cases that must leave a view alone.
struct ThreeViews : ::testing::Test
{
    void SetUp() override
    {
        frame = headlessFrame(100, 60);
        left = new CountingView(CRect(0, 0, 30, 30), kRedCColor);
        middle = new CountingView(CRect(20, 10, 50, 40), kGreenCColor); // overlaps left
        right = new CountingView(CRect(70, 0, 100, 30), kBlueCColor);
        for (CView* v : {static_cast<CView*>(left), static_cast<CView*>(middle), static_cast<CView*>(right)})
            frame->addView(v);
        // The first idle paints everything once. The counters are cleared after it, so a test
        // counts only the redraws it causes itself.
        frame->idle();
        left->draws = middle->draws = right->draws = 0;
    }
    // The frame owns the three views once they are added. The raw pointers below are borrowed and
    // hold only as long as the frame keeps the views.
    std::unique_ptr<CFrame> frame;
    CountingView* left;
    CountingView* middle;
    CountingView* right;
};

TEST_F(ThreeViews, IdleWithNothingDirtyDrawsNothing)
{
    // The context's own count is compared as well as the views' counters, because it would also
    // show drawing that passes through no view, such as a repainted background.
    CDrawContext* context = frame->getBackContext();
    const long before = context->getDrawCount();
    for (int i = 0; i < 3; ++i)
        frame->idle();
    EXPECT_EQ(frame->getLastViewDraws(), 0);
    EXPECT_EQ(context->getDrawCount(), before);
    EXPECT_EQ(left->draws + middle->draws + right->draws, 0);
}

// A dirty left view covers (0,0)-(30,30), which cuts into middle, so both draw. The region still
// stays the dirty view's own rectangle and does not grow to the union (0,0)-(50,40).
TEST_F(ThreeViews, DirtyViewRedrawsItsRegionAndWhatOverlapsIt)
{
    struct Case
    {
        const char* name;
        int dirty; // 0 left, 1 middle, 2 right
        int leftDraws, middleDraws, rightDraws;
        CRect bounds;
    };
    const Case cases[] = {
        {"left", 0, 1, 1, 0, CRect(0, 0, 30, 30)},
        {"middle", 1, 1, 1, 0, CRect(20, 10, 50, 40)},
        {"right alone", 2, 0, 0, 1, CRect(70, 0, 100, 30)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one frame, so each starts from zero; otherwise the draws of the case
        // before would be added to its counts.
        left->draws = middle->draws = right->draws = 0;
        CountingView* views[] = {left, middle, right};
        views[c.dirty]->setDirty();
        frame->idle();
        EXPECT_EQ(left->draws, c.leftDraws);
        EXPECT_EQ(middle->draws, c.middleDraws);
        EXPECT_EQ(right->draws, c.rightDraws);
        EXPECT_EQ(frame->getLastRedrawBounds(), c.bounds);
    }
}

TEST(RedrawRegion, KeepsApartRectanglesApartAndMergesTheRest)
{
    auto frame = headlessFrame(400, 40);
    std::vector<CountingView*> views;
    // 40 views of 8 px, 10 px apart: none touches another.
    for (int i = 0; i < 40; ++i) {
        // View i spans x from 10i to 10i + 8, which leaves a gap of 2 px to the next. The last one
        // ends at 398, inside the frame's 400.
        views.push_back(new CountingView(CRect(i * 10, 0, i * 10 + 8, 8), kRedCColor));
        frame->addView(views.back());
    }
    frame->idle();
    struct Case
    {
        const char* name;
        std::vector<int> dirty;
        // The exact number of rectangles expected, or -1 where merging makes it depend on the
        // frame and only the upper limit of 16 is checked.
        long rects;
    };
    const Case cases[] = {
        {"one", {3}, 1},
        {"two apart", {3, 30}, 2},
        {"more than the list holds: merged, none lost",
         [] {
             std::vector<int> all(40);
             for (int i = 0; i < 40; ++i)
                 all[i] = i;
             return all;
         }(),
         -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (auto* v : views)
            v->draws = 0;
        for (int i : c.dirty)
            views[static_cast<std::size_t>(i)]->setDirty();
        frame->idle();
        if (c.rects > 0) {
            EXPECT_EQ(frame->getLastRedrawRects(), c.rects);
        } else {
            EXPECT_LE(frame->getLastRedrawRects(), 16);
        }
        // Merging may change the rectangles but not the result for a dirty view: 0 draws would
        // mean its rectangle was lost, 2 that it was painted once for each of two rectangles.
        for (int i : c.dirty)
            EXPECT_EQ(views[static_cast<std::size_t>(i)]->draws, 1) << "view " << i;
        long drawn = 0;
        for (auto* v : views)
            drawn += v->draws;
        if (c.rects > 0) {
            EXPECT_EQ(drawn, static_cast<long>(c.dirty.size())) << "views outside the region were drawn";
        }
    }
}

// The sampled points lie in one view each: (80,10) only in right, (5,5) only in left and clear of
// middle. Redrawing left must therefore not bring out right's new colour.
TEST_F(ThreeViews, PixelsOutsideTheRegionStayAsTheyWere)
{
    // Changing a colour without marking dirty shows nothing ...
    right->color = kWhiteCColor;
    left->color = kYellowCColor;
    left->setDirty();
    frame->idle();
    EXPECT_EQ(pixelOf(*frame, 80, 10), kBlueCColor);
    EXPECT_EQ(pixelOf(*frame, 5, 5), kYellowCColor);
    // ... until the view is marked.
    right->setDirty();
    frame->idle();
    EXPECT_EQ(pixelOf(*frame, 80, 10), kWhiteCColor);
}

TEST_F(ThreeViews, RemovingAViewShowsWhatWasBeneath)
{
    EXPECT_EQ(pixelOf(*frame, 80, 10), kBlueCColor);
    // Nothing is marked dirty by hand here: removing the view must itself put its place into the
    // redraw region, or the idle below would leave the blue pixels standing.
    EXPECT_TRUE(frame->removeView(right));
    frame->idle();
    EXPECT_EQ(pixelOf(*frame, 80, 10), (CColor{10, 20, 30, 255}));
}

TEST_F(ThreeViews, ClicksGoToTheTopmostViewUnlessAModalViewIsSet)
{
    // The point (25,15) lies in left and in middle. Middle was added later, so it is on top and
    // takes the click alone.
    press(*frame, CPoint(25, 15));
    EXPECT_EQ(middle->clicks, 1);
    EXPECT_EQ(left->clicks, 0);

    CountingView modal(CRect(60, 30, 100, 60), kWhiteCColor);
    // The view lives on the stack and starts with one reference. The second keeps a forget by the
    // frame from reaching zero and deleting an object that new never made.
    modal.remember(); // the test owns it; the frame does not
    ASSERT_TRUE(frame->setModalView(&modal));
    EXPECT_FALSE(frame->setModalView(left)) << "a second modal view is refused";
    const CPoint clicks[] = {CPoint(5, 5), CPoint(25, 15), CPoint(80, 10)};
    for (CPoint p : clicks)
        press(*frame, p);
    // The sum is still the single click middle got before the modal view was set; the three
    // presses since then added nothing.
    EXPECT_EQ(left->clicks + middle->clicks + right->clicks, 1) << "views below the modal view got clicks";
    press(*frame, CPoint(70, 40));
    EXPECT_EQ(modal.clicks, 1);
    frame->idle();
    EXPECT_EQ(pixelOf(*frame, 80, 50), kWhiteCColor) << "the modal view is drawn above";

    // The frame belongs to the fixture and outlives this local view, so the modal view has to be
    // taken back before the test body ends, or the frame would keep a dangling pointer.
    ASSERT_TRUE(frame->setModalView(nullptr));
    press(*frame, CPoint(80, 10));
    EXPECT_EQ(right->clicks, 1);
    frame->idle();
    EXPECT_EQ(pixelOf(*frame, 80, 50), (CColor{10, 20, 30, 255})) << "its place is drawn again when it goes";
}

// The container starts at (40,30), so the child's (5,5)-(15,15) covers (45,35)-(55,45) of the
// frame. The point (47,37) hits the child, (60,60) only the container's background.
TEST(Container, ChildrenDrawAndReceiveClicksInContainerCoordinates)
{
    auto frame = headlessFrame(100, 100);
    auto* container = new CViewContainer(CRect(40, 30, 90, 80), frame.get());
    container->setBackgroundColor(kBlueCColor);
    auto* child = new CountingView(CRect(5, 5, 15, 15), kRedCColor);
    ASSERT_TRUE(container->addView(child));
    ASSERT_TRUE(frame->addView(container));
    frame->idle();
    EXPECT_EQ(pixelOf(*frame, 47, 37), kRedCColor);
    EXPECT_EQ(pixelOf(*frame, 60, 60), kBlueCColor);

    press(*frame, CPoint(50, 40));
    EXPECT_EQ(child->clicks, 1);
    // Frame point (50,40) minus the container's origin (40,30) gives (10,10). The view gets
    // coordinates of its container, not an offset from its own corner, which would be (5,5).
    EXPECT_EQ(child->lastClick, CPoint(10, 10));
    CPoint p(0, 0);
    // The same rule the other way: a local (0,0) is the container's corner at (40,30), not the
    // child's at (45,35).
    EXPECT_EQ(child->localToFrame(p), CPoint(40, 30));

    // A dirty child inside the container redraws at its frame position.
    child->color = kGreenCColor;
    child->setDirty();
    frame->idle();
    EXPECT_EQ(pixelOf(*frame, 47, 37), kGreenCColor);
    EXPECT_EQ(frame->getLastRedrawBounds(), CRect(45, 35, 55, 45));
}

TEST(Container, AViewBelongsToOneContainerOnly)
{
    auto frame = headlessFrame(50, 50);
    auto* a = new CViewContainer(CRect(0, 0, 20, 20), frame.get());
    auto* view = new CView(CRect(0, 0, 5, 5));
    ASSERT_TRUE(a->addView(view));
    frame->addView(a);
    EXPECT_FALSE(frame->addView(view)) << "adding it elsewhere would delete it twice";
    EXPECT_FALSE(frame->addView(nullptr));
    // With true the search goes down into nested containers and finds the view inside a; with
    // false only the frame's direct children count.
    EXPECT_TRUE(frame->isChild(view, true));
    EXPECT_FALSE(frame->isChild(view, false));
    // Taken out without forgetting, it may go elsewhere.
    EXPECT_TRUE(a->removeView(view, false));
    EXPECT_TRUE(frame->addView(view));
}

// Expected counts are written as 1, the test's own reference, plus the number of holders: all four
// views hold background, the knob and the slider hold handle, and the meter alone holds on.
TEST(ReferenceCounts, ViewsHoldTheirBitmapsUntilTheyGo)
{
    CBitmap* background = solidBitmap(10, 10, kRedCColor);
    CBitmap* handle = solidBitmap(4, 4, kWhiteCColor);
    CBitmap* on = solidBitmap(10, 10, kGreenCColor);
    {
        // The frame lives in this inner block so that it and its views are gone before the counts
        // are checked again. A reference still held then would show as more than 1.
        auto frame = headlessFrame(60, 60);
        struct Case
        {
            const char* name;
            CView* view;
        };
        const Case cases[] = {
            {"knob", new CKnob(CRect(0, 0, 10, 10), nullptr, 0, background, handle)},
            {"slider", new CHorizontalSlider(CRect(10, 0, 40, 10), nullptr, 0, 10, 36, handle, background)},
            {"meter", new CVuMeter(CRect(40, 0, 50, 10), on, background, 10)},
            {"display", new CParamDisplay(CRect(0, 20, 30, 30), background)},
        };
        for (const Case& c : cases)
            frame->addView(c.view);
        EXPECT_EQ(background->getNbReference(), 1 + 4);
        EXPECT_EQ(handle->getNbReference(), 1 + 2);
        EXPECT_EQ(on->getNbReference(), 1 + 1);
        frame->setBackground(background);
        EXPECT_EQ(background->getNbReference(), 1 + 5);
        // The copy is never added to a frame, so the test owns it and must forget it; otherwise
        // its bitmap references would remain after the block.
        CView* copy = cases[0].view->newCopy();
        EXPECT_EQ(handle->getNbReference(), 1 + 3) << "a copy holds its own references";
        copy->forget();
    }
    EXPECT_EQ(background->getNbReference(), 1);
    EXPECT_EQ(handle->getNbReference(), 1);
    EXPECT_EQ(on->getNbReference(), 1);
    background->forget();
    handle->forget();
    on->forget();
}

// The handle every owner keeps its bitmaps and views by: one reference per
// handle whatever is done with it, and the object goes with the last one,
// once.
TEST(ReferenceCounts, ASharedHandleHoldsExactlyOneReference)
{
    // The probe counts its destructions in an int outside itself, which can still be read once the
    // object is gone. That int must outlive every handle to the probe.
    struct Probe : CReferenceCounter
    {
        explicit Probe(int& gone) : deleted(gone) {}
        Probe(const Probe&) = delete;
        Probe& operator=(const Probe&) = delete;
        ~Probe() override { ++deleted; }
        int& deleted;
    };
    int deleted = 0;
    {
        auto a = makeShared<Probe>(deleted);
        EXPECT_EQ(a->getNbReference(), 1) << "made: the reference new gives, no other";
        CShared<Probe> b = a;
        EXPECT_EQ(a->getNbReference(), 2) << "a copy remembers";
        CShared<Probe> c = std::move(b);
        // NOLINTNEXTLINE(bugprone-use-after-move): what a move leaves is the point
        EXPECT_EQ(b, nullptr) << "a move empties its source";
        EXPECT_EQ(a->getNbReference(), 2) << "a move hands the reference over";
        // Going through a second name for c makes this a real self-assignment. An unbalanced
        // remember or forget would leave 1 or 3 instead of 2.
        const CShared<Probe>& same = c;
        c = same;
        EXPECT_EQ(a->getNbReference(), 2) << "assigned to itself";
        c = static_cast<Probe*>(nullptr);
        EXPECT_EQ(a->getNbReference(), 1) << "assigning forgets what it held";
        {
            const CShared<Probe> d(a.get());
            EXPECT_EQ(a->getNbReference(), 2) << "made from a pointer it remembers";
        }
        EXPECT_EQ(a->getNbReference(), 1);
        // Release empties the handle but leaves the count alone, so the raw pointer now carries
        // the one reference and someone has to take it over.
        Probe* raw = a.release();
        EXPECT_EQ(raw->getNbReference(), 1) << "released, not forgotten";
        // Adopt takes over that reference without adding one. The constructor from a pointer would
        // raise the count to 2, and the probe would outlive its last handle.
        a = CShared<Probe>::adopt(raw);
        EXPECT_EQ(deleted, 0);
    }
    EXPECT_EQ(deleted, 1) << "gone with its last handle, once";

    int oldGone = 0, newGone = 0;
    auto held = makeShared<Probe>(oldGone);
    auto next = makeShared<Probe>(newGone);
    // The old probe had held as its only handle, so moving another in must delete it at once, not
    // when the source handle dies.
    held = std::move(next);
    EXPECT_EQ(oldGone, 1) << "what a handle held goes when another is moved in";
    CShared<Probe>& same = held;
    held = std::move(same);
    EXPECT_EQ(newGone, 0) << "moved into itself, it keeps what it holds";
    // NOLINTNEXTLINE(bugprone-use-after-move): a move into itself leaves it whole
    EXPECT_EQ(held->getNbReference(), 1);
}

// The times are handed in, so nothing waits for a real clock: the mouse moves at 1000 and the
// delay is 500, so 1400 is too early and 1500 is the first moment that shows the tip.
TEST(Tooltips, ShownAfterTheDelayOverAViewWithTheAttribute)
{
    auto frame = headlessFrame(200, 100);
    auto* view = new CountingView(CRect(10, 10, 40, 40), kRedCColor);
    const char text[] = "Threshold";
    // The size counts the terminating zero, so the stored bytes form a complete C string when they
    // are read back as the tooltip's text.
    ASSERT_TRUE(view->setAttribute(kCViewTooltipAttribute, sizeof text, text));
    frame->addView(view);
    auto* tips = new CTooltipSupport(frame.get(), 500);
    ASSERT_EQ(frame->getTooltipSupport(), tips);

    tips->onMouseMoved(view, CPoint(20, 20), 1000);
    frame->idleAt(1400);
    EXPECT_FALSE(tips->isShowing());
    frame->idleAt(1500);
    ASSERT_TRUE(tips->isShowing());
    EXPECT_STREQ(tips->getText(), "Threshold");
    EXPECT_TRUE(frame->getViewSize().rectOverlap(tips->getOverlayRect()));
    press(*frame, CPoint(20, 20));
    EXPECT_FALSE(tips->isShowing()) << "a click hides it";
    // Removing the view under the mouse forgets it.
    tips->onMouseMoved(view, CPoint(20, 20), 2000);
    frame->removeView(view);
    // The tip would have been due at 2500. Idling long after that shows that the pending tip went
    // with the view and no removed view is asked for its text.
    frame->idleAt(5000);
    EXPECT_FALSE(tips->isShowing());
}

// Both texts have the same first line, which is also the longer one, so the widths must match and
// only the height can tell the two boxes apart.
TEST(Tooltips, ALineBreakStartsASecondLineOfTheBox)
{
    auto frame = headlessFrame(300, 120);
    auto* one = new CountingView(CRect(10, 10, 40, 40), kRedCColor);
    auto* two = new CountingView(CRect(60, 10, 90, 40), kRedCColor);
    // The frame owns them from here, whatever the assertions below find.
    frame->addView(one);
    frame->addView(two);
    const char short1[] = "CRatio - compressor ratio";
    const char short2[] = "CRatio - compressor ratio\n1 to 15";
    ASSERT_TRUE(one->setAttribute(kCViewTooltipAttribute, sizeof short1, short1));
    ASSERT_TRUE(two->setAttribute(kCViewTooltipAttribute, sizeof short2, short2));
    auto* tips = new CTooltipSupport(frame.get(), 500);
    tips->onMouseMoved(one, CPoint(20, 20), 1000);
    frame->idleAt(1600);
    // Kept by value, since the same tooltip object is moved to the second view next and its
    // rectangle changes.
    const CRect single = tips->getOverlayRect();
    tips->onMouseMoved(two, CPoint(70, 20), 2000);
    frame->idleAt(2600);
    ASSERT_TRUE(tips->isShowing());
    const CRect twoLines = tips->getOverlayRect();
    // As wide as its longest line, one line higher.
    EXPECT_EQ(twoLines.width(), single.width());
    EXPECT_GT(twoLines.height(), single.height() + 10);
    // With the variable set, the frame with the two-line box is also written as a picture to that
    // path; the checks do not depend on it.
    if (const char* out = std::getenv("VELMORAN_TOOLTIP_PNG"))
        frame->writePng(out);
}

TEST(Attributes, AreCopiesOfTheGivenBytes)
{
    CView view(CRect(0, 0, 1, 1));
    char text[] = "abc";
    ASSERT_TRUE(view.setAttribute(kCViewTooltipAttribute, 4, text));
    // The caller's buffer changes after the call, so reading "abc" back below proves that the view
    // kept its own copy and not the pointer.
    text[0] = 'x';
    long size = 0;
    ASSERT_TRUE(view.getAttributeSize(kCViewTooltipAttribute, size));
    EXPECT_EQ(size, 4);
    char out[4] = {};
    long got = 0;
    EXPECT_FALSE(view.getAttribute(kCViewTooltipAttribute, 3, out, got)) << "a short buffer is refused";
    ASSERT_TRUE(view.getAttribute(kCViewTooltipAttribute, 4, out, got));
    EXPECT_STREQ(out, "abc");
    EXPECT_FALSE(view.setAttribute(kCViewTooltipAttribute, 4, nullptr));
    // That removal succeeds also shows that the refused null above left the stored attribute in
    // place.
    EXPECT_TRUE(view.removeAttribute(kCViewTooltipAttribute));
    EXPECT_FALSE(view.getAttributeSize(kCViewTooltipAttribute, size));
}

} // namespace
