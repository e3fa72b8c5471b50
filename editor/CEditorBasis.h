// The product-independent editor: it takes the description document from
// the module's enciphered resource, defines the parameter table from it and
// keeps the document's control records and bitmaps. Controls are bound to
// table entries through those records.
//
// Threads: everything runs on the host's main thread except setParameter,
// which the plug-in also calls on the audio thread for the meter entries.
// The load step (loadDescriptions) runs once, at the plug-in's creation,
// before any processing.
#pragma once

#include <atomic>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>

#include "description/ControlRecord.h"
#include "editor/BitmapTable.h"
#include "editor/DescriptionLocator.h"
#include "vst/AEffGUIEditor.h"

class COpcodesBasis;
class XmlParser;
class CControl;
class CViewContainer;

class CEditorBasis : public vst::AEffGUIEditor
{
public:
    // Parts of a document that applyDescription takes over.
    enum DescriptionPart
    {
        kPartBitmaps = 1,
        kPartRecords = 2,
        kPartParameters = 4,
        kPartInitial = 8, // with kPartParameters: every entry takes its default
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

    bool open(void* parentWindow) override;
    void close() override;
    void idle() override;
    bool onKeyDown(vst::VstKeyCode& key) override;
    // [main thread; audio thread for the meter entries]
    void setParameter(vst::VstInt32 index, float value) override;

    // [main thread] The load step, once after construction: reads every
    // description resource of the locator, then the main one with bitmaps,
    // records and parameter definitions (defaults applied); sets the editor
    // rectangle to the background's size. Answers whether the main document
    // was applied.
    virtual bool loadDescriptions();
    virtual void setDataParameter(vst::VstInt32 index, const void* bytes, int size, int offset);
    virtual void setControlRecords(const ControlRecord* source, int n);
    virtual void showControl(int index);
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

    int getRecordCount() const { return recordCount; }
    const ControlRecord* getRecords() const { return records.get(); }
    int getControlCount() const { return controlCount; }
    std::int32_t getBackgroundId() const { return backgroundId; }
    const BitmapTable& getBitmaps() const { return bitmaps; }
    const XmlParser* getReader() const { return reader.get(); }
    COpcodesBasis* getOpcodes() const { return opcodes; }
    const vst::ERect& getEditorRect() const { return rect; }
    bool hasDescriptionLocator() const { return hasDescription; }
    int getFirstDescriptionId() const { return firstDescriptionId; }
    int getMainDescriptionId() const { return mainDescriptionId; }
    int getLastDescriptionId() const { return lastDescriptionId; }
    const std::string& getDescriptionFile() const { return descriptionFile; }

protected:
    // The creation pass of the view tree.
    virtual bool createControls();
    // The decipher step: enciphered resource bytes to document text.
    virtual void decipher(std::istream& in, std::ostream& out);
    // Message box caption: the effect's name.
    void effectName(char* text, std::size_t capacity) const;
    void setRectToBackground();

    std::unique_ptr<XmlParser> reader; // created on the first load
    BitmapTable bitmaps;
    COpcodesBasis* opcodes; // not owned
    CControl* aboutBox = nullptr;
    int m_nVstParameters = 0; // entries below are automated through the host
    int controlCount = 0;
    int recordCount = 0;
    // Read by the audio thread's meter calls; written by open and close.
    std::atomic<bool> controlsCreated{false};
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
    std::string descriptionFile;
    // The last description resource deciphered and its text: the load step
    // and every open read the same resource, which deciphering once serves.
    int decipheredId = -1;
    bool hasDeciphered = false;
    std::string decipheredText;
};
