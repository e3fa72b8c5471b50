// The product-independent editor: it takes the description document from
// the module's enciphered resource, defines the parameter table from it and
// builds its whole view tree from the document's control records and
// bitmaps at every open. Controls are bound to table entries through those
// records: host changes reach them through setParameter, user changes reach
// the host through valueChanged and setParameterAutomated, and the meter
// entries that the processing side writes reach them on idle.
//
// Threads: everything runs on the host's main (user-interface) thread, the
// one that opens the editor, except setParameter, which the plug-in also
// calls on the audio thread (the meter entries after each pass, and any
// parameter a host automates from there). A call from another thread only
// stores values and dirty flags: the meter entries as the controls' own
// atomics, any other entry as a pending value that the next idle applies.
// close waits for such a call in progress before it destroys the views, so
// no lock is taken on the audio thread.
//
// Scale: the editor opens at the scale editorScale::choose names and keeps
// it until it closes; getRect answers the window's size at it (before an
// open, the size the next open takes). The host's request (setScaleFactor)
// is taken at once where the host can resize the editor's window, else at
// the next open. The views stay in the document's coordinates at every
// scale.
#pragma once

#include <atomic>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>

#include "description/ControlRecord.h"
#include "editor/BitmapTable.h"
#include "editor/CHostTouches.h"
#include "editor/DescriptionLoader.h"
#include "editor/DescriptionLocator.h"
#include "vst/AEffGUIEditor.h"
#include "vst/CEditorCalls.h"

#include "toolkit/CControlListener.h"
#include "toolkit/CGeometry.h"

#include <thread>

class COpcodesBasis;
class XmlParser;
class CAnimKnob;
class CProgramMenu;
class CBitmap;
class CControl;
class CViewContainer;

class CEditorBasis : public vst::AEffGUIEditor,
                     public CEditorCalls,
                     public CControlListener,
                     protected CHostTouches::Host
{
public:
    // Parts of a document that applyDescription takes over.
    enum DescriptionPart
    {
        kPartBitmaps = 1,
        kPartRecords = 2,
        kPartParameters = 4,
        kPartInitial = 8,      // with kPartParameters: every entry takes its default
        kPartBitmapSizes = 16, // with kPartBitmaps: only the PNG headers are read
    };
    static constexpr int kContainerSlots = 64;
    static constexpr int kValueTextSize = 64;

    struct Color
    {
        std::uint8_t red, green, blue, alpha;
    };

    // [main thread] opcodes is not owned; without a locator the editor reads
    // no document. Registers itself with the effect.
    CEditorBasis(vst::AudioEffect* effect, COpcodesBasis* opcodes, const DescriptionLocator* locator);
    ~CEditorBasis() override;

    // Where the desktop's scale comes from: platformDisplayScale (asked once
    // per process) unless a test puts another function here; null restores it.
    using DisplayScaleQuery = double (*)();
    static void setDisplayScaleQuery(DisplayScaleQuery query);

    // [main thread] The window's size at the scale of the open editor, or
    // of the next open while closed.
    bool getRect(vst::ERect** rect) override;
    // [main thread] A host's scale request. An unknown factor changes
    // nothing and answers false. A known one is kept for every later open;
    // an open editor takes it at once when the host can resize the editor's
    // window (canDo "sizeWindow", then audioMasterSizeWindow), else at the
    // next open. Requests from other threads are kept only.
    bool setScaleFactor(float factor) override;
    // The scale of the open editor; while closed, the one the next open takes.
    double getScale() const { return frame ? openScale : chooseScale(); }

    // [main thread] Builds the view tree inside parentWindow (an X11 window
    // id; null makes a headless frame) at the scale chosen now. Answers
    // false when the window cannot be used.
    bool open(void* parentWindow) override;
    void close() override;
    void idle() override;
    bool onKeyDown(vst::VstKeyCode& key) override;
    // [any thread; see the class comment] A table entry changed: the
    // controls bound to it follow. value is normalized, except the physical
    // meter values the product editor passes.
    void setParameter(vst::VstInt32 index, float value) override;
    // [main thread] A control's edit begins or ends: the host hears of it
    // for the parameter the control's record is bound to, the index its
    // automation uses; a control bound to nothing (or to an entry the host
    // does not automate) tells the host nothing.
    void beginEdit(vst::VstInt32 tag) override;
    void endEdit(vst::VstInt32 tag) override;

    // CControlListener [main thread]: a user change of a control.
    void valueChanged(CControl* control) override;

    // [main thread] The load step, once after construction: reads every
    // description resource of the locator, then the main one with bitmaps,
    // records and parameter definitions (defaults applied); sets the editor
    // rectangle to the background's size, read from the PNG headers: no
    // bitmap is decoded before open. Answers whether the main document was
    // applied.
    virtual bool loadDescriptions();
    virtual void setControlRecords(const ControlRecord* source, int n);
    virtual void sampleRateChanged(float rate);
    // Reads description resource id and applies the parts (a DescriptionPart
    // set). A missing resource fails with "Resource Not Found" (shown) and
    // applies nothing.
    virtual bool loadDescription(int id, int parts);
    // Value to text for displays and number fields ("%.1f"); text holds at
    // least kValueTextSize bytes.
    virtual void formatValue(float value, char* text, int controlIndex);
    virtual void convertText(const char* input, char* output, int controlIndex);

    // Lets the reader parse the document text and takes over the parts. A
    // malformed document shows "Error 21" under the effect's name and
    // applies nothing.
    bool applyDescription(std::istream& stream, int parts);
    // First control among the created ones / record among all, by name
    // without regard to case; null when none.
    CControl* findControl(const char* name) const;
    const ControlRecord* findRecord(const char* name) const;
    int findRecordIndex(const char* name) const;

    // [main thread] The open editor's picture as the user sees it: what is
    // dirty is drawn first, then the frame's pixels are copied into rgba as
    // straight-alpha RGBA bytes, rows of width × 4 bytes, top row first.
    // Answers false when the editor is closed or capacity is below
    // width × height × 4 of the window (getRect, at the open scale).
    bool copyPicture(unsigned char* rgba, std::size_t capacity) override;

    // The two functions the factory installs on displays and number fields
    // (userData is the control): they reach formatValue / convertText of the
    // editor of the control's frame, with the control's tag. A control
    // without a frame or editor leaves the text as it is.
    static void formatValueOfControl(float value, char* text, void* userData);
    static void convertTextOfControl(char* input, char* output, void* userData);

    // [main thread] The plug-in's programs changed (another one chosen, one
    // renamed, a chunk loaded): the program menu shows their names and the
    // current one.
    void programsChanged() override;

    // Touches still to be ended or sent (see CHostTouches).
    bool hasPendingTouches() const { return touches.isPending(); }

    int getRecordCount() const { return recordCount; }
    const ControlRecord* getRecords() const { return records.get(); }
    int getControlCount() const { return controlCount; }
    std::int32_t getBackgroundId() const { return backgroundId; }
    const BitmapTable& getBitmaps() const { return bitmaps; }
    COpcodesBasis* getOpcodes() const { return opcodes; }
    // The editor's rectangle in the document's coordinates (the background's
    // size at 1), whatever the scale.
    const vst::ERect& getEditorRect() const { return rect; }
    // The control made for record index, or null.
    CControl* getControl(int index) const
    {
        return controls && index >= 0 && index < recordCount ? controls[index] : nullptr;
    }
    bool areControlsCreated() const { return controlsCreated.load(); }

protected:
    // The creation pass of the view tree.
    virtual bool createControls();
    // Puts the control made for record index into the frame, if it is not in
    // a view already.
    virtual void showControl(int index);
    // The parameter bound to the record with that tag, or -1.
    int parameterOfTag(long tag) const;
    // [main thread] The user's choice of a program: the plug-in takes it as
    // it takes a host's, and the host is told to read the program and the
    // parameters again (audioMasterUpdateDisplay).
    void chooseProgram(int program);
    // The control factory: one control for record recordIndex.
    virtual bool createControl(int x, int y, int width, int height, int recordIndex, int parameter, CBitmap* background,
                               CBitmap* handle);
    // An animated knob in container slot (negative: the frame), added there
    // when addToFrame is set.
    virtual CAnimKnob* addAnimKnob(int slot, const CRect& size, CControlListener* listener, long tag,
                                   CBitmap* background, long subPixmaps, CCoord heightOfOneImage, const CPoint& offset,
                                   bool addToFrame);
    // Colour text "%d,%d,%d,%d" (each number's lowest 8 bits) or fallback.
    static CColor parseColor(const char* text, const Color& fallback);
    // The record's tooltip as UTF-8, in capacity bytes.
    void tooltipText(const ControlRecord& record, char* text, std::size_t capacity) const;
    // [any thread] Brackets an entry point that the audio thread may run:
    // enter answers whether the views may be touched; leave ends it.
    bool enterForeignCall() const;
    void leaveForeignCall() const;
    bool onEditorThread() const { return std::this_thread::get_id() == editorThread.load(); }
    // CHostTouches::Host: a touch of parameter p as the host sees it (no
    // mapping of tags) and the value sent within it.
    void beginTouch(int p) override { AEffGUIEditor::beginEdit(p); }
    void automate(int p, float normalized) override;
    void endTouch(int p) override { AEffGUIEditor::endEdit(p); }
    // Applies the values other threads left for the views.
    void applyPendingValues();
    // Message box caption: the effect's name.
    void effectName(char* text, std::size_t capacity) const;
    void setRectToBackground();
    // The scale the sources name now (see editorScale::choose).
    double chooseScale() const;
    bool openAtScale(void* parentWindow, double scale);
    bool hostCanSizeWindow() const;

    DescriptionLoader loader;
    std::unique_ptr<XmlParser> reader; // created on the first load
    BitmapTable bitmaps;
    COpcodesBasis* opcodes; // not owned
    CControl* aboutBox = nullptr;
    CProgramMenu* programMenu = nullptr; // owned by the frame
    int m_nVstParameters = 0;            // entries below are automated through the host
    int controlCount = 0;
    int recordCount = 0;
    // Read by the audio thread's calls; written by open and close.
    std::atomic<bool> controlsCreated{false};
    CHostTouches touches{*this};
    // Calls from other threads in progress; close waits for none.
    mutable std::atomic<int> foreignCalls{0};
    std::atomic<std::thread::id> editorThread{}; // the thread that opened the views
    // Values of entries set from other threads, applied on the next idle
    // (bit pattern of the float; pendingFlags[i] set when one waits).
    std::unique_ptr<std::atomic<std::uint32_t>[]> pendingValues;
    std::unique_ptr<std::atomic<bool>[]> pendingFlags;
    std::atomic<bool> anyPending{false};
    int pendingCount = 0;
    std::unique_ptr<ControlRecord[]> records;
    std::unique_ptr<CControl*[]> controls; // owned by the frame
    CViewContainer* containers[kContainerSlots] = {};
    Color defaultFontColor{255, 255, 255, 255};
    Color defaultBackColor{0, 0, 0, 255};
    std::int32_t backgroundId = 0;
    bool hasDescription = false;
    int firstDescriptionId = -1;
    int mainDescriptionId = -1;
    int lastDescriptionId = -1;
    // The host's scale request, 0 for none; any thread may store it.
    std::atomic<double> hostScale{0.0};
    double openScale = 1.0;  // of the open editor; the bitmaps are loaded at it
    vst::ERect scaledRect{}; // what getRect answers
};
