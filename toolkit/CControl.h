// A view with a value in a range (min … max, 0 … 1 unless set), a tag that
// names it to its listener, a default value and an old value. A change of
// the value through setValue marks the control dirty; the old value is the
// control's own to use (what it last showed, a meter's decay).
#pragma once

#include "toolkit/CControlListener.h"
#include "toolkit/CView.h"

#include <atomic>

// A float that the audio thread may write while the user-interface thread
// reads it (the editor sets meter values from the audio thread). Relaxed
// atomic loads and stores: plain moves on x86, and no data race. Reads go
// through the float conversion; with templates such as std::min, convert
// first (static_cast<float>(value)).
class CSharedFloat
{
public:
    CSharedFloat(float v = 0.0f) : stored(v) {}
    CSharedFloat(const CSharedFloat& other) : stored(other.load()) {}
    CSharedFloat& operator=(const CSharedFloat& other)
    {
        store(other.load());
        return *this;
    }
    CSharedFloat& operator=(float v)
    {
        store(v);
        return *this;
    }
    operator float() const { return load(); }
    CSharedFloat& operator+=(float d)
    {
        store(load() + d);
        return *this;
    }
    CSharedFloat& operator-=(float d)
    {
        store(load() - d);
        return *this;
    }
    CSharedFloat& operator*=(float f)
    {
        store(load() * f);
        return *this;
    }
    CSharedFloat& operator/=(float f)
    {
        store(load() / f);
        return *this;
    }
    float load() const { return stored.load(std::memory_order_relaxed); }
    void store(float v) { stored.store(v, std::memory_order_relaxed); }

private:
    std::atomic<float> stored;
};

class CControl : public CView
{
public:
    CControl(const CRect& size, CControlListener* listener = nullptr, long tag = 0, CBitmap* background = nullptr);
    CControl(const CControl& other) = default;

    void draw(CDrawContext* context) override;

    // The value is stored as given (displays hold physical values); the
    // controls with a travel bound it themselves.
    // [main thread; also the audio thread through the editor's meter
    // entries: stores the value and raises the dirty flag, nothing else]
    virtual void setValue(float v)
    {
        if (v != value) {
            value = v;
            setDirty(true);
        }
    }
    virtual float getValue() const { return value; }
    virtual void setOldValue(float v) { oldValue = v; }
    virtual float getOldValue() const { return oldValue; }
    virtual void setMin(float v) { vmin = v; }
    virtual float getMin() const { return vmin; }
    virtual void setMax(float v) { vmax = v; }
    virtual float getMax() const { return vmax; }
    virtual void setDefaultValue(float v) { defaultValue = v; }
    virtual float getDefaultValue() const { return defaultValue; }
    float getRange() const { return vmax - vmin; }

    // Limits the value to min … max (either order of the two).
    virtual void bounceValue();
    // With exactly Control and the left button: value ← default, reported to
    // the listener; answers whether it did that.
    virtual bool checkDefaultValue(long buttons);

    virtual void setTag(long t) { tag = t; }
    long getTag() const { return tag; }
    virtual void setListener(CControlListener* l) { listener = l; }
    CControlListener* getListener() const { return listener; }

    void setWheelInc(float inc) { wheelInc = inc; }
    float getWheelInc() const { return wheelInc; }

    // The start and end of a user's edit: the listener, and the frame's
    // editor (which tells the host with this control's tag).
    virtual void beginEdit();
    virtual void endEdit();
    bool isEditing() const { return editing; }

    CLASS_METHODS(CControl, CView)

protected:
    // Reports a change to the listener.
    void notifyListener();
    // One wheel step: value ± wheelInc × distance, bounded and reported.
    bool wheelStep(float distance);

    CControlListener* listener;
    long tag;
    CSharedFloat value = 0.0f; // [either thread, see CSharedFloat]
    float oldValue = 1.0f;
    float defaultValue = 0.5f;
    float vmin = 0.0f;
    float vmax = 1.0f;
    float wheelInc = 0.1f;
    bool editing = false;
};
