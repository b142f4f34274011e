#pragma once
#include <juce_core/juce_core.h>

/**
    What the sound is as a preset: the name the bar shows for it, the preset file whose
    values it has (empty for none), and whether it was changed since. The three change
    together, as one value under one short lock, because a host may restore its state on
    another thread while the window reads them: no reader ever pairs one preset's file with
    another's name.

    A host state from an older version names no file at all; `fileUnknown` says so, and the
    window may then find the file by the name. Every write counts up a generation, so the
    window can adopt a file it found only while nothing else was written meanwhile.
*/
class LoadedPreset
{
public:
    struct Value
    {
        juce::String name;
        juce::String file;
        bool modified = false;
        bool fileUnknown = false;
        /** Counted up by every write; set() ignores what the caller puts here. */
        juce::uint64 generation = 0;
    };

    Value get() const
    {
        const juce::SpinLock::ScopedLockType lock (mutex);
        return value;
    }

    void set (const Value& newValue)
    {
        const juce::SpinLock::ScopedLockType lock (mutex);
        write (newValue);
    }

    /** Writes newValue only when nothing was written since the read it came from (its
        generation); returns whether it did. */
    bool setIfUnchanged (const Value& newValue)
    {
        const juce::SpinLock::ScopedLockType lock (mutex);

        if (newValue.generation != value.generation)
            return false;

        write (newValue);
        return true;
    }

    /** Changes one part and keeps the others. */
    template <typename Member, typename Part>
    void setPart (Member Value::*member, const Part& part)
    {
        const juce::SpinLock::ScopedLockType lock (mutex);
        auto changed = value;
        changed.*member = part;
        write (changed);
    }

    void setModified (bool modified) { setPart (&Value::modified, modified); }

    /** One text part seen as a plain text: reads and writes it alone, keeping the others. */
    template <juce::String Value::*member>
    class TextPart
    {
    public:
        explicit TextPart (LoadedPreset& ownerToUse) : owner (ownerToUse) {}

        TextPart& operator= (const juce::String& text)
        {
            owner.setPart (member, text);
            return *this;
        }

        juce::String get() const { return owner.get().*member; }
        operator juce::String() const { return get(); }

    private:
        LoadedPreset& owner;
    };

private:
    void write (const Value& newValue)
    {
        const auto generation = value.generation + 1;
        value = newValue;
        value.generation = generation;
    }

    mutable juce::SpinLock mutex;
    Value value;
};
